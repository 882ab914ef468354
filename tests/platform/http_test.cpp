// The HTTP facility against a scripted loopback responder: what goes on the wire, which
// bodies are read, and the size limit.
#include "platform/http.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/responder.hpp"

namespace quelbo::platform::http {
namespace {

using testing::HttpResponse;
using testing::Responder;

// Each case gets a fresh responder, so Requests() holds only the request this Fetch sent; an empty
// body is tried with both GET and POST.
TEST(Http, SendsMethodBodyAndHeadersAsGiven) {
  struct Case {
    std::string method;
    std::string body;
  };
  const Case cases[] = {{"GET", ""}, {"POST", R"({"a":1})"}, {"POST", ""}, {"PUT", "x"}, {"DELETE", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    Responder responder({HttpResponse(200, "ok")});
    auto answer = Fetch({.method = c.method,
                         .address = responder.BaseAddress() + "/path?q=1",
                         .headers = {"X-First: 1", "X-Second: two"},
                         .body = c.body});
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "ok");
    auto requests = responder.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const testing::HttpRequest& request = requests[0];
    EXPECT_EQ(request.method, c.method);
    // The responder's base address already carries the path /api, so "/path?q=1" appended to it
    // arrives as "/api/path?q=1" with the query unchanged.
    EXPECT_EQ(request.target, "/api/path?q=1");
    EXPECT_EQ(request.body, c.body);
    // Content-Length is sent only with a non-empty body: POST with "" sends none, PUT with "x"
    // sends one.
    EXPECT_EQ(request.HasHeader("Content-Length"), !c.body.empty());
    // QUELBO_VERSION is a string-literal macro pasted onto "quelbo/", so the expected agent is
    // built at compile time.
    EXPECT_EQ(request.Header("User-Agent"), "quelbo/" QUELBO_VERSION);
    // Only headers starting with "X-" are gathered, which leaves out the ones Fetch adds itself;
    // the check then proves the given headers arrive exactly and in the given order.
    std::vector<std::string> ours;
    for (const auto& [name, value] : request.headers) {
      if (name.starts_with("X-")) ours.push_back(name + ": " + value);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"X-First: 1", "X-Second: two"}));
  }
}

// One responder serves every case, and the final check that it saw no request shows that each
// rejection happens before any connection.
TEST(Http, RequestsThatCannotBeSentFailBeforeConnecting) {
  Responder responder({HttpResponse(200, "")});
  struct Case {
    Request request;
    std::string error;
  };
  // The cases are a lowercase method, a method carrying CR LF to slip in a header, and an address
  // with no scheme or host. Only a prefix of each message is fixed, because the rest may add
  // detail.
  const Case cases[] = {
      {{.method = "get", .address = responder.BaseAddress()}, R"(invalid method "get")"},
      {{.method = "GET\r\nX-Injected: 1", .address = responder.BaseAddress()}, "invalid method "},
      {{.address = "/no/host"}, R"(parse "/no/host": )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto answer = Fetch(c.request);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message().starts_with(c.error)) << answer.error().message();
  }
  EXPECT_TRUE(responder.Requests().empty());
}

// A non-2xx status is still an answer that is read, not an error. The limit is inclusive: 5 bytes
// pass a limit of 5, and 6 bytes fail.
TEST(Http, FetchReadsEveryAnswerWithinTheSizeLimit) {
  struct Case {
    int status;
    std::string body;
    size_t maxBodyBytes;
    bool tooLarge;
  };
  const Case cases[] = {
      {500, "broken", kDefaultMaxBodyBytes, false},
      {404, "12345", 5, false},
      {200, "123456", 5, true},
      // Without a limit of its own a request still reads no more than the default.
      {200, std::string(kDefaultMaxBodyBytes + 1, 'x'), kDefaultMaxBodyBytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 10));
    Responder responder({HttpResponse(c.status, c.body)});
    const std::string address = responder.BaseAddress() + "/x";
    Request request{.address = address};
    // The limit is set only when it differs from the default, so the last case leaves the
    // Request's own limit untouched and still fails at the default plus one byte.
    if (c.maxBodyBytes != kDefaultMaxBodyBytes) request.limits.maxBodyBytes = c.maxBodyBytes;
    auto answer = Fetch(request);
    if (c.tooLarge) {
      ASSERT_FALSE(answer);
      // The message names the method, which is GET when the request sets none, then the quoted
      // address and the limit that applied.
      EXPECT_EQ(answer.error().message(),
                fmt::format("GET \"{}\": answer is larger than {} bytes", address, c.maxBodyBytes));
      continue;
    }
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.body);
  }
}

