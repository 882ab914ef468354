// HTTP behaviour that does not depend on the storage backend: routing, limits, the rate
// limit, the base path and an orderly stop.
#include "backend/db/records.hpp"
#include "service/service_fixture.hpp"

namespace quelbo::testing {
namespace {

using ProtocolTest = ServiceTest;

const std::string kLookup = R"({"nicknames":["Zed"]})";

TEST_P(ProtocolTest, AnswersUnknownPathsMethodsAndOversizedBodiesPlainly) {
  Device device = Device::Generate();
  EXPECT_EQ(m_client->Get("/api/health").value_or(Reply{}).body, R"({"status":"ok"})");
  Reply unknown = m_client->Get("/api/nothing").value_or(Reply{});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "not found");
  EXPECT_EQ(m_client->Get("/players").value_or(Reply{}).status, 404);  // outside the base path

  Reply wrongMethod = GetSigned(device, "/players");
  EXPECT_EQ(wrongMethod.status, 405);
  auto allow = wrongMethod.headers.find("Allow");
  ASSERT_NE(allow, wrongMethod.headers.end());
  EXPECT_EQ(allow->second, "POST");
  EXPECT_EQ(Post(device, "/update", "").status, 405);

  Reply tooLarge = Post(device, "/players", std::string(64 * 1024 + 1, ' '));
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(tooLarge.body, "request body too large (at most 64 KiB)");

  std::vector<std::string> many(101, "N");
  EXPECT_EQ(Post(device, "/players", json::Encode(db::PlayersRequest{many})).body,
            "too many nicknames: 101 (at most 100)");
  EXPECT_EQ(Post(device, "/players", R"([1,2])").body, "invalid request body: expected an object, got array");
  EXPECT_EQ(Post(device, "/players", R"({"nicknames":"Zed"})").status, 400);
}

TEST_P(ProtocolTest, LimitsEachDeviceWith429AndRetryAfter) {
  StartService({"--rate-limit", "0.5", "--rate-burst", "2"});
  Device busy = Device::Generate(), quiet = Device::Generate();
  EXPECT_EQ(Post(busy, "/players", kLookup).status, 200);
  EXPECT_EQ(Post(busy, "/players", R"({"nicknames":["Ann"]})").status, 200);
  Reply limited = Post(busy, "/players", R"({"nicknames":["Kim"]})");
  EXPECT_EQ(limited.status, 429);
  auto retry = limited.headers.find("Retry-After");
  ASSERT_NE(retry, limited.headers.end());
  EXPECT_EQ(retry->second, "2");
  EXPECT_EQ(Post(quiet, "/players", kLookup).status, 200);
}

TEST_P(ProtocolTest, ServesUnderAnotherBasePathAndStopsCleanlyOnSigterm) {
  StartService({"--base-path", "/v2/"});
  EXPECT_EQ(m_client->Get("/v2/health").value_or(Reply{}).status, 200);
  EXPECT_EQ(m_client->Get("/api/health").value_or(Reply{}).status, 404);
  Reply lookup = Send(Sign(Device::Generate(), "POST", "/v2/players", kLookup));
  EXPECT_EQ(lookup.status, 200);

  auto exitCode = m_service->Stop();
  ASSERT_TRUE(exitCode) << exitCode.error().message();
  EXPECT_EQ(*exitCode, 0);
  std::string log = m_service->Log();
  EXPECT_NE(log.find("SIGTERM received"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  // The access log names the key by its first digits and never carries the signature.
  EXPECT_NE(log.find("POST \"/v2/players\" 200"), std::string::npos) << log;
  EXPECT_EQ(log.find("X-Signature"), std::string::npos);
}

TEST_P(ProtocolTest, RefusesToStartOnABadDatabaseAddress) {
  auto started = ServiceProcess::Start({"--database", "mysql://somewhere"}, std::chrono::seconds(10));
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message().find("invalid database address"), std::string::npos)
      << started.error().message();
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ProtocolTest, ::testing::Values(Backend::sqlite), BackendName);

}  // namespace
}  // namespace quelbo::testing
