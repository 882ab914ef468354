// Requests an attacker would send to change what a signed request does, escape bans and
// limits or make a small request cost a large answer; run on SQLite and on PostgreSQL.
#include <fstream>

#include "protocol/records.hpp"
#include "service/raw_connection.hpp"
#include "service/service_fixture.hpp"

namespace quelbo::testing {
namespace {

using HostileTest = ServiceTest;

// Options for a version 2 signature with no fixed Unix time; the version 2 test below shows that
// this version binds the method and target as well as the body.
const SignOptions kVersion2{.unixSeconds = std::nullopt, .version = 2};
// A save with no survivors, an empty killer and nickname and null reviews; the service accepts it
// with 200, so tests can store a match that carries no content.
const std::string kEmptySave = R"({"survivors":[],"killer":"","my_nickname":"","reviews":null})";

// Encodes a player look-up for the given nicknames; most tests use it as the simplest request a
// device can sign.
std::string lookupBody(std::vector<std::string> nicknames) { return json::Encode(protocol::PlayersRequest{nicknames}); }

template <class T>
T decode(const Reply& reply) {
  auto decoded = json::Decode<T>(reply.body);
  EXPECT_TRUE(decoded) << decoded.error().message() << " in " << reply.body;
  return decoded.value_or(T{});
}

TEST_P(HostileTest, ASaveIsStoredOnceWhateverTargetItsSignatureIsReplayedAt) {
  Device device = Device::Generate();
  auto save = Sign(device, "POST", "/api/reviews", R"({"survivors":["Zed"],"killer":"Kil","reviews":null})");
  ASSERT_EQ(Send(save).status, 200);
  struct Case {
    std::string target;
    int status;
  };
  // Targets that differ only in the query still reach the save route and are caught as a replay of
  // the same signature, while the percent-encoded, trailing-slash and doubled-slash paths match no
  // route and get 404; in no case is the match stored again.
  for (const Case& test : {Case{"/api/reviews?x=1", 401}, Case{"/api/reviews?x=2", 401}, Case{"/api/%72eviews", 404},
                           Case{"/api/reviews/", 404}, Case{"/api//reviews", 404}}) {
    SCOPED_TRACE(test.target);
    // The copy keeps the signed body and headers, so only the target differs from the accepted
    // save.
    auto replay = save;
    replay.target = test.target;
    Reply reply = Send(replay);
    EXPECT_EQ(reply.status, test.status);
    if (test.status == 401) {
      EXPECT_EQ(reply.body, "replayed request signature");
    }
  }
  // A total of 1 shows that only the first send stored a match.
  EXPECT_EQ(decode<protocol::HistoryResponse>(GetSigned(device, "/games?page=1&pageSize=10")).Total, 1);
}

TEST_P(HostileTest, ABodyOfAnotherKindIsNeverStoredAsAMatch) {
  Device device = Device::Generate();
  // A look-up's signature covers its body only; sent to /reviews it must not save.
  Reply moved = Post(device, "/reviews", lookupBody({"Zed"}));
  EXPECT_EQ(moved.status, 400);
  EXPECT_EQ(moved.body, R"(invalid request body: missing "survivors")");
  // The reviews key is required even though its value may be null.
  EXPECT_EQ(Post(device, "/reviews", R"({"survivors":[],"killer":""})").body,
            R"(invalid request body: missing "reviews")");
  // Neither refused body stored anything.
  EXPECT_EQ(decode<protocol::HistoryResponse>(GetSigned(device, "/games?page=1&pageSize=10")).Total, 0);
  // An explicitly empty party is a save like any other, keys in any letter case.
  EXPECT_EQ(Post(device, "/reviews", kEmptySave).status, 200);
  // Keys are matched without regard to letter case.
  EXPECT_EQ(Post(device, "/reviews", R"({"Survivors":[],"KILLER":"","Reviews":null})").status, 200);
  // Both saves were stored, so the total is 2.
  EXPECT_EQ(decode<protocol::HistoryResponse>(GetSigned(device, "/games?page=1&pageSize=10")).Total, 2);
}

TEST_P(HostileTest, Version2SignaturesHoldOnlyForTheirMethodAndTarget) {
  Device device = Device::Generate();
  EXPECT_EQ(Send(Sign(device, "POST", "/api/players", lookupBody({"Zed"}), kVersion2)).status, 200);
  auto page1 = Sign(device, "GET", "/api/games?page=1&pageSize=10", {}, kVersion2);
  EXPECT_EQ(Send(page1).status, 200);
  auto save = Sign(device, "POST", "/api/reviews", kEmptySave, kVersion2);
  struct Case {
    std::string name;
    SignedRequest request;
  };
  auto retarget = [](SignedRequest request, std::string target) {
    request.target = std::move(target);
    return request;
  };
  // Dropping the version header makes the service check the request as version 1 against a
  // signature made as version 2, so it no longer matches.
  auto downgraded = save;
  downgraded.headers.erase("X-Signature-Version");
  // Each case changes the method, target or body, or the version a version 2 signature is checked
  // under, and each must fail verification with 401.
  for (const Case& test : {Case{"save with a query", retarget(save, "/api/reviews?x=1")},
                           Case{"page 1 as page 2", retarget(page1, "/api/games?page=2&pageSize=10")},
                           Case{"look-up body as a save",
                                retarget(Sign(device, "POST", "/api/players", kEmptySave, kVersion2), "/api/reviews")},
                           Case{"sent as version 1", downgraded}}) {
    SCOPED_TRACE(test.name);
    Reply reply = Send(test.request);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, "signature does not match the public key");
  }
  // The rejected variants did not use up the save's signature: it is still accepted once, and only
  // a second send is a replay.
  EXPECT_EQ(Send(save).status, 200);
  EXPECT_EQ(Send(save).body, "replayed request signature");

