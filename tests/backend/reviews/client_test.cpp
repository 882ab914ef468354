// The review service client against a scripted loopback responder: what goes on the wire, and how every
// kind of answer is mapped. Runs without a Secret Service, so keys live for the process.
#include "backend/reviews/client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <ctime>

#include "backend/security/keys.hpp"
#include "platform/http.hpp"
#include "support/responder.hpp"

namespace quelbo::reviews {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::Responder;

// A history reply with no games and a total of 0, enough for MatchHistory to succeed.
const std::string kNoGames = R"({"games":[],"total":0})";

// The signature holds for the request as the service receives it: method, target,
// timestamp and body.
bool verifies(const HttpRequest& request) {
  // For example, a GET with no body signs "GET /api/games?page=2&pageSize=10\n<timestamp>\n",
  // ending in the empty body.
  std::string message =
      request.method + " " + request.target + "\n" + request.Header("X-Timestamp") + "\n" + request.body;
  // libsodium's detached Ed25519 signature is 64 bytes and its public key is 32 bytes.
  unsigned char signature[crypto_sign_BYTES];
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  std::string sigHex = request.Header("X-Signature"), keyHex = request.Header("X-Public-Key");
  // If either header is not valid hex, verification fails here instead of checking bytes that were
  // never filled.
  if (sodium_hex2bin(signature, sizeof signature, sigHex.data(), sigHex.size(), nullptr, nullptr, nullptr) != 0 ||
      sodium_hex2bin(publicKey, sizeof publicKey, keyHex.data(), keyHex.size(), nullptr, nullptr, nullptr) != 0) {
    return false;
  }
  // The check uses the public key that the request itself names, so a change to any of the four
  // signed parts fails it.
  return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     publicKey) == 0;
}

TEST(ReviewsClient, GetCarriesTheIdentityHeadersAndSignsTheWholeRequest) {
  Responder responder({HttpResponse(200, kNoGames)});
  Client client(responder.BaseAddress());
  ASSERT_TRUE(client.MatchHistory(2, 10));
  auto requests = responder.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const HttpRequest& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/games?page=2&pageSize=10");
  EXPECT_EQ(request.body, "");
  // A GET has no body, so it sends no Content-Length.
  EXPECT_FALSE(request.HasHeader("Content-Length"));

  // Only the headers the client chooses are collected, in the order they were sent: every X-
  // header in either case, plus Content-Type. Transport headers such as Host are left out.
  std::vector<std::string> ours;
  for (const auto& [name, value] : request.headers) {
    if (name.starts_with("X-") || name.starts_with("x-") || name == "Content-Type") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type", "X-Hardware-Id", "X-Public-Key", "X-Timestamp",
                                            "X-Signature", "X-Signature-Version"}));
  // This runs in the same process, so it returns the key pair that the default client signed with.
  auto keys = security::GetOrGenerateKeys();
  ASSERT_TRUE(keys);
  EXPECT_EQ(request.Header("Content-Type"), "application/json");
  EXPECT_EQ(request.Header("X-Hardware-Id"), keys->HardwareID);
  EXPECT_EQ(request.Header("X-Public-Key"), security::ToHex(keys->PublicKey));
  std::string timestamp = request.Header("X-Timestamp");
  ASSERT_FALSE(timestamp.empty());
  EXPECT_EQ(timestamp.find_first_not_of("0123456789"), std::string::npos);
  // The timestamp is in Unix seconds and must be within a minute of the test's clock.
  EXPECT_LE(std::labs(std::stol(timestamp) - std::time(nullptr)), 60);
  // 128 hex characters are the 64 bytes of an Ed25519 signature.
  EXPECT_EQ(request.Header("X-Signature").size(), 128u);
  EXPECT_EQ(request.Header("X-Signature-Version"), "2");
  EXPECT_TRUE(verifies(request));
}

