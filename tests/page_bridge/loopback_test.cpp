// The loopback bridge as a browser and other local clients reach it over real HTTP: who is
// refused (and that nothing was called for them), calls answered, events and answers in
// order, the page's files, the one session, and the window geometry the page reports.
#include "page_bridge/loopback.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "page_bridge/gate.hpp"
#include "page_bridge/page.hpp"
#include "support/event_stream.hpp"

namespace quelbo::page_bridge {
namespace {

using quelbo::testing::EventStream;

using namespace std::chrono_literals;

// The page has a real head so the served copy can show the bridge script placed before its close;
// the asset checks that other files come back byte for byte.
const embedded::File kPage[] = {
    {"index.html", "<html><head><title>t</title></head><body>page</body></html>"},
    {"assets/main.js", "console.log(1);"},
};

// Each test gets its own started bridge on a fresh port and token. The server's threads write the
// counters and the geometry while the test reads them, hence the atomics and the mutex.
class LoopbackBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::MethodTable methods;
    // Echo counts its calls so the refusal test can prove that no refused request reached a
    // method.
    methods["Echo"] = [this](const json::Value& arguments) -> Result<json::Value> {
      ++m_calls;
      return arguments;
    };
    // Emits three events, then answers: the answer must come after all three.
    methods["Count"] = [this](const json::Value&) -> Result<json::Value> {
      ++m_calls;
      // m_bridge is read when Count runs, not when the lambda is made, so it is already set by
      // then; each Emit is queued before the method returns its answer.
      for (int i = 1; i <= 3; ++i) m_bridge->Emit("tick", i);
      return "counted";
    };
    // Fail leaves m_calls alone: the failures test checks only the error text it answers with.
    methods["Fail"] = [](const json::Value&) -> Result<json::Value> { return Fail("no such match"); };
    // open refuses, so an "open" request is answered with "not in tests". onGeometry runs on a
    // server thread and writes m_geometry under m_mutex, the same lock the geometry test reads it
    // under.
    LoopbackHooks hooks{
        .open = [](std::string_view) -> Status { return Fail("not in tests"); },
        .onSessionStart = [this] { ++m_starts; },
        .onSessionEnd = [this] { ++m_ends; },
        .onGeometry =
            [this](const WindowGeometry& geometry) {
              std::lock_guard lock(m_mutex);
              m_geometry = geometry;
            },
    };
    m_bridge = std::make_unique<LoopbackBridge>(kPage, std::move(methods), std::move(hooks));
    ASSERT_TRUE(m_bridge->Start());
    std::string address = m_bridge->PageAddress();
    m_token = address.substr(address.find('#') + 1);
    // Matches the address the client connects to, so tests can build the page's own Origin and the
    // expected page address from it.
    m_host = "127.0.0.1:" + std::to_string(m_bridge->Port());
  }

  // Adds the token next to whatever headers the caller gave, so a case can change one header and
  // keep the token.
  httplib::Headers withToken(httplib::Headers headers = {}) const {
    headers.emplace(std::string(kTokenHeader), m_token);
    return headers;
  }

  // A fresh client per request; the returned Result is false when no connection was made, so
  // callers check it before reading the status.
  httplib::Result post(const std::string& path, const std::string& body, const httplib::Headers& headers) const {
    httplib::Client client("127.0.0.1", m_bridge->Port());
    return client.Post(path, headers, body, "application/json");
  }

  // Waits (bounded) for a counter the server's threads move.
  static bool eventually(const std::function<bool()>& condition) {
    // Up to 100 tries 50 ms apart (about 5 s), then one last check, so a condition met during the
    // final sleep still counts.
    for (int i = 0; i < 100 && !condition(); ++i) std::this_thread::sleep_for(50ms);
    return condition();
  }

  std::unique_ptr<LoopbackBridge> m_bridge;
  std::string m_token;
  std::string m_host;
  std::atomic<int> m_calls = 0;
  std::atomic<int> m_starts = 0;
  std::atomic<int> m_ends = 0;
  std::mutex m_mutex;
  std::optional<WindowGeometry> m_geometry;
};

TEST_F(LoopbackBridgeTest, AddressIsLoopbackWithAFreshTokenInTheFragment) {
  EXPECT_EQ(m_bridge->PageAddress(), "http://" + m_host + "/#" + m_token);
  EXPECT_EQ(m_token.size(), kTokenLength);
  // The token is kTokenLength lowercase hex digits; a second bridge must draw a different one.
  EXPECT_EQ(m_token.find_first_not_of("0123456789abcdef"), std::string::npos);
  LoopbackBridge other(kPage, {}, {});
  ASSERT_TRUE(other.Start());
  EXPECT_NE(other.PageAddress().substr(other.PageAddress().find('#')), "#" + m_token);
}