  // Once every client signs version 2, version 1 can be refused.
  StartService({"--min-signature-version", "2"});
  // Post signs without the version 2 options, and the service now refuses that with a message
  // naming the version it wants.
  Reply old = Post(device, "/players", lookupBody({"Zed"}));
  EXPECT_EQ(old.status, 401);
  EXPECT_EQ(old.body, "unsupported X-Signature-Version: want 2");
  EXPECT_EQ(Send(Sign(device, "POST", "/api/players", lookupBody({"Zed"}), kVersion2)).status, 200);
}

TEST_P(HostileTest, ABanHoldsWhenTheDeviceChangesItsKeyOrItsHardwareId) {
  struct Case {
    std::string option;
    bool newKey;  // the banned device comes back with a new key (else a new hardware id)
  };
  // The four cases pair each ban option, by hardware id or by public key, with each way of coming
  // back: a new key or a new hardware id.
  for (const Case& test : {Case{"--hardware-id", false}, Case{"--hardware-id", true}, Case{"--public-key", false},
                           Case{"--public-key", true}}) {
    SCOPED_TRACE(test.option + (test.newKey ? " then a new key" : " then a new hardware id"));
    Device banned = Device::Generate();
    ASSERT_EQ(Post(banned, "/players", lookupBody({"Zed"})).status, 200);
    bool byKey = test.option == "--public-key";
    ASSERT_EQ(Admin({"ban", test.option, byKey ? banned.publicKey : banned.hardwareId}).exitCode, 0);
    Device changed = Device::Generate();
    // With newKey the new device keeps the banned hardware id; otherwise it keeps the banned key
    // pair.
    if (test.newKey) {
      changed.hardwareId = banned.hardwareId;
    } else {
      changed.secretKey = banned.secretKey;
      changed.publicKey = banned.publicKey;
    }
    // A 403 in all four cases shows that a ban on either value also reaches the other value it was
    // seen with, for look-ups and for saves alike.
    EXPECT_EQ(Post(changed, "/players", lookupBody({"Zed"})).status, 403);
    EXPECT_EQ(Post(changed, "/reviews", kEmptySave).status, 403);
  }
  // What a ban cannot reach: a new key on a new hardware id is a new device.
  EXPECT_EQ(Post(Device::Generate(), "/players", lookupBody({"Zed"})).status, 200);
}

TEST_P(HostileTest, FreshKeysFromOneAddressAreLimitedWhileKnownDevicesKeepTheirOwnLimit) {
  // At most 3 first-time devices are allowed per address.
  StartService({"--new-devices-per-address", "3"});
  std::vector<Device> devices(3);
  for (Device& device : devices) {
    device = Device::Generate();
    EXPECT_EQ(Post(device, "/players", lookupBody({"Zed"})).status, 200);
  }
  // A fourth new key from the same address is refused with 429, a wait in the message and a
  // Retry-After header.
  Reply refused = Post(Device::Generate(), "/players", lookupBody({"Zed"}));
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.body.starts_with("too many new devices from this address; try again in ")) << refused.body;
  EXPECT_TRUE(refused.headers.contains("Retry-After"));
  // The three known devices are still served, so the limit counts only keys the service has not
  // seen before.
  for (const Device& device : devices) EXPECT_EQ(Post(device, "/players", lookupBody({"Ann"})).status, 200);
}