TEST(ReviewsClient, PostsSendAndSignExactlyTheirCompactBodies) {
  // The responder answers the three calls below in order.
  Responder responder(
      {HttpResponse(200, "{}"), HttpResponse(200, R"({"game_id":42})"), HttpResponse(200, R"({"game_id":43})")});
  Client client(responder.BaseAddress());
  ASSERT_TRUE(client.LookUpPlayers({"A", "B"}));
  // value_or(0) turns a failed save into 0, so a failure shows up as a wrong game id.
  EXPECT_EQ(client.SaveMatch({}, "K", "Me", {}).value_or(0), 42);
  // "Zoë" is not ASCII, and the comment contains quotes, which the expected body shows escaped.
  EXPECT_EQ(client.SaveMatch({"A", "Zoë"}, "K", "Me", {{"A", 5, "gg \"wp\"", protocol::ReviewRole::survivor, "1,4"}})
                .value_or(0),
            43);
  struct Want {
    std::string target;
    std::string body;
  };
  // In these bodies an empty survivor list is encoded as [], but an empty review list is encoded
  // as null. All bodies are compact and keep a fixed field order.
  const Want wants[] = {
      {"/api/players", R"({"nicknames":["A","B"]})"},
      {"/api/reviews", R"({"survivors":[],"killer":"K","my_nickname":"Me","reviews":null})"},
      {"/api/reviews", R"({"survivors":["A","Zoë"],"killer":"K","my_nickname":"Me","reviews":)"
                       R"([{"nickname":"A","rating":5,"comment":"gg \"wp\"","role":"survivor","tags":"1,4"}]})"},
  };
  auto requests = responder.Requests();
  ASSERT_EQ(requests.size(), std::size(wants));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(wants[i].body);
    EXPECT_EQ(requests[i].method, "POST");
    EXPECT_EQ(requests[i].target, wants[i].target);
    EXPECT_EQ(requests[i].body, wants[i].body);
    EXPECT_EQ(requests[i].Header("Content-Type"), "application/json");
    // The signature must hold for exactly the bytes the responder received.
    EXPECT_TRUE(verifies(requests[i]));
  }
}

TEST(ReviewsClient, SignsWithTheKeysItIsGiven) {
  std::array<uint8_t, 32> seed{};
  // A seed of 32 sevens gives the same key on every run.
  seed.fill(7);
  auto key = security::SigningKeyFromSeed(seed);
  ASSERT_TRUE(key);
  const security::KeyPair given{*key, security::PublicHalf(*key), std::string(64, 'a')};
  Responder responder({HttpResponse(200, kNoGames)});
  // The provider returns the given keys in place of the device's own keys.
  Client client(responder.BaseAddress(), [&] { return Result<security::KeyPair>(given); });
  ASSERT_TRUE(client.MatchHistory(1, 10));
  auto requests = responder.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-Hardware-Id"), given.HardwareID);
  EXPECT_EQ(requests[0].Header("X-Public-Key"), security::ToHex(given.PublicKey));
  EXPECT_TRUE(verifies(requests[0]));
}

TEST(ReviewsClient, NoKeysMeansNoRequest) {
  Responder responder({HttpResponse(200, kNoGames)});
  // The provider fails with the unavailable kind.
  Client client(responder.BaseAddress(),
                [] { return Result<security::KeyPair>(Fail("store locked", ErrorKind::unavailable)); });
  Status prepared = client.PrepareKeys();
  ASSERT_FALSE(prepared);
  // PrepareKeys passes on the provider's message unchanged.
  EXPECT_EQ(prepared.error().message(), "store locked");
  auto games = client.MatchHistory(1, 10);
  ASSERT_FALSE(games);
  // A request adds its own prefix to the message but keeps the kind, and it sends nothing.
  EXPECT_EQ(games.error().message(), "failed to get security keys: store locked");
  EXPECT_TRUE(games.error().is(ErrorKind::unavailable));
  EXPECT_TRUE(responder.Requests().empty());
}