// Stream returns the status as its value. A 404 is a successful call whose body never reaches the
// sink, and an empty 200 body gives the sink nothing.
TEST(Http, StreamPassesOnlyTheBodyOfA200) {
  struct Case {
    std::string response;
    long status;
    std::string received;
  };
  const Case cases[] = {
      {HttpResponse(200, "release bytes"), 200, "release bytes"},
      {HttpResponse(404, "not here"), 404, ""},
      {HttpResponse(200, ""), 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    Responder responder({c.response});
    std::string received;
    // The sink may be called with several chunks, so they are appended and compared as a whole.
    auto status = Stream({.address = responder.BaseAddress()}, [&](std::string_view chunk) -> Status {
      received.append(chunk);
      return {};
    });
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(received, c.received);
  }
}

// The Status the sink returns ends the stream and comes back with its message and kind intact, not
// wrapped in an HTTP error.
TEST(Http, SinkErrorComesBackUnchanged) {
  Responder responder({HttpResponse(200, "bytes")});
  auto status = Stream({.address = responder.BaseAddress()},
                       [](std::string_view) -> Status { return Fail("disk full", ErrorKind::unavailable); });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "disk full");
  EXPECT_EQ(status.error().kind(), ErrorKind::unavailable);
}

// A redirect carries the request's headers and body on to wherever it points, so it is
// followed only as far as the request allows; the answer of one not followed is an error,
// never passed off as the reply.
TEST(Http, RedirectsAreFollowedOnlyAsTheRequestAllows) {
  // Each policy is tried against two targets: an http one served by the second responder, and an
  // https one.
  struct Case {
    std::string name;
    Redirects redirects;
    bool toHttps;       // the redirect points to https (where nobody listens) instead of the second responder
    std::string error;  // empty: the second responder's answer comes back
  };
  const Case cases[] = {
      {"refused", Redirects::refuse, false, "which this request does not follow"},
      {"refused to https", Redirects::refuse, true, "which this request does not follow"},
      {"https only, to http", Redirects::httpsOnly, false, "which is not https"},
      {"https only, to https", Redirects::httpsOnly, true, "Failed to connect"},
      {"followed", Redirects::follow, false, ""},
  };
  // Every redirect status code is tried against every policy.
  for (int status : {301, 302, 303, 307, 308}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} {}", status, c.name));
      Responder elsewhere({HttpResponse(200, "elsewhere")});
      // Nothing listens on loopback port 1. For httpsOnly, the connect failure therefore shows
      // that the redirect was followed rather than refused.
      std::string target = c.toHttps ? "https://127.0.0.1:1/api/next" : elsewhere.BaseAddress() + "/next";
      // The third argument adds raw header text, so it must end in CR LF.
      Responder first({HttpResponse(status, "moved", "Location: " + target + "\r\n")});
      const std::string address = first.BaseAddress() + "/signed";
      auto answer = Fetch({.method = "POST",
                           .address = address,
                           .headers = {"X-Signature: abc"},
                           .body = "secret",
                           .redirects = c.redirects});
      if (c.error.empty()) {
        ASSERT_TRUE(answer) << answer.error().message();
        EXPECT_EQ(answer->body, "elsewhere");
        EXPECT_EQ(elsewhere.Requests().size(), 1u);
        continue;
      }
      ASSERT_FALSE(answer);
      EXPECT_NE(answer.error().message().find(c.error), std::string::npos) << answer.error().message();
      // Policy refusals, whose expected text starts with "which", are checked in full: the method,
      // the original address, the quoted target, then the reason.
      if (c.error.starts_with("which")) {
        EXPECT_EQ(answer.error().message(),
                  fmt::format("POST \"{}\": redirected to \"{}\", {}", address, target, c.error));
      }
      // In every failing case the second responder must never be reached, so neither the
      // X-Signature header nor the body went on to it.
      EXPECT_TRUE(elsewhere.Requests().empty());
    }
  }
}

}  // namespace
}  // namespace quelbo::platform::http