TEST_P(HostileTest, BehindATrustedProxyTheForwardedAddressIsTheClients) {
  // Each call signs with a newly generated device, so each one counts against the new-device limit
  // of whatever address the service credits.
  auto fresh = [&](std::string forwardedFor) {
    auto request = Sign(Device::Generate(), "POST", "/api/players", lookupBody({"Zed"}));
    request.headers["X-Forwarded-For"] = std::move(forwardedFor);
    return Send(request).status;
  };
  StartService({"--new-devices-per-address", "1", "--trusted-proxy", "192.0.2.1,127.0.0.1"});
  EXPECT_EQ(fresh("203.0.113.5"), 200);
  // The second new device from the same forwarded address is refused; a different forwarded
  // address is served.
  EXPECT_EQ(fresh("203.0.113.5"), 429);
  EXPECT_EQ(fresh("203.0.113.6"), 200);
  // The proxy appends what it saw to whatever the client sent: the last entry counts.
  EXPECT_EQ(fresh("198.51.100.7, 203.0.113.5"), 429);

  // From a peer that is not a trusted proxy the header means nothing.
  StartService({"--new-devices-per-address", "1"});
  // Without a trusted proxy both requests are credited to the real peer, so the second is refused
  // even though its header names another address.
  EXPECT_EQ(fresh("203.0.113.8"), 200);
  EXPECT_EQ(fresh("203.0.113.9"), 429);
}

TEST_P(HostileTest, InstancesOnOneDatabaseShareTheRateLimits) {
  // With SQLite only one instance is served and its limits stay in memory, so there is no second
  // instance to share them with.
  if (GetParam() == Backend::sqlite) GTEST_SKIP() << "SQLite serves one instance; its limits stay in memory";
  // The second instance is pointed at the first instance's database with the same limits; 0.001
  // tokens per second is one token per 1000 seconds, so a burst of 2 is, in practice, all a device
  // gets during the test.
  std::vector<std::string> limits = {
      "--database", m_databaseUrl, "--rate-limit", "0.001", "--rate-burst", "2", "--new-devices-per-address", "2"};
  StartService({"--rate-limit", "0.001", "--rate-burst", "2", "--new-devices-per-address", "2"});
  auto second = ServiceProcess::Start(limits);
  ASSERT_TRUE(second) << second.error().message();
  ServiceClient secondClient((*second)->port());
  auto sendThere = [&](const Device& device) {
    return secondClient.Send(Sign(device, "POST", "/api/players", lookupBody({"Zed"}))).value_or(Reply{}).status;
  };
  Device device = Device::Generate();
  // One request on each instance uses up the device's burst of 2, so the third, on either
  // instance, is refused with 429.
  EXPECT_EQ(Post(device, "/players", lookupBody({"Zed"})).status, 200);
  EXPECT_EQ(sendThere(device), 200);
  EXPECT_EQ(Post(device, "/players", lookupBody({"Zed"})).status, 429);
  EXPECT_EQ(sendThere(device), 429);
  // The second new device from this address comes to the other instance; a third is refused by either.
  EXPECT_EQ(sendThere(Device::Generate()), 200);
  EXPECT_EQ(Post(Device::Generate(), "/players", lookupBody({"Zed"})).status, 429);
}

TEST_P(HostileTest, ALookUpOfManyNicknamesAnswersFewReviewsEachAndPagesReachTheRest) {
  Device device = Device::Generate();
  std::string comment(500, '"');  // each written as two bytes in JSON
  // Twelve matches are saved, each under a different own nickname ("Me0" to "Me11"), and each
  // holds one survivor review of Zed rated 1 to 5 in turn.
  for (int i = 0; i < 12; ++i) {
    std::string body = json::Encode(protocol::SaveGameRequest{
        {"Zed"},
        "",
        "Me" + std::to_string(i),
        std::vector<protocol::ReviewReq>{{"Zed", 1 + i % 5, comment, protocol::ReviewRole::survivor, "1,2"}}});
    ASSERT_EQ(Post(device, "/reviews", body).status, 200);
  }
  auto survivorReviews = [&](std::vector<std::string> nicknames) {
    auto players = decode<protocol::PlayersReply>(Post(device, "/players", lookupBody(nicknames)));
    return players["Zed"] ? players["Zed"]->SurvivorReviews.size() : 0;
  };
  // Looked up alone, Zed gets all 12 reviews.
  EXPECT_EQ(survivorReviews({"Zed"}), 12u);
  std::vector<std::string> many = {"Zed"};
  for (int i = 1; i < 100; ++i) many.push_back("Other" + std::to_string(i));
  EXPECT_EQ(survivorReviews(many), 5u);  // 1000 reviews at most, shared by 100 players

  // The nickname is asked for in lower case and still finds Zed; page 3 at 5 per page holds items
  // 11 and 12, so 2 reviews come back.
  auto page =
      decode<protocol::ReviewPage>(GetSigned(device, "/players/reviews?nickname=zed&role=survivor&page=3&pageSize=5"));
  EXPECT_EQ(page.Total, 12);
  ASSERT_EQ(page.Reviews.size(), 2u);
  EXPECT_EQ(page.Reviews[0].Comment, comment);
  // The reviews were written by this same device, so each is marked as its own.
  EXPECT_TRUE(page.Reviews[0].IsMyReview);
  struct Case {
    std::string query;
    std::string want;
  };
  // Each malformed query is refused with 400 and a message that names the faulty parameter.
  for (const Case& test : {Case{"role=survivor&page=1&pageSize=5", "nickname is required"},
                           Case{"nickname=Zed&role=medic&page=1&pageSize=5", R"(role must be "survivor" or "killer")"},
                           Case{"nickname=Zed&role=killer&page=0&pageSize=5", "page must be a whole number from 1"},
                           Case{"nickname=Zed&role=killer&page=1&pageSize=51", "pageSize must be 1 to 50"}}) {
    SCOPED_TRACE(test.query);
    Reply reply = GetSigned(device, "/players/reviews?" + test.query);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, test.want);
  }
}

