// HTTP behaviour that does not depend on the storage backend: routing, limits, the rate
// limit, the base path and an orderly stop.
#include <thread>

#include "protocol/records.hpp"
#include "service/certificate.hpp"
#include "service/raw_connection.hpp"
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
  EXPECT_NE(log.find("\"POST\" \"/v2/players\" 200"), std::string::npos) << log;
  EXPECT_EQ(log.find("X-Signature"), std::string::npos);
}

TEST_P(ProtocolTest, RefusesToStartOnABadDatabaseAddress) {
  auto started = ServiceProcess::Start({"--database", "mysql://somewhere"}, std::chrono::seconds(10));
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message().find("invalid database address"), std::string::npos) << started.error().message();
}

TEST_P(ProtocolTest, ServesHttpsWithTheGivenCertificate) {
  auto made = MakeCertificate(m_dir.path());
  ASSERT_TRUE(made) << made.error().message();
  std::string cert = made->certificate.string(), key = made->key.string();
  StartService({"--tls-cert", cert, "--tls-key", key});

  httplib::SSLClient client("127.0.0.1", m_service->port());
  client.set_ca_cert_path(cert);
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
  auto halfConfigured =
      ServiceProcess::Start({"--data", (m_dir / "half").string(), "--tls-cert", cert}, std::chrono::seconds(10));
  ASSERT_FALSE(halfConfigured);
  EXPECT_NE(halfConfigured.error().message().find("--tls-cert and --tls-key go together"), std::string::npos);
}

// Bodies are taken only as plain bytes of a stated length, and the answer to any other
// comes before the body is read (none is sent here), on a connection then closed. A
// compressed body could decode to gigabytes; a chunked or unterminated one has no
// length; a GET's body would be read as the next request.
TEST_P(ProtocolTest, RefusesBodiesItCannotBoundBeforeReadingThem) {
  struct Case {
    std::string name;
    std::string head;
    int status;
    std::string message;
  };
  std::vector<Case> cases = {
      {"brotli", "POST /api/health HTTP/1.1\r\nContent-Encoding: br\r\nContent-Length: 250\r\n", 415,
       "Content-Encoding is not accepted: send the body uncompressed"},
      {"gzip", "POST /api/players HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 358\r\n", 415,
       "Content-Encoding is not accepted: send the body uncompressed"},
      {"chunked", "POST /api/players HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 411,
       "Transfer-Encoding is not accepted: send the body with Content-Length"},
      {"no length", "POST /api/players HTTP/1.1\r\n", 411, "Content-Length required"},
      {"two lengths", "POST /api/players HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 50\r\n", 400,
       "more than one Content-Length header"},
      {"signed length", "POST /api/players HTTP/1.1\r\nContent-Length: +5\r\n", 400, "malformed Content-Length header"},
      {"too long", "POST /api/players HTTP/1.1\r\nContent-Length: 20971520\r\n", 413,
       "request body too large (at most 64 KiB)"},
      {"GET with a body", "GET /api/health HTTP/1.1\r\nContent-Length: 40\r\n", 400, "a GET request has no body"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto answer = RawExchange(m_service->port(), test.head + "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(StatusOf(answer.bytes), test.status) << answer.bytes;
    EXPECT_TRUE(answer.bytes.ends_with("\r\n\r\n" + test.message)) << answer.bytes;
    EXPECT_NE(answer.bytes.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(answer.closed);
  }
  // A request hidden in a GET's body is never answered.
  auto smuggled = RawExchange(m_service->port(), "GET /api/health HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n"
                                                 "GET /api/update HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(StatusOf(smuggled.bytes), 400);
  EXPECT_EQ(smuggled.bytes.find("HTTP/1.1", 1), std::string::npos) << smuggled.bytes;
  // An identity encoding is no encoding.
  auto plain = RawExchange(m_service->port(), "POST /api/health HTTP/1.1\r\nHost: x\r\nContent-Encoding: identity\r\n"
                                              "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_EQ(StatusOf(plain.bytes), 405) << plain.bytes;
}

// Answers made for malformed requests close the connection, and the access log shows the
// method quoted, so the bytes a client sends never reach the terminal as they are.
TEST_P(ProtocolTest, LogsWhatAClientSentQuotedAndClosesAfterAMalformedRequest) {
  auto answer = RawExchange(m_service->port(), "\x1b[2J\x1b[31mGET /api/health HTTP/1.1\r\n\r\n\r\n\r\n");
  EXPECT_EQ(StatusOf(answer.bytes), 400);
  EXPECT_TRUE(answer.closed);
  EXPECT_EQ(answer.bytes.find("HTTP/1.1", 1), std::string::npos) << "one answer only: " << answer.bytes;
  ASSERT_TRUE(m_service->Stop());
  std::string log = m_service->Log();
  EXPECT_NE(log.find(R"("\x1b[2J\x1b[31mGET" "" 400)"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

// Workers serve one connection at a time. A request must arrive whole within 10 s of its
// first byte, so clients that send a byte now and then cannot hold the workers; when
// every worker is busy and as many connections wait, the next is told 503 at once; and
// a stop does not wait for clients that are still sending.
TEST_P(ProtocolTest, SlowClientsCannotHoldTheWorkersOrTheStop) {
  StartService({"--threads", "2"});
  std::atomic<int> cutOff = 0;
  auto dripping = [&] {
    RawConnection slow(m_service->port());
    std::string head = "POST /api/players HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n";
    head += std::string(200, 'X');
    for (char byte : head) {  // 200 s at this pace, if nothing cuts it short
      if (!slow.Send(std::string_view(&byte, 1)) || slow.Read(std::chrono::milliseconds(1000)).closed) {
        ++cutOff;
        return;
      }
    }
  };
  std::vector<std::jthread> slowClients;
  for (int i = 0; i < 2; ++i) slowClients.emplace_back(dripping);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  RawConnection waiting1(m_service->port()), waiting2(m_service->port());  // fill the queue
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto busy = RawExchange(m_service->port(), "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(StatusOf(busy.bytes), 503) << busy.bytes;
  EXPECT_TRUE(busy.bytes.ends_with("service unavailable, try again later"));
  EXPECT_TRUE(busy.closed);
  waiting1.Send("GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  waiting2.Send("GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");

  // The queued requests are answered once the drip-fed ones run out of time.
  EXPECT_EQ(StatusOf(waiting1.Read(std::chrono::seconds(25)).bytes), 200);
  EXPECT_EQ(StatusOf(waiting2.Read(std::chrono::seconds(25)).bytes), 200);
  slowClients.clear();
  EXPECT_EQ(cutOff.load(), 2);

  // A stop with clients still sending ends at once.
  for (int i = 0; i < 2; ++i) slowClients.emplace_back(dripping);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto stopped = m_service->Stop(std::chrono::seconds(3));
  ASSERT_TRUE(stopped) << stopped.error().message();
  EXPECT_EQ(*stopped, 0);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ProtocolTest, ::testing::Values(Backend::sqlite), BackendName);

}  // namespace
}  // namespace quelbo::testing
