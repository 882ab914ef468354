// The page bridge's message parser and the scripts it answers with. Input: a message
// from the page. Besides crashes it checks that every script handed to the page calls
// the receiver once with one JSON value: the page's text can never end the call early.
#include <cstdlib>
#include <string_view>

#include "page_bridge/messages.hpp"

namespace {

using namespace quelbo;

void require(bool holds) {
  if (!holds) std::abort();
}

// receiver(VALUE); where VALUE parses as JSON.
void checkScript(const std::string& script) {
  constexpr std::string_view kCall = "window.__quelboReceive(";
  require(script.starts_with(kCall) && script.ends_with(");"));
  std::string_view value(script);
  value = value.substr(kCall.size(), value.size() - kCall.size() - 2);
  require(json::Parse(value).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto request = page_bridge::messages::ParseRequest(input);
  if (request) {
    require(request->kind == page_bridge::messages::Request::Kind::open || request->arguments.is_array());
    checkScript(page_bridge::messages::ReplyScript(request->id, json::Value(request->arguments)));
    checkScript(page_bridge::messages::EventScript(request->method, request->arguments));
  } else {
    uint64_t id = request.error().failedId.value_or(0);
    checkScript(page_bridge::messages::ReplyScript(id, std::unexpected(request.error().error)));
  }
  // Text that never passed the parser: an error message quoting what a user typed.
  checkScript(page_bridge::messages::ReplyScript(1, Fail(std::string(input))));
  return 0;
}
