// WinHTTP under Wine: certificate checks, time-outs and failures before a request goes
// out. Runs under run-with-services, which names a TLS server whose certificate nobody
// trusts in QUELBO_TEST_UNTRUSTED_URL and a trusted one in QUELBO_TEST_SERVICE_URL.
#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/loopback_listener.hpp"

namespace quelbo::platform::http {
namespace {

using namespace std::chrono_literals;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(Http, TrustedServiceAnswers) {
  ASSERT_FALSE(environment("QUELBO_TEST_SERVICE_URL").empty()) << "run under run-with-services";
  auto answer = Fetch({.address = environment("QUELBO_TEST_SERVICE_URL") + "/no-such-route"});
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->status, 404);
}

TEST(Http, UntrustedCertificateIsRefused) {
  ASSERT_FALSE(environment("QUELBO_TEST_UNTRUSTED_URL").empty()) << "run under run-with-services";
  std::string address = environment("QUELBO_TEST_UNTRUSTED_URL") + "/no-such-route";
  auto answer = Fetch({.address = address});
  ASSERT_FALSE(answer) << "status " << answer->status;
  EXPECT_TRUE(answer.error().message().starts_with("GET \"" + address + "\": ")) << answer.error().message();
  EXPECT_FALSE(answer.error().is(ErrorKind::timeout));
}

TEST(Http, SilentServerTimesOut) {
  testing::LoopbackListener server;  // takes connections and never answers
  auto started = std::chrono::steady_clock::now();
  auto answer = Fetch({.address = "http://localhost:" + std::to_string(server.port()) + "/",
                       .limits = {.connectTimeout = 2s, .totalTimeout = 1500ms}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().is(ErrorKind::timeout)) << answer.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

  // The stall limit alone bounds a request too.
  auto stalled = Fetch({.address = "http://localhost:" + std::to_string(server.port()) + "/",
                        .limits = {.connectTimeout = 2s, .stallTimeout = 1s}});
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().is(ErrorKind::timeout)) << stalled.error().message();
}

TEST(Http, RequestsThatCannotBeSentFailBeforeConnecting) {
  auto method = Fetch({.method = "get", .address = "http://localhost/"});
  ASSERT_FALSE(method);
  EXPECT_EQ(method.error().message(), "invalid method \"get\"");

  auto address = Fetch({.address = "ftp://localhost/file"});
  ASSERT_FALSE(address);
  EXPECT_TRUE(address.error().message().starts_with("parse \"ftp://localhost/file\": ")) << address.error().message();

  int port = 0;
  {
    testing::LoopbackListener closed;  // a port that was just free: nothing listens there any more
    port = closed.port();
  }
  auto refused = Fetch({.address = "http://localhost:" + std::to_string(port) + "/"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(ErrorKind::unavailable)) << refused.error().message();
}

}  // namespace
}  // namespace quelbo::platform::http
