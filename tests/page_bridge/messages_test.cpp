/*
 * Checks the message layer between the page and the program. ParseRequest turns the page's JSON
 * into a method call or an "open" request; when the text is bad, it still returns the id it
 * managed to read, so the error can go to the right caller. ReplyScript and EventScript wrap
 * answers and events as a call to window.__quelboReceive. PageScript fills the bound method names
 * into the bridge script.
 */
#include "page_bridge/messages.hpp"

#include <gtest/gtest.h>

namespace quelbo::page_bridge::messages {
namespace {

TEST(ParseRequest, ReadsCallsAndOpens) {
  auto call = ParseRequest(R"({"id":7,"method":"GetPlayer","args":["NICK",2]})");
  ASSERT_TRUE(call) << call.error().error.message();
  EXPECT_EQ(call->kind, Request::Kind::call);
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->method, "GetPlayer");
  EXPECT_EQ(call->arguments, json::Parse(R"(["NICK",2])").value());

  auto open = ParseRequest(R"({"id":8,"open":"https://example.org"})");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->kind, Request::Kind::open);
  EXPECT_EQ(open->address, "https://example.org");
}

TEST(ParseRequest, RejectsMalformedRequests) {
  struct Case {
    std::string text;
    std::string error;
    std::optional<uint64_t> failedId;
  };
  // failedId is empty only when no usable id was read (not JSON, not an object, id missing or
  // negative); otherwise the error can still be addressed to that id.
  const Case cases[] = {
      {"not json", "", std::nullopt},
      {"[1,2]", "malformed page request: expected an object", std::nullopt},
      {R"({"method":"A","args":[]})", "malformed page request: expected a whole number \"id\"", std::nullopt},
      {R"({"id":-1,"method":"A","args":[]})", "malformed page request: expected a whole number \"id\"", std::nullopt},
      {R"({"id":3,"args":[]})", "malformed page request: expected a text \"method\"", 3},
      {R"({"id":4,"method":"A","args":{"0":1}})", "malformed page request: expected the arguments as a list", 4},
      {R"({"id":5,"method":"A"})", "malformed page request: expected the arguments as a list", 5},
      {R"({"id":6,"open":42})", "malformed page request: expected a text \"open\"", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = ParseRequest(c.text);
    ASSERT_FALSE(request);
    // An empty expected text marks the parser's own error, whose wording is left open: only the
    // common prefix is checked.
    if (!c.error.empty()) {
      EXPECT_EQ(request.error().error.message(), c.error);
    }
    EXPECT_TRUE(request.error().error.message().starts_with("malformed page request: "));
    EXPECT_EQ(request.error().failedId, c.failedId);
  }
}

TEST(Scripts, CarryAnswersAndEventsAsJson) {
  EXPECT_EQ(ReplyScript(3, json::Value{{"a", 1}}), R"(window.__quelboReceive({"id":3,"ok":true,"value":{"a":1}});)");
  // A wrapped error is answered as one text, outer and inner messages joined by ": ".
  EXPECT_EQ(ReplyScript(4, Fail(Error::Wrap("failed to save", Error("disk full")))),
            R"(window.__quelboReceive({"id":4,"ok":false,"error":"failed to save: disk full"});)");
  // Texts from outside stay inside their JSON string, whatever they hold.
  EXPECT_EQ(EventScript("status", "\");alert(1);//</script>"),
            R"(window.__quelboReceive({"event":"status","payload":"\");alert(1);//</script>"});)");
  EXPECT_EQ(EventScript("match_reset", nullptr), R"(window.__quelboReceive({"event":"match_reset","payload":null});)");
}

TEST(Scripts, PageScriptListsTheBoundMethods) {
  app::MethodTable methods;
  methods["SaveParty"] = [](const json::Value&) -> Result<json::Value> { return nullptr; };
  methods["GetConfig"] = [](const json::Value&) -> Result<json::Value> { return nullptr; };
  EXPECT_EQ(PageScript("const names = /*@methods*/[];", methods), R"(const names = ["GetConfig","SaveParty"];)");
}

}  // namespace
}  // namespace quelbo::page_bridge::messages