// A 403 whose JSON error is "banned" becomes the banned kind with a fixed message. Every other
// status, 302 included, becomes "api error: <status> - <body>", with the body exactly as received,
// even when it is empty or ends in a newline.
TEST(ReviewsClient, StatusesMapToBodyBanOrApiError) {
  struct Case {
    std::string response;
    ErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {HttpResponse(403, R"({"error":"banned"})", "Content-Type: application/json\r\n"), ErrorKind::banned,
       "Hardware ID banned"},
      {HttpResponse(500, "oops"), ErrorKind::generic, "api error: 500 - oops"},
      {HttpResponse(404, ""), ErrorKind::generic, "api error: 404 - "},
      {HttpResponse(401, "bad signature\n"), ErrorKind::generic, "api error: 401 - bad signature\n"},
      {HttpResponse(302, "moved"), ErrorKind::generic, "api error: 302 - moved"},  // no Location to follow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Responder responder({c.response});
    Client client(responder.BaseAddress());
    auto games = client.MatchHistory(1, 10);
    ASSERT_FALSE(games);
    EXPECT_EQ(games.error().kind(), c.kind);
    EXPECT_EQ(games.error().message(), c.message);
  }
}

// A followed redirect would carry the signed headers and body to wherever it points,
// another host or plain http included: the client refuses every redirect instead.
TEST(ReviewsClient, RedirectsAreRefusedWithoutSendingTheSignedRequestOn) {
  // If any redirect were followed to this server, its valid reply would make the call succeed, and
  // its request list would not be empty at the end.
  Responder elsewhere({HttpResponse(200, R"({"A":{"nickname":"A"}})")});
  struct Case {
    int status;
    std::string location;
  };
  // The redirect targets are a relative path on the same server, another loopback server, and
  // https on port 1.
  const Case cases[] = {
      {302, "/api/elsewhere"},
      {307, elsewhere.BaseAddress() + "/players"},
      {308, "https://127.0.0.1:1/api/players"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    // The 200 queued after the redirect would serve a redirect followed on the same server. A
    // count of exactly one request shows that nothing was followed.
    Responder responder({HttpResponse(c.status, "", "Location: " + c.location + "\r\n"), HttpResponse(200, "{}")});
    Client client(responder.BaseAddress());
    auto players = client.LookUpPlayers({"A"});
    ASSERT_FALSE(players);
    EXPECT_NE(players.error().message().find("which this request does not follow"), std::string::npos)
        << players.error().message();
    EXPECT_EQ(responder.Requests().size(), 1u);
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
}

// A reply is read up to the transport's limit and no further.
TEST(ReviewsClient, ReplyLargerThanTheLimitFailsUnread) {
  // The nickname alone is as long as the limit, so the JSON around it pushes the reply past the
  // limit.
  std::string huge = R"({"A":{"nickname":")" + std::string(platform::http::kDefaultMaxBodyBytes, 'a') + R"("}})";
  Responder responder({HttpResponse(200, huge)});
  Client client(responder.BaseAddress());
  auto players = client.LookUpPlayers({"A"});
  ASSERT_FALSE(players);
  // Only the first 200 characters of the message are printed, which keeps a failure's output
  // short.
  EXPECT_NE(players.error().message().find(
                fmt::format("answer is larger than {} bytes", platform::http::kDefaultMaxBodyBytes)),
            std::string::npos)
      << players.error().message().substr(0, 200);
}

TEST(ReviewsClient, RepliesThatDoNotDecodeFailWhole) {
  struct Case {
    std::string response;
    std::string message;
  };
  // Each message names the method and the path of the request whose reply failed to decode.
  const std::string prefix = "failed to decode reply of POST /players: ";
  // The cases are an empty 204, non-JSON text, an array, an object followed by more text, and a
  // rating with a fraction. In the last case the message gives the path to the bad field, and the
  // whole reply fails even though the entry for "A" decodes.
  const Case cases[] = {
      {HttpResponse(204, ""), prefix + "invalid JSON: "},
      {HttpResponse(200, "<html>"), prefix + "invalid JSON: "},
      {HttpResponse(200, "[]"), prefix + "expected an object, got array"},
      {HttpResponse(200, R"({"A":{"nickname":"A"}} {})"), prefix + "invalid JSON: "},
      {HttpResponse(200, R"({"A":{"nickname":"A"},"B":{"killer_reviews":[{"rating":4.5}]}})"),
       prefix + "B.killer_reviews[0].rating: expected an integer, got a fraction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.response);
    Responder responder({c.response});
    Client client(responder.BaseAddress());
    auto players = client.LookUpPlayers({"A", "B"});
    ASSERT_FALSE(players);
    EXPECT_TRUE(players.error().message().starts_with(c.message)) << players.error().message();
  }
}

TEST(ReviewsClient, PlayerWithoutRecordUnderItsExactNameIsBlank) {
  const std::string zed = R"({"nickname":"Zed","avg_rating_killer":4,"killer_reviews":[{"id":1,"rating":4}],"x":1})";
  struct Case {
    std::string reply;
    double wantKiller;
  };
  // A differently cased key, a null entry and a null reply all give a blank player. Only the entry
  // keyed exactly "Zed" fills the record, and its unknown field "x" does no harm.
  const Case cases[] = {
      {"{}", 0}, {R"({"zed":)" + zed + "}", 0}, {R"({"Zed":null})", 0}, {"null", 0}, {R"({"Zed":)" + zed + "}", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Responder responder({HttpResponse(200, c.reply)});
    Client client(responder.BaseAddress());
    auto player = client.LookUpPlayer("Zed");
    ASSERT_TRUE(player) << player.error().message();
    // Even a blank player carries the nickname that was asked for.
    EXPECT_EQ(player->Nickname, "Zed");
    EXPECT_EQ(player->AvgRatingKiller, c.wantKiller);
    EXPECT_EQ(player->KillerReviews.size(), c.wantKiller == 0 ? 0u : 1u);
  }
}

TEST(ReviewsClient, BaseAddressIsTrimmedAndKeptWhenBlank) {
  struct Case {
    std::string input;
    std::string want;
  };
  // This starting address shows which inputs leave the current address in place.
  Client client("https://reviews.example/api");
  // Input that is only whitespace, or empty, keeps the previous address. Other input loses its
  // surrounding whitespace and trailing slashes, so "/" leaves an empty address.
  const Case cases[] = {
      {"  \t ", "https://reviews.example/api"},
      {" http://127.0.0.1:9/api/// ", "http://127.0.0.1:9/api"},
      {"", "http://127.0.0.1:9/api"},
      {"/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    client.SetBaseAddress(c.input);
    EXPECT_EQ(client.BaseAddress(), c.want);
  }
  auto games = client.MatchHistory(1, 10);
  ASSERT_FALSE(games);
  // rfind(..., 0) == 0 checks the prefix. With an empty base address the request URL is only the
  // path, which fails to parse.
  EXPECT_EQ(games.error().message().rfind("parse \"/games?page=1&pageSize=10\": ", 0), 0u) << games.error().message();
}

TEST(ReviewsClient, UnreachableServiceFailsNamingTheRequest) {
  std::string address;
  {
    // The responder is destroyed at the end of the block, so its address is known but nothing
    // listens there any more.
    Responder closed({});
    address = closed.BaseAddress();
  }
  Client client(address);
  auto games = client.MatchHistory(1, 10);
  ASSERT_FALSE(games);
  // A refused connection has the unavailable kind, and the message starts with the method and the
  // full URL in quotes.
  EXPECT_EQ(games.error().kind(), ErrorKind::unavailable);
  EXPECT_TRUE(games.error().message().starts_with("GET \"" + address + "/games?page=1&pageSize=10\": "))
      << games.error().message();
}

TEST(ReviewsClient, SilentServiceTimesOut) {
  // It accepts connections but never replies, so the client's own wait runs out and the error has
  // the timeout kind.
  Responder silent({});  // listens, never answers
  Client client(silent.BaseAddress());
  auto games = client.MatchHistory(1, 10);
  ASSERT_FALSE(games);
  EXPECT_EQ(games.error().kind(), ErrorKind::timeout) << games.error().message();
}

}  // namespace
}  // namespace quelbo::reviews
