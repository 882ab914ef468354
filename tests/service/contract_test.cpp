// The review service's HTTP contract, run against the real executable on SQLite and on
// PostgreSQL.
#include <sodium.h>

#include <fstream>

#include "common/text.hpp"
#include "protocol/records.hpp"
#include "protocol/release.hpp"
#include "service/service_fixture.hpp"

namespace quelbo::testing {
namespace {

using ContractTest = ServiceTest;

// my_nickname is always "Me"; passing std::nullopt for reviews sends "reviews":null, which is not
// the same body as an empty list.
std::string saveBody(std::vector<std::string> survivors, std::string killer,
                     std::optional<std::vector<protocol::ReviewReq>> reviews) {
  return json::Encode(protocol::SaveGameRequest{std::move(survivors), std::move(killer), "Me", std::move(reviews)});
}

constexpr protocol::ReviewRole kKiller = protocol::ReviewRole::killer;
constexpr protocol::ReviewRole kSurvivor = protocol::ReviewRole::survivor;

// The parameters put comment last, unlike ReviewReq's own field order, so most calls can leave
// tags and comment out.
protocol::ReviewReq review(std::string nickname, int64_t rating, protocol::ReviewRole role, std::string tags = {},
                           std::string comment = {}) {
  return {std::move(nickname), rating, std::move(comment), role, std::move(tags)};
}

// A body that does not decode records a failure without stopping the test, and the default T
// returned then makes the later checks fail on values instead of crashing.
template <class T>
T decode(const Reply& reply) {
  auto decoded = json::Decode<T>(reply.body);
  EXPECT_TRUE(decoded) << decoded.error().message() << " in " << reply.body;
  return decoded.value_or(T{});
}

std::string playersBody(std::vector<std::string> nicknames) {
  return json::Encode(protocol::PlayersRequest{nicknames});
}

// Alice saves Zed as survivor and Kil as killer, Bob saves ZED; a look-up in yet another case must
// merge all spellings and answer under each key exactly as asked.
TEST_P(ContractTest, LooksPlayersUpWithoutRegardToCaseAndAnswersUnderTheSpellingAsked) {
  Device alice = Device::Generate(), bob = Device::Generate();
  ASSERT_EQ(Post(alice, "/reviews",
                 saveBody({"Zed", "Ann"}, "Kil",
                          std::vector{review("Zed", 4, kSurvivor, "1,2", "nice"), review("Kil", 2, kKiller, "13")}))
                .status,
            200);
  ASSERT_EQ(Post(bob, "/reviews", saveBody({"ZED"}, "", std::vector{review("ZED", 2, kSurvivor)})).status, 200);

  // The four names cover one player with reviews under two spellings, a killer, a name never
  // saved, and Ann, who was in a party but never reviewed.
  Reply reply = Post(alice, "/players", playersBody({"zed", "KIL", "nobody", "Ann"}));
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto players = decode<protocol::PlayersReply>(reply);
  ASSERT_EQ(players.size(), 4u);
  EXPECT_FALSE(players.at("nobody"));
  EXPECT_FALSE(players.at("Ann"));  // in a party, never reviewed

  const auto& zed = players.at("zed");
  ASSERT_TRUE(zed);
  EXPECT_EQ(zed->Nickname, "zed");
  // The survivor average is (4 + 2) / 2 = 3, and with no killer reviews the killer average stays
  // 0.
  EXPECT_DOUBLE_EQ(zed->AvgRatingSurvivor, 3);
  EXPECT_EQ(zed->AvgRatingKiller, 0);
  EXPECT_TRUE(zed->KillerReviews.empty());
  ASSERT_EQ(zed->SurvivorReviews.size(), 2u);
  // Newest first: Bob's review came second.
  EXPECT_EQ(zed->SurvivorReviews[0].Nickname, "ZED");
  // is_my_review depends on the device that signed the look-up, not on who is being looked up.
  EXPECT_FALSE(zed->SurvivorReviews[0].IsMyReview);
  EXPECT_EQ(zed->SurvivorReviews[1].Comment, "nice");
  EXPECT_EQ(zed->SurvivorReviews[1].Tags, "1,2");
  EXPECT_EQ(zed->SurvivorReviews[1].Role, kSurvivor);
  EXPECT_TRUE(zed->SurvivorReviews[1].IsMyReview);
  EXPECT_FALSE(zed->SurvivorReviews[1].CreatedAt.IsZero());
  // Both spellings were stored against one player, so both reviews carry the same player id.
  EXPECT_EQ(zed->SurvivorReviews[0].PlayerID, zed->SurvivorReviews[1].PlayerID);

  const auto& killer = players.at("KIL");
  ASSERT_TRUE(killer);
  EXPECT_DOUBLE_EQ(killer->AvgRatingKiller, 2);
  ASSERT_EQ(killer->KillerReviews.size(), 1u);
  EXPECT_EQ(killer->KillerReviews[0].Tags, "13");

  // The other device sees the same reviews with "is_my_review" the other way round.
  auto seenByBob = decode<protocol::PlayersReply>(Post(bob, "/players", playersBody({"Zed", "Zed"})));
  // Asking for "Zed" twice yields one entry, and Bob's review is still first as the newest.
  ASSERT_TRUE(seenByBob.at("Zed"));
  EXPECT_TRUE(seenByBob.at("Zed")->SurvivorReviews[0].IsMyReview);
  EXPECT_FALSE(seenByBob.at("Zed")->SurvivorReviews[1].IsMyReview);

  // An empty list and a null list answer an empty object.
  EXPECT_EQ(Post(alice, "/players", R"({"nicknames":[]})").body, "{}");
  EXPECT_EQ(Post(alice, "/players", R"({"nicknames":null})").body, "{}");
}

// Each case changes one thing in a correctly signed POST /api/players and expects 401 with the
// service's exact text.
TEST_P(ContractTest, RefusesMissingMalformedStaleForgedAndReplayedSignaturesWith401) {
  Device device = Device::Generate(), other = Device::Generate();
  std::string body = playersBody({"Zed"});
  // Signing 330 seconds before or after now lands outside the 300-second window in both
  // directions.
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  struct Case {
    std::string name;
    SignedRequest request;
    std::string want;
  };
  auto without = [&](const std::string& header) {
    auto request = Sign(device, "POST", "/api/players", body);
    request.headers.erase(header);
    return request;
  };
  auto with = [&](const std::string& header, const std::string& value) {
    auto request = Sign(device, "POST", "/api/players", body);
    request.headers[header] = value;
    return request;
  };
  // The headers still hold the signature over the first body, so it no longer covers the body that
  // is sent.
  auto bodyChanged = Sign(device, "POST", "/api/players", body);
  bodyChanged.body = playersBody({"Ann"});
  // An upper-case hardware id fails the format check, which answers before any signature is
  // compared.
  std::string upper = device.hardwareId;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // The short key drops two hex digits, leaving 62 where 64 are wanted; another device's key is
  // well-formed but cannot verify this device's signature.
  std::vector<Case> cases = {
      {"no hardware id", without("X-Hardware-Id"), "missing X-Hardware-ID header"},
      {"no key", without("X-Public-Key"), "missing X-Public-Key header"},
      {"no timestamp", without("X-Timestamp"), "missing X-Timestamp header"},
      {"no signature", without("X-Signature"), "missing X-Signature header"},
      {"upper-case hardware id", with("X-Hardware-Id", upper),
       "malformed X-Hardware-ID header: want 64 lower-case hex digits"},
      {"short key", with("X-Public-Key", device.publicKey.substr(2)),
       "malformed X-Public-Key header: want 64 lower-case hex digits"},
      {"stale", Sign(device, "POST", "/api/players", body, {.unixSeconds = now.count() - 330}),
       "X-Timestamp is more than 300 seconds away from the server clock"},
      {"from the future", Sign(device, "POST", "/api/players", body, {.unixSeconds = now.count() + 330}),
       "X-Timestamp is more than 300 seconds away from the server clock"},
      {"another device's key", with("X-Public-Key", other.publicKey), "signature does not match the public key"},
      {"body changed after signing", bodyChanged, "signature does not match the public key"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Reply reply = Send(test.request);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, test.want);
  }

  // A repeated save is refused; a repeated look-up (two scans in one second) is answered.
  auto save = Sign(device, "POST", "/api/reviews", R"({"survivors":[],"killer":"","reviews":null})");
  // The same signed save sent a second time is refused, while the look-up below may repeat freely.
  EXPECT_EQ(Send(save).status, 200);
  Reply replayed = Send(save);
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(replayed.body, "replayed request signature");
  auto lookup = Sign(device, "POST", "/api/players", body);
  EXPECT_EQ(Send(lookup).status, 200);
  EXPECT_EQ(Send(lookup).status, 200);
  // Two different requests with one signature (both GETs signed in the same second) are
  // not replays of each other.
  auto page1 = Sign(device, "GET", "/api/games?page=1&pageSize=10");
  // page2 copies page1's headers and signature and changes only the target; both get 200.
  auto page2 = page1;
  page2.target = "/api/games?page=2&pageSize=10";
  EXPECT_EQ(Send(page1).status, 200);
  EXPECT_EQ(Send(page2).status, 200);
}

// A second service on the same database must refuse a save already accepted by the first, so the
// record of used signatures cannot live only inside one process.
TEST_P(ContractTest, RefusesAReplayAtAnotherInstanceOnTheSameDatabase) {
  auto second = ServiceProcess::Start({"--database", m_databaseUrl});
  ASSERT_TRUE(second) << second.error().message();
  ServiceClient secondClient((*second)->port());
  auto request =
      Sign(Device::Generate(), "POST", "/api/reviews", R"({"survivors":["Zed"],"killer":"","reviews":null})");
  EXPECT_EQ(Send(request).status, 200);
  auto replayed = secondClient.Send(request);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->status, 401);
}

// Bans through the admin tool, first by hardware id and then by public key, with fresh devices on
// each pass so the first pass's unban cannot affect the second.
TEST_P(ContractTest, BannedHardwareIdsAndKeysGet403OnEverySignedRequestUntilUnbanned) {
  struct Case {
    std::string option;
    bool byKey;
  };
  for (const Case& test : {Case{"--hardware-id", false}, Case{"--public-key", true}}) {
    SCOPED_TRACE(test.option);
    Device banned = Device::Generate(), bystander = Device::Generate();
    std::string id = test.byKey ? banned.publicKey : banned.hardwareId;
    auto done = Admin({"ban", test.option, id});
    EXPECT_EQ(done.exitCode, 0) << done.standardError;
    EXPECT_NE(done.standardOutput.find("banned"), std::string::npos);

    EXPECT_EQ(Post(banned, "/players", playersBody({"Zed"})).status, 403);
    EXPECT_EQ(Post(banned, "/reviews", saveBody({}, "", std::nullopt)).status, 403);
    EXPECT_EQ(GetSigned(banned, "/games?page=1&pageSize=10").status, 403);
    // The same key with another hardware id (or the reverse) is still the banned device.
    Device sibling = Device::Generate();
    // By key, the sibling takes the whole key pair so it still signs validly; by id, it keeps its
    // own keys and takes only the banned hardware id.
    if (test.byKey) {
      sibling.secretKey = banned.secretKey;
      sibling.publicKey = banned.publicKey;
    } else {
      sibling.hardwareId = banned.hardwareId;
    }
    EXPECT_EQ(Post(sibling, "/players", playersBody({"Zed"})).status, 403);
    // A device sharing neither id nor key is still answered while the ban stands.
    EXPECT_EQ(Post(bystander, "/players", playersBody({"Zed"})).status, 200);

    done = Admin({"unban", test.option, id});
    EXPECT_EQ(done.exitCode, 0) << done.standardError;
    EXPECT_EQ(Post(banned, "/players", playersBody({"Zed"})).status, 200);
  }
}

TEST_P(ContractTest, RejectsInvalidMatchSavesWith400AndAReadableMessage) {
  Device device = Device::Generate();
  // 64 is the largest length accepted and 65 the first refused.
  std::string long64(64, 'x'), long65(65, 'x');
  std::string comment500, comment501;
  for (int i = 0; i < 500; ++i) comment500 += "é";  // characters, not bytes
  // 501 characters of é are 1002 bytes; the limit counts characters, so 500 of them pass.
  comment501 = comment500 + "é";
  struct Case {
    std::string name;
    std::string body;
    std::string want;  // empty: saved
  };
  // Reviews are numbered from 1 in messages, and the first broken rule is the one reported: in
  // "rating 6" the first review is valid and the second is named. "reviewed twice" fails because
  // "A" and "a" are one player, and "limits exactly" passes with every bound at its edge,
  // including "b" reviewed though the party lists "B".
  std::vector<Case> cases = {
      {"five survivors", saveBody({"A", "B", "C", "D", "E"}, "K", std::nullopt), "too many survivors: 5 (at most 4)"},
      {"empty survivor", saveBody({"A", ""}, "K", std::nullopt), "survivor 2: nickname is empty"},
      {"long survivor", saveBody({long65}, "K", std::nullopt), "survivor 1: nickname is longer than 64 bytes"},
      {"long killer", saveBody({}, long65, std::nullopt), "killer: nickname is longer than 64 bytes"},
      {"empty reviewed nickname", saveBody({"A"}, "K", std::vector{review("", 3, kSurvivor)}),
       "review 1: nickname is empty"},
      {"long reviewed nickname", saveBody({"A"}, "K", std::vector{review(long65, 3, kSurvivor)}),
       "review 1: nickname is longer than 64 bytes"},
      {"rating 0", saveBody({"A"}, "K", std::vector{review("A", 0, kSurvivor)}), "review 1: rating must be 1 to 5"},
      {"rating 6", saveBody({"A"}, "K", std::vector{review("A", 5, kSurvivor), review("K", 6, kKiller)}),
       "review 2: rating must be 1 to 5"},
      {"unknown role",
       R"({"survivors":["A"],"killer":"K","my_nickname":"Me","reviews":)"
       R"([{"nickname":"A","rating":3,"comment":"","role":"medic","tags":""}]})",
       "review 1: role must be \"survivor\" or \"killer\""},
      {"survivor not in party", saveBody({"A"}, "K", std::vector{review("B", 3, kSurvivor)}),
       "review 1: \"B\" is not one of the survivors"},
      {"killer review of a survivor", saveBody({"A"}, "K", std::vector{review("A", 3, kKiller)}),
       "review 1: \"A\" is not the killer"},
      {"killer review without killer", saveBody({"A"}, "", std::vector{review("K", 3, kKiller)}),
       "review 1: \"K\" is not the killer"},
      {"killer tag on survivor", saveBody({"A"}, "K", std::vector{review("A", 3, kSurvivor, "1,12")}),
       "review 1: tags must be survivor (1 to 11) tag numbers, each once, joined by \",\""},
      {"survivor tag on killer", saveBody({"A"}, "K", std::vector{review("K", 3, kKiller, "5")}),
       "review 1: tags must be killer (12 to 16) tag numbers, each once, joined by \",\""},
      {"malformed tags", saveBody({"A"}, "K", std::vector{review("A", 3, kSurvivor, "1;2")}),
       "review 1: tags must be survivor (1 to 11) tag numbers, each once, joined by \",\""},
      {"long comment", saveBody({"A"}, "K", std::vector{review("A", 3, kSurvivor, "", comment501)}),
       "review 1: comment is longer than 500 characters"},
      {"reviewed twice", saveBody({"A"}, "K", std::vector{review("A", 3, kSurvivor), review("a", 1, kSurvivor)}),
       "review 2: \"a\" is reviewed twice as survivor"},
      {"fractional rating",
       R"({"survivors":["A"],"killer":"K","reviews":[{"nickname":"A","rating":4.5,"role":"survivor"}]})",
       "invalid request body: reviews[0].rating: expected an integer, got a fraction"},
      {"not JSON", "{", ""},
      {"nothing entered", R"({"survivors":[],"killer":"","my_nickname":"","reviews":null})", ""},
      {"limits exactly",
       saveBody({long64, "B", "C", "D"}, long64,
                std::vector{review("b", 5, kSurvivor, "1,11", comment500), review(long64, 1, kKiller, "12,16")}),
       ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Reply reply = Post(device, "/reviews", test.body);
    // Only the start of the invalid-JSON message is fixed; the parser's details follow it.
    if (test.name == "not JSON") {
      EXPECT_EQ(reply.status, 400);
      EXPECT_TRUE(reply.body.starts_with("invalid request body: invalid JSON")) << reply.body;
    } else if (test.want.empty()) {
      EXPECT_EQ(reply.status, 200) << reply.body;
      EXPECT_GT(decode<protocol::SaveGameReply>(reply).GameID, 0);
    } else {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body, test.want);
    }
  }
  // Only the two valid saves were stored.
  EXPECT_EQ(decode<protocol::HistoryResponse>(GetSigned(device, "/games?page=1&pageSize=50")).Total, 2);
}

// Alice saves three matches, the i-th reviewing a survivor with rating i, and Bob saves one; with
// two per page, page 1 holds matches 3 and 2, page 2 holds match 1, and page 3 is empty while the
// total stays 3.
TEST_P(ContractTest, HistoryListsOnlyTheCallersMatchesNewestFirstInPages) {
  Device alice = Device::Generate(), bob = Device::Generate();
  for (int i = 1; i <= 3; ++i) {
    std::string name = "Alice" + std::to_string(i);
    ASSERT_EQ(Post(alice, "/reviews",
                   saveBody({name, "S2"}, "K" + std::to_string(i), std::vector{review(name, i, kSurvivor, "3")}))
                  .status,
              200);
  }
  ASSERT_EQ(Post(bob, "/reviews", saveBody({"BobMate"}, "", std::nullopt)).status, 200);

  auto first = decode<protocol::HistoryResponse>(GetSigned(alice, "/games?page=1&pageSize=2"));
  EXPECT_EQ(first.Total, 3);
  ASSERT_EQ(first.Games.size(), 2u);
  EXPECT_EQ(first.Games[0].Survivor1, "Alice3");
  EXPECT_EQ(first.Games[0].Survivor2, "S2");
  // Survivor slots beyond those sent come back as empty strings.
  EXPECT_EQ(first.Games[0].Survivor3, "");
  EXPECT_EQ(first.Games[0].Killer, "K3");
  EXPECT_EQ(first.Games[0].MyNickname, "Me");
  EXPECT_FALSE(first.Games[0].PlayedAt.IsZero());
  ASSERT_EQ(first.Games[0].Reviews.size(), 1u);
  EXPECT_EQ(first.Games[0].Reviews[0].Nickname, "Alice3");
  EXPECT_EQ(first.Games[0].Reviews[0].Rating, 3);
  EXPECT_TRUE(first.Games[0].Reviews[0].IsMyReview);
  EXPECT_EQ(first.Games[1].Survivor1, "Alice2");

  auto second = decode<protocol::HistoryResponse>(GetSigned(alice, "/games?page=2&pageSize=2"));
  EXPECT_EQ(second.Total, 3);
  ASSERT_EQ(second.Games.size(), 1u);
  EXPECT_EQ(second.Games[0].Survivor1, "Alice1");
  Reply beyond = GetSigned(alice, "/games?page=3&pageSize=2");
  EXPECT_EQ(beyond.body, R"({"games":[],"total":3})");

  auto bobs = decode<protocol::HistoryResponse>(GetSigned(bob, "/games?page=1&pageSize=10"));
  EXPECT_EQ(bobs.Total, 1);
  ASSERT_EQ(bobs.Games.size(), 1u);
  EXPECT_EQ(bobs.Games[0].Survivor1, "BobMate");
  // A save whose reviews are null stores the match with no reviews.
  EXPECT_EQ(bobs.Games[0].Reviews.size(), 0u);

  // page and pageSize must both be present and numeric, page at least 1 and pageSize 1 to 50.
  for (std::string query : {"page=0&pageSize=10", "page=1&pageSize=0", "page=1&pageSize=51", "page=x&pageSize=10",
                            "pageSize=10", "page=1"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(GetSigned(alice, "/games?" + query).status, 400);
  }
}

TEST_P(ContractTest, MetBeforeAnswersOnlyTheAskingDevicesMatchesAndItsOwnLastReview) {
  Device alice = Device::Generate(), bob = Device::Generate(), carol = Device::Generate();
  // Alice plays with Zed three times: rated 4, unrated, then rated 2 "tunneler" as killer.
  ASSERT_EQ(Post(alice, "/reviews", saveBody({"Zed", "Ann"}, "Kil", std::vector{review("Zed", 4, kSurvivor)})).status,
            200);
  ASSERT_EQ(Post(alice, "/reviews", saveBody({"ZED"}, "", std::nullopt)).status, 200);
  ASSERT_EQ(Post(alice, "/reviews", saveBody({"Ann"}, "zed", std::vector{review("zed", 2, kKiller, "13", "tunneler")}))
                .status,
            200);
  // Bob met Zed too, and rated him 5: none of it reaches Alice, and Alice's none of Bob.
  ASSERT_EQ(Post(bob, "/reviews", saveBody({"Zed"}, "", std::vector{review("Zed", 5, kSurvivor, "", "bob's")})).status,
            200);

  // zEd matches Zed, ZED and zed, so all three of Alice's matches count; unknown and empty names
  // come back as null entries.
  Reply reply = Post(alice, "/players/met", playersBody({"zEd", "Ann", "Kil", "Nobody", ""}));
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto met = decode<protocol::MetBeforeReply>(reply);
  ASSERT_EQ(met.size(), 5u);
  EXPECT_FALSE(met.at("Nobody"));
  EXPECT_FALSE(met.at(""));
  ASSERT_TRUE(met.at("zEd"));
  EXPECT_EQ(met.at("zEd")->Matches, 3);
  ASSERT_TRUE(met.at("zEd")->MyLastReview);
  const protocol::Review& last = *met.at("zEd")->MyLastReview;
  EXPECT_EQ(last.Rating, 2);
  EXPECT_EQ(last.Comment, "tunneler");
  EXPECT_EQ(last.Tags, "13");
  EXPECT_EQ(last.Role, kKiller);
  EXPECT_TRUE(last.IsMyReview);
  EXPECT_EQ(met.at("zEd")->LastPlayedAt, last.CreatedAt);  // the last match is the one rated last
  ASSERT_TRUE(met.at("Ann"));
  // Ann was in the first and third matches, and no review of her was saved.
  EXPECT_EQ(met.at("Ann")->Matches, 2);
  EXPECT_FALSE(met.at("Ann")->MyLastReview);  // met, never rated
  // Kil appears only as the killer of the first match.
  EXPECT_EQ(met.at("Kil")->Matches, 1);

  // Bob sees only his own match with Zed and his own review, and never played with Ann.
  auto seenByBob = decode<protocol::MetBeforeReply>(Post(bob, "/players/met", playersBody({"Zed", "Ann"})));
  ASSERT_TRUE(seenByBob.at("Zed"));
  EXPECT_EQ(seenByBob.at("Zed")->Matches, 1);
  EXPECT_EQ(seenByBob.at("Zed")->MyLastReview->Comment, "bob's");
  EXPECT_FALSE(seenByBob.at("Ann"));

  // A device without matches gets none; a malformed body is refused.
  EXPECT_EQ(Post(carol, "/players/met", playersBody({"Zed", "Ann"})).body, R"({"Ann":null,"Zed":null})");
  // An empty list answers an empty object even for a device without matches.
  EXPECT_EQ(Post(carol, "/players/met", R"({"nicknames":[]})").body, "{}");
  // nicknames given as a string is refused with 400, and GET on this POST route gets 405.
  EXPECT_EQ(Post(alice, "/players/met", R"({"nicknames":"Zed"})").status, 400);
  EXPECT_EQ(GetSigned(alice, "/players/met").status, 405);
}

// Of Alice's five matches the odd ones include Zed_100%; the search matches any part of a name in
// any case, reads % and _ as plain characters, and includes the killer, while Bob's match never
// shows up for Alice.
TEST_P(ContractTest, HistorySearchFindsTheCallersMatchesWithAPlayerInAnyCaseInPages) {
  Device alice = Device::Generate(), bob = Device::Generate();
  for (int i = 1; i <= 5; ++i) {
    std::vector<std::string> party = {"Mate" + std::to_string(i), i % 2 == 1 ? "Zed_100%" : "Other"};
    ASSERT_EQ(Post(alice, "/reviews", saveBody(party, "K" + std::to_string(i), std::nullopt)).status, 200);
  }
  ASSERT_EQ(Post(bob, "/reviews", saveBody({"Zed_100%"}, "", std::nullopt)).status, 200);

  struct Case {
    std::string query;
    int64_t total;
    std::vector<std::string> killers;  // of the page, newest first
  };
  // %25 in the query is a literal %, so "%25" alone finds exactly the three matches with Zed_100%,
  // and an empty nickname lists all five.
  std::vector<Case> cases = {
      {"page=1&pageSize=2&nickname=zed_100%25", 3, {"K5", "K3"}},
      {"page=2&pageSize=2&nickname=ZED", 3, {"K1"}},
      {"page=3&pageSize=2&nickname=zed", 3, {}},
      {"page=1&pageSize=10&nickname=e_", 0, {}},  // "_" is a character here, not a wildcard
      {"page=1&pageSize=10&nickname=100%25", 3, {"K5", "K3", "K1"}},
      {"page=1&pageSize=10&nickname=%25", 3, {"K5", "K3", "K1"}},
      {"page=1&pageSize=10&nickname=k4", 1, {"K4"}},  // the killer is in the match too
      {"page=1&pageSize=10&nickname=", 5, {"K5", "K4", "K3", "K2", "K1"}},
      {"page=1&pageSize=10&nickname=Nobody", 0, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.query);
    Reply reply = GetSigned(alice, "/games?" + test.query);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto page = decode<protocol::HistoryResponse>(reply);
    EXPECT_EQ(page.Total, test.total);
    std::vector<std::string> killers;
    for (const protocol::Game& game : page.Games) killers.push_back(game.Killer);
    EXPECT_EQ(killers, test.killers);
  }
  // A 65-character search term is refused, the same length limit as nicknames.
  EXPECT_EQ(GetSigned(alice, "/games?page=1&pageSize=10&nickname=" + std::string(65, 'x')).status, 400);
}

// Before any release the feed answers 404 with fixed text; then two versions are signed and
// published, and the feed must name the higher one and serve its file.
TEST_P(ContractTest, UpdateFeedAnnouncesTheNewestReleaseAndServesItsFile) {
  Reply none = m_client->Get("/api/update").value_or(Reply{});
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, "no release published");

  std::string executable = "\x7f"
                           "ELF fake executable\n";
  executable += std::string(200'000, 'x');
  auto file = m_dir / "quelbo-build";
  std::ofstream(file, std::ios::binary) << executable;
  auto key = m_dir / "release.key";
  auto made = ReleaseSign({"keygen", "--secret-key", key.string()});
  // keygen prints the release public key on standard output, used below to verify the download.
  std::string publicKey(text::TrimSpace(made.standardOutput));
  auto sign = [&](const std::string& version) {
    return std::string(text::TrimSpace(
        ReleaseSign({"sign", "--secret-key", key.string(), "--version", version, "--file", file.string()})
            .standardOutput));
  };
  std::string signature = sign("1.0.28");
  ASSERT_EQ(signature.size(), 128u);
  // Each add signs its own version, since the signature is checked against the version as well as
  // the file.
  auto add = [&](const std::string& version) {
    return Admin({"release", "add", "--version", version, "--file", file.string(), "--signature", sign(version),
                  "--notes", "Line one\nLine two", "--downloads", (m_dir / "downloads").string()});
  };
  ASSERT_EQ(add("1.0.27").exitCode, 0);
  ASSERT_EQ(add("1.0.28").exitCode, 0);
  // Publishing an existing version again must fail and say so.
  auto again = add("1.0.28");
  EXPECT_NE(again.exitCode, 0);
  EXPECT_NE(again.standardError.find("release 1.0.28 exists already"), std::string::npos) << again.standardError;
  // A version containing path parts is refused.
  EXPECT_NE(add("../evil").exitCode, 0);

  Reply reply = m_client->Get("/api/update").value_or(Reply{});
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto info = decode<protocol::UpdateInfo>(reply);
  EXPECT_EQ(info.LatestVersion, "1.0.28");
  EXPECT_EQ(info.ReleaseNotes, "Line one\nLine two");
  EXPECT_EQ(info.Signature, signature);
  EXPECT_EQ(info.Sha256, *protocol::Sha256OfFile(file));
  // The download URL is absolute on this service's port; the prefix is stripped to fetch its path
  // through the client.
  std::string prefix = "http://127.0.0.1:" + std::to_string(m_service->port());
  ASSERT_TRUE(info.DownloadUrl.starts_with(prefix)) << info.DownloadUrl;

  Reply download = m_client->Get(info.DownloadUrl.substr(prefix.size())).value_or(Reply{});
  EXPECT_EQ(download.status, 200);
  EXPECT_TRUE(download.body == executable) << "downloaded " << download.body.size() << " bytes";
  // What the desktop program does before installing: check the feed's version and the
  // downloaded bytes against the feed's signature with the release public key.
  auto saved = m_dir / "downloaded";
  std::ofstream(saved, std::ios::binary) << download.body;
  EXPECT_EQ(ReleaseSign({"verify", "--public-key", publicKey, "--version", info.LatestVersion, "--file", saved.string(),
                         "--signature", info.Signature})
                .exitCode,
            0);
  // An unknown file, a path climbing out of the downloads folder and an empty name all answer 404.
  for (std::string missing : {"/api/downloads/quelbo-9.9", "/api/downloads/../service.db", "/api/downloads/"}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(m_client->Get(missing).value_or(Reply{}).status, 404);
  }
}

// The same tests run once per backend, with BackendName naming each instance.
INSTANTIATE_TEST_SUITE_P(Sqlite, ContractTest, ::testing::Values(Backend::sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, ContractTest, ::testing::Values(Backend::postgres), BackendName);

}  // namespace
}  // namespace quelbo::testing