TEST_P(HostileTest, NicknamesWithControlCharactersAreNeverStoredNorFound) {
  Device device = Device::Generate();
  ASSERT_EQ(Post(device, "/reviews", json::Encode(protocol::SaveGameRequest{{"Zed"}, "", "Me", std::nullopt})).status,
            200);
  // The length argument keeps the bytes after the NUL; built from a plain C string the text would
  // end at "Zed".
  std::string withNul("Zed\0x", 5);
  auto players = decode<protocol::PlayersReply>(Post(device, "/players", lookupBody({withNul, "Zed\x1b"})));
  // The reply holds an entry for each nickname asked for, even when no player was found.
  ASSERT_EQ(players.size(), 2u);
  EXPECT_FALSE(players.at(withNul));  // not the record of "Zed", as a cut-short text would find
  EXPECT_FALSE(players.at("Zed\x1b"));
  // Both a NUL and a terminal escape sequence are refused on save; survivors are counted from 1 in
  // the message.
  for (std::string nickname : {withNul, std::string("Zed\x1b[2J")}) {
    Reply refused =
        Post(device, "/reviews", json::Encode(protocol::SaveGameRequest{{nickname}, "", "Me", std::nullopt}));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "survivor 1: nickname contains a control character");
  }
  // A 40,000-byte own nickname is refused against the 64-byte limit before anything is stored.
  Reply longOwn = Post(device, "/reviews",
                       json::Encode(protocol::SaveGameRequest{{"Zed"}, "", std::string(40'000, 'm'), std::nullopt}));
  EXPECT_EQ(longOwn.status, 400);
  EXPECT_EQ(longOwn.body, "my_nickname: nickname is longer than 64 bytes");
}

TEST_P(HostileTest, DownloadLinksIgnoreTheHostTheClientNames) {
  auto file = m_dir / "quelbo-build";
  // Writes a small file for the admin command to register as the release binary.
  std::ofstream(file, std::ios::binary) << "executable";
  ASSERT_EQ(Admin({"release", "add", "--version", "1.0.27", "--file", file.string(), "--signature",
                   std::string(128, 'a'), "--downloads", (m_dir / "downloads").string()})
                .exitCode,
            0);
  // The request is sent raw so that it can carry a Host header naming another site.
  auto answer =
      RawExchange(m_service->port(), "GET /api/update HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(StatusOf(answer.bytes), 200) << answer.bytes;
  // The body starts after the blank line that ends the headers.
  std::string body = answer.bytes.substr(answer.bytes.find("\r\n\r\n") + 4);
  auto info = json::Decode<protocol::UpdateInfo>(body);
  ASSERT_TRUE(info) << body;
  // The link is built from the service's own address and port, not from the Host header.
  EXPECT_EQ(info->DownloadUrl,
            "http://127.0.0.1:" + std::to_string(m_service->port()) + "/api/downloads/quelbo-1.0.27");

  // With a public URL configured, links are built from it, and its trailing slash is not doubled.
  StartService({"--public-url", "https://reviews.example/api/"});
  auto configured = decode<protocol::UpdateInfo>(m_client->Get("/api/update").value_or(Reply{}));
  EXPECT_EQ(configured.DownloadUrl, "https://reviews.example/api/downloads/quelbo-1.0.27");
}

// Each backend gets its own instantiation, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Sqlite, HostileTest, ::testing::Values(Backend::sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, HostileTest, ::testing::Values(Backend::postgres), BackendName);

}  // namespace
}  // namespace quelbo::testing
