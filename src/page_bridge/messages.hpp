// The messages that cross between the page's script (bridge.js) and the native side.
// Page to native: a JSON text {"id": n, "method": name, "args": [...]} for a call, or
// {"id": n, "open": address} for an address to open. Native to page: one JSON message
// for the page's receiver: {"id", "ok", "value"|"error"} answers a request, {"event",
// "payload"} is an event; the web view hands it over as a script that calls the receiver,
// the loopback bridge as one server-sent event. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell.hpp"
#include "common/error.hpp"
#include "common/json.hpp"

namespace quelbo::page_bridge::messages {

struct Request {
  enum class Kind { call, open };
  Kind kind = Kind::call;
  uint64_t id = 0;
  std::string method;     // call: the method's name
  json::Value arguments;  // call: always an array
  std::string address;    // open: the address to open
};

// Reads one request from the page. Errors read "malformed page request: ..."; a request
// whose id could be read but whose rest is wrong still fails, with `failedId` set so the
// page's promise can be rejected.
struct ParseFailure {
  Error error;
  std::optional<uint64_t> failedId;
};
std::expected<Request, ParseFailure> ParseRequest(std::string_view text);

// The message that settles the page's promise of request `id`: resolved with the value,
// or rejected with the error's text.
json::Value ReplyMessage(uint64_t id, const Result<json::Value>& result);

// The message that delivers an event and its one payload to the page's listeners.
json::Value EventMessage(std::string_view event, const json::Value& payload);

// The same messages as scripts that hand them to the page's receiver.
std::string ReplyScript(uint64_t id, const Result<json::Value>& result);
std::string EventScript(std::string_view event, const json::Value& payload);

// The page's side of the bridge (bridge.js) with the method names filled in: it defines
// one global function per method.
std::string PageScript(std::string_view bridgeSource, const app::MethodTable& methods);

}  // namespace quelbo::page_bridge::messages
