// HTTP behaviour that does not depend on the storage backend: routing, limits, the rate
// limit, the base path and an orderly stop.
#include "protocol/records.hpp"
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
  EXPECT_EQ(Post(device, "/players", json::Encode(protocol::PlayersRequest{many})).body,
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
  EXPECT_NE(started.error().message().find("invalid database address"), std::string::npos) << started.error().message();
}

TEST_P(ProtocolTest, ServesHttpsWithTheGivenCertificate) {
  auto cert = m_dir / "cert.pem", key = m_dir / "key.pem";
  process::Command openssl;
  openssl.program = "openssl";
  openssl.arguments = {"req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:prime256v1",
                       "-nodes",
                       "-keyout",
                       key.string(),
                       "-out",
                       cert.string(),
                       "-days",
                       "1",
                       "-subj",
                       "/CN=127.0.0.1",
                       "-addext",
                       "subjectAltName=IP:127.0.0.1"};
  openssl.timeout = std::chrono::seconds(60);
  auto made = process::Run(openssl);
  ASSERT_TRUE(made && made->exitCode == 0) << (made ? made->standardError : made.error().message());
  StartService({"--tls-cert", cert.string(), "--tls-key", key.string()});

  httplib::SSLClient client("127.0.0.1", m_service->port());
  client.set_ca_cert_path(cert.string());
  client.enable_server_certificate_verification(true);
  auto health = client.Get("/api/health");
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->status, 200);
  auto request = Sign(Device::Generate(), "POST", "/api/players", kLookup);
  httplib::Headers headers(request.headers.begin(), request.headers.end());
  auto lookup = client.Post("/api/players", headers, request.body, "application/json");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->body, R"({"Zed":null})");

  // Its own data folder, so that no database in the user's folder takes part.
  auto halfConfigured = ServiceProcess::Start({"--data", (m_dir / "half").string(), "--tls-cert", cert.string()},
                                              std::chrono::seconds(10));
  ASSERT_FALSE(halfConfigured);
  EXPECT_NE(halfConfigured.error().message().find("--tls-cert and --tls-key go together"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ProtocolTest, ::testing::Values(Backend::sqlite), BackendName);

}  // namespace
}  // namespace quelbo::testing