TEST_F(LoopbackBridgeTest, RefusedRequestsGet403AndCallNothing) {
  EventStream session(m_bridge->Port(), withToken());
  ASSERT_EQ(session.Status(), 200);
  const std::string id = session.SessionId();
  const std::string call = R"({"id":1,"method":"Echo","args":[1]})";
  // Same length as the real token, so this case is refused for its value alone; "token cut short"
  // covers a wrong length.
  std::string wrongToken(kTokenLength, '0');
  struct Case {
    std::string name;
    httplib::Headers headers;
  };
  const Case cases[] = {
      {"no token", {{"X-Quelbo-Session", id}}},
      {"wrong token", {{std::string(kTokenHeader), wrongToken}, {"X-Quelbo-Session", id}}},
      {"token cut short", {{std::string(kTokenHeader), m_token.substr(1)}, {"X-Quelbo-Session", id}}},
      {"wrong Host",
       withToken({{"Host", "quelbo.example:" + std::to_string(m_bridge->Port())}, {"X-Quelbo-Session", id}})},
      {"Host by name",
       withToken({{"Host", "localhost:" + std::to_string(m_bridge->Port())}, {"X-Quelbo-Session", id}})},
      {"cross-origin", withToken({{"Origin", "http://evil.example"}, {"X-Quelbo-Session", id}})},
      {"other loopback port", withToken({{"Origin", "http://127.0.0.1:1"}, {"X-Quelbo-Session", id}})},
      {"no session id", withToken()},
      {"another session's id", withToken({{"X-Quelbo-Session", "0123"}})},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    auto response = post("/bridge/request", call, refused.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 403);
    // No CORS header on a refusal, so a page from another origin cannot read even the refusal.
    EXPECT_FALSE(response->has_header("Access-Control-Allow-Origin"));
  }
  // The page's files need no token, but still the right Host and Origin.
  httplib::Client client("127.0.0.1", m_bridge->Port());
  EXPECT_EQ(client.Get("/", {{"Host", "quelbo.example"}})->status, 403);
  EXPECT_EQ(client.Get("/", {{"Origin", "http://evil.example"}})->status, 403);
  // Nothing reached a method: the one call the page makes is the only one answered.
  ASSERT_EQ(post("/bridge/request", R"({"id":2,"method":"Echo","args":["mine"]})",
                 withToken({{"Origin", "http://" + m_host}, {"X-Quelbo-Session", id}}))
                ->status,
            202);
  auto messages = session.Messages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (json::Value{{"id", 2}, {"ok", true}, {"value", {"mine"}}}));
  // One call counted: had any refused request run Echo, m_calls would be above 1.
  EXPECT_EQ(m_calls, 1);
}

TEST_F(LoopbackBridgeTest, OneSessionAtATime) {
  httplib::Client client("127.0.0.1", m_bridge->Port());
  EXPECT_EQ(client.Get("/bridge/events")->status, 403);  // no token opens no session
  EXPECT_EQ(m_starts, 0);
  {
    EventStream first(m_bridge->Port(), withToken());
    ASSERT_EQ(first.Status(), 200);
    EventStream second(m_bridge->Port(), withToken());
    // A second stream is refused while the first is open, and no second session start is reported.
    EXPECT_EQ(second.Status(), 403);
    EXPECT_EQ(m_starts, 1);
  }
  // The first page went away: its end is noticed at the next heartbeat, and a page may
  // open the session again.
  ASSERT_TRUE(eventually([&] { return m_ends == 1; }));
  EventStream again(m_bridge->Port(), withToken());
  EXPECT_EQ(again.Status(), 200);
  EXPECT_EQ(m_starts, 2);
}

TEST_F(LoopbackBridgeTest, AnswersQueueBehindTheEventsTheirMethodEmitted) {
  EventStream session(m_bridge->Port(), withToken());
  ASSERT_EQ(session.Status(), 200);
  auto headers = withToken({{"X-Quelbo-Session", session.SessionId()}});
  // Emitted before the request, so it must come first; Count's three ticks are queued before its
  // answer, which comes last.
  m_bridge->Emit("status", "before");
  ASSERT_EQ(post("/bridge/request", R"({"id":7,"method":"Count","args":[]})", headers)->status, 202);
  auto messages = session.Messages(5);
  const std::vector<json::Value> want = {
      {{"event", "status"}, {"payload", "before"}},
      {{"event", "tick"}, {"payload", 1}},
      {{"event", "tick"}, {"payload", 2}},
      {{"event", "tick"}, {"payload", 3}},
      {{"id", 7}, {"ok", true}, {"value", "counted"}},
  };
  EXPECT_EQ(messages, want);
}

