/*
 * Parses the page's JSON requests into Request values and builds the JSON messages sent back,
 * either as data or wrapped in a call to window.__quelboReceive. A parse failure carries the
 * request id whenever the id was readable, so the caller can reject that one promise.
 */
#include "page_bridge/messages.hpp"

#include <optional>

namespace quelbo::page_bridge::messages {
namespace {

// The receiver that bridge.js defines on the page's global object.
constexpr std::string_view kReceiver = "window.__quelboReceive";
// Where bridge.js expects the method names, a valid empty list until filled in.
constexpr std::string_view kMethodsPlaceholder = "/*@methods*/[]";

std::unexpected<ParseFailure> malformed(std::string_view why, std::optional<uint64_t> id = std::nullopt) {
  return std::unexpected(ParseFailure{Error("malformed page request: " + std::string(why)), id});
}

std::string receiveScript(const json::Value& message) {
  return std::string(kReceiver) + "(" + json::Dump(message) + ");";
}

}  // namespace

std::expected<Request, ParseFailure> ParseRequest(std::string_view text) {
  auto parsed = json::Parse(text);
  if (!parsed) return malformed(parsed.error().message());
  const json::Value& message = *parsed;
  if (!message.is_object()) return malformed("expected an object");
  auto id = message.find("id");
  // A missing, negative or fractional id fails without failedId, since no promise could be
  // matched. Every later failure carries the id.
  if (id == message.end() || !id->is_number_unsigned()) return malformed("expected a whole number \"id\"");

  Request request;
  request.id = id->get<uint64_t>();
  // A message with "open" is an address request even if it also names a method, and its other
  // fields are ignored.
  if (auto open = message.find("open"); open != message.end()) {
    if (!open->is_string()) return malformed("expected a text \"open\"", request.id);
    request.kind = Request::Kind::open;
    request.address = open->get<std::string>();
    return request;
  }
  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return malformed("expected a text \"method\"", request.id);
  auto arguments = message.find("args");
  if (arguments == message.end() || !arguments->is_array()) {
    return malformed("expected the arguments as a list", request.id);
  }
  request.method = method->get<std::string>();
  request.arguments = *arguments;
  return request;
}

json::Value ReplyMessage(uint64_t id, const Result<json::Value>& result) {
  // Exactly one of "value" or "error" follows "ok". A successful null result is still sent as
  // "value": null.
  json::Value message = {{"id", id}, {"ok", result.has_value()}};
  if (result) {
    message["value"] = *result;
  } else {
    message["error"] = result.error().message();
  }
  return message;
}

json::Value EventMessage(std::string_view event, const json::Value& payload) {
  return json::Value{{"event", event}, {"payload", payload}};
}

std::string ReplyScript(uint64_t id, const Result<json::Value>& result) {
  return receiveScript(ReplyMessage(id, result));
}

std::string EventScript(std::string_view event, const json::Value& payload) {
  return receiveScript(EventMessage(event, payload));
}

std::string PageScript(std::string_view bridgeSource, const app::MethodTable& methods) {
  json::Value names = json::Value::array();
  // Names go in the table's iteration order, so with methods "a" and "b" the placeholder becomes
  // ["a","b"]. A source without the placeholder comes back unchanged.
  for (const auto& [name, method] : methods) names.push_back(name);
  std::string script(bridgeSource);
  if (auto at = script.find(kMethodsPlaceholder); at != std::string::npos) {
    script.replace(at, kMethodsPlaceholder.size(), json::Dump(names));
  }
  return script;
}

}  // namespace quelbo::page_bridge::messages