TEST_F(LoopbackBridgeTest, FailuresAndBadRequestsAreAnsweredOnTheStream) {
  EventStream session(m_bridge->Port(), withToken());
  ASSERT_EQ(session.Status(), 200);
  auto headers = withToken({{"X-Quelbo-Session", session.SessionId()}});
  // Even the malformed bodies get 202: errors go to the stream. "not json" yields no id to answer
  // to, so only four answers arrive, while "Nope", Echo without args and the refused open each get
  // one.
  for (const char* body : {R"({"id":1,"method":"Fail","args":[]})", R"({"id":2,"method":"Nope","args":[]})",
                           R"({"id":3,"method":"Echo"})", R"({"id":4,"open":"https://example.org"})", "not json"}) {
    ASSERT_EQ(post("/bridge/request", body, headers)->status, 202);
  }
  // Each call runs on a thread of its own: their answers come in any order.
  auto messages = session.Messages(4);
  const std::vector<json::Value> want = {
      {{"id", 1}, {"ok", false}, {"error", "no such match"}},
      {{"id", 2}, {"ok", false}, {"error", "unknown method: Nope"}},
      {{"id", 3}, {"ok", false}, {"error", "malformed page request: expected the arguments as a list"}},
      {{"id", 4}, {"ok", false}, {"error", "not in tests"}},
  };
  EXPECT_THAT(messages, ::testing::UnorderedElementsAreArray(want));
}

TEST_F(LoopbackBridgeTest, EventsWithoutASessionAreDropped) {
  // An event with no session is dropped rather than held: only the one emitted after the stream
  // opened arrives.
  m_bridge->Emit("status", "nobody listens");
  EventStream session(m_bridge->Port(), withToken());
  ASSERT_EQ(session.Status(), 200);
  m_bridge->Emit("status", "heard");
  auto messages = session.Messages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["payload"], "heard");
}

TEST_F(LoopbackBridgeTest, ServesThePageWithItsPolicyAndTheBridgeFirst) {
  httplib::Client client("127.0.0.1", m_bridge->Port());
  // The page needs no token; Host and Origin are absent here, which passes.
  auto index = client.Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->get_header_value("Content-Type"), "text/html");
  EXPECT_EQ(index->get_header_value("Content-Security-Policy"), std::string(page::ContentSecurityPolicy()));
  EXPECT_EQ(index->get_header_value("X-Content-Type-Options"), "nosniff");
  // The bridge script goes in right before </head>, followed by a newline, so it loads ahead of
  // the page's own scripts.
  EXPECT_EQ(index->body, "<html><head><title>t</title><script src=\"/quelbo-bridge.js\"></script>\n</head>"
                         "<body>page</body></html>");
  auto bridge = client.Get("/quelbo-bridge.js");
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->get_header_value("Content-Type"), "text/javascript");
  // The method names appear sorted, whatever order they were added in.
  EXPECT_NE(bridge->body.find(R"(const methodNames = ["Count","Echo","Fail"];)"), std::string::npos);
  EXPECT_EQ(client.Get("/assets/main.js")->body, "console.log(1);");
  for (const char* missing : {"/assets/other.js", "/assets/../index.html", "/bridge/unknown"}) {
    SCOPED_TRACE(missing);
    // ".." is not resolved back to index.html, and an unknown /bridge/ path is 404 even with a
    // token.
    EXPECT_EQ(client.Get(missing, withToken())->status, 404);
  }
}

TEST_F(LoopbackBridgeTest, TheSessionReportsTheWindowGeometry) {
  EventStream session(m_bridge->Port(), withToken());
  ASSERT_EQ(session.Status(), 200);
  auto headers = withToken({{"X-Quelbo-Session", session.SessionId()}});
  // Missing "y" and "maximised" gives 400; a full body without the session id gives 403; a
  // negative y is accepted.
  EXPECT_EQ(post("/bridge/geometry", R"({"width":1200,"height":800,"x":40})", headers)->status, 400);
  EXPECT_EQ(
      post("/bridge/geometry", R"({"width":1200,"height":800,"x":40,"y":-8,"maximised":false})", withToken())->status,
      403);
  ASSERT_EQ(post("/bridge/geometry", R"({"width":1200,"height":800,"x":40,"y":-8,"maximised":true})", headers)->status,
            204);
  // Read right after the 204, so this relies on the hook having run before the answer was sent.
  std::lock_guard lock(m_mutex);
  ASSERT_TRUE(m_geometry);
  EXPECT_EQ(m_geometry->size, (app::Size{1200, 800}));
  EXPECT_EQ(m_geometry->position, (app::Position{40, -8}));
  EXPECT_TRUE(m_geometry->maximised);
}

TEST_F(LoopbackBridgeTest, StoppingEndsTheSessionAndWaitsForRunningCalls) {
  EventStream session(m_bridge->Port(), withToken());
  ASSERT_EQ(session.Status(), 200);
  ASSERT_EQ(post("/bridge/request", R"({"id":1,"method":"Count","args":[]})",
                 withToken({{"X-Quelbo-Session", session.SessionId()}}))
                ->status,
            202);
  // Stop returns only after the running Count call has finished, so its call is counted.
  m_bridge->Stop();
  EXPECT_EQ(m_calls, 1);
  session.Close();  // ends at once: the stream was closed from the bridge's side
  httplib::Client client("127.0.0.1", m_bridge->Port());
  // The server is gone after Stop, so no connection is made.
  EXPECT_FALSE(client.Get("/"));
}

}  // namespace
}  // namespace quelbo::page_bridge
