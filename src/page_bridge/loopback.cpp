/*
 * Serves the embedded page and the bridge's endpoints from one httplib server on 127.0.0.1. Every
 * request first passes admit, which applies the Gate before routing, and bridge POSTs also need
 * the open session's id. Parsed calls run on CallRunner threads. Their answers and emitted events
 * go into the Session, whose event stream drains them in order. Start binds, builds the Gate for
 * the chosen port and sets routes before listening, and Stop shuts the session, the server and
 * then the calls.
 */
#include "page_bridge/loopback.hpp"

#include <httplib.h>

#include <chrono>
#include <thread>

#include "page_bridge/calls.hpp"
#include "page_bridge/gate.hpp"
#include "page_bridge/messages.hpp"
#include "page_bridge/page.hpp"
#include "page_bridge/session.hpp"
#include "platform/log.hpp"

namespace quelbo::page_bridge {
namespace {

using namespace std::chrono_literals;

// Sent back when the event stream opens and required on every later POST, which ties each request
// to the session that receives its answer.
constexpr std::string_view kSessionHeader = "X-Quelbo-Session";
// Where the served index.html loads the page's side of the bridge from.
constexpr std::string_view kBridgeScriptPath = "/quelbo-bridge.js";
// How long the event stream waits for a message before it sends a comment instead: a
// write to a stream the page has closed fails, which is how its end is noticed.
constexpr auto kHeartbeat = 1s;

// An absent header gives nothing rather than an empty view, so the Gate can tell a missing Origin
// from a wrong one.
std::optional<std::string_view> header(const httplib::Request& request, std::string_view name) {
  auto found = request.headers.find(std::string(name));
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

void refuse(httplib::Response& response, const Error& why) {
  response.status = 403;
  response.set_content(why.message() + "\n", "text/plain");
}

// index.html loads the bridge before the page's own scripts: a classic script at the end
// of <head> runs before the page's module scripts, which wait for the document.
std::string withBridgeScript(std::string_view html) {
  // For example "<head><title>x</title></head>" becomes "<head><title>x</title><script
  // src="/quelbo-bridge.js"></script>" plus a line break before "</head>". Without a "</head>" the
  // tag goes at the very start.
  std::string tag = "<script src=\"" + std::string(kBridgeScriptPath) + "\"></script>\n";
  std::string page(html);
  size_t at = page.find("</head>");
  page.insert(at == std::string::npos ? 0 : at, tag);
  return page;
}

// Accepts only an object with integer width, height, x and y and a boolean maximised. Any missing
// or wrongly typed field fails the whole report, so no partial geometry reaches the hook.
Result<WindowGeometry> parseGeometry(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed || !parsed->is_object()) return Fail("malformed window geometry");
  const json::Value& value = *parsed;
  auto whole = [&](const char* key) -> std::optional<int> {
    auto found = value.find(key);
    if (found == value.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<int>();
  };
  auto width = whole("width"), height = whole("height"), x = whole("x"), y = whole("y");
  auto maximised = value.find("maximised");
  if (!width || !height || !x || !y || maximised == value.end() || !maximised->is_boolean()) {
    return Fail("malformed window geometry");
  }
  return WindowGeometry{{*width, *height}, {*x, *y}, maximised->get<bool>()};
}

}  // namespace

struct LoopbackBridge::Impl {
  std::span<const embedded::File> files;
  app::MethodTable methods;
  LoopbackHooks hooks;
  std::string token = RandomHex(32);
  httplib::Server server;
  std::optional<Gate> gate;  // once the port is known
  Session session;
  CallRunner calls;
  std::jthread serving;
  uint16_t port = 0;

  void routes();
  httplib::Server::HandlerResponse admit(const httplib::Request& request, httplib::Response& response) const;
  bool inSession(const httplib::Request& request, httplib::Response& response) const;
  void serveFile(const httplib::Request& request, httplib::Response& response) const;
  void openSession(httplib::Response& response);
  void handleRequest(std::string_view text);
  void push(const json::Value& message) { session.Push(json::Dump(message)); }
};

// Runs before routing for every request. Unhandled lets the router carry on, and Handled ends the
// request with the 403 already written. Paths under /bridge/ need the token too, and everything
// else needs only Host and Origin.
httplib::Server::HandlerResponse LoopbackBridge::Impl::admit(const httplib::Request& request,
                                                             httplib::Response& response) const {
  RequestHead head{header(request, "Host"), header(request, "Origin"), header(request, kTokenHeader)};
  Status admitted = request.path.starts_with("/bridge/") ? gate->AdmitBridge(head) : gate->AdmitFile(head);
  if (admitted) return httplib::Server::HandlerResponse::Unhandled;
  Log("Page bridge: {} {}: {}", request.method, request.path, admitted.error().message());
  refuse(response, admitted.error());
  return httplib::Server::HandlerResponse::Handled;
}

// A POST counts only when its session header names the currently open session, so a page whose
// stream has ended cannot keep calling methods.
bool LoopbackBridge::Impl::inSession(const httplib::Request& request, httplib::Response& response) const {
  auto id = header(request, kSessionHeader);
  if (id && session.IsCurrent(*id)) return true;
  refuse(response, Error("refused: not the open page session"));
  return false;
}

void LoopbackBridge::Impl::serveFile(const httplib::Request& request, httplib::Response& response) const {
  std::string content;
  std::string_view type;
  if (request.path == kBridgeScriptPath) {
    content = messages::PageScript(page::BridgeSource(), methods);
    type = "text/javascript";
  } else {
    auto name = page::FileName(request.path);
    auto bytes = name ? embedded::Find(files, *name) : std::nullopt;
    if (!bytes) {
      response.status = 404;
      return;
    }
    content = *name == "index.html" ? withBridgeScript(*bytes) : std::string(*bytes);
    type = page::MimeType(*name);
  }
  response.set_header("Content-Security-Policy", std::string(page::ContentSecurityPolicy()));
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Cache-Control", "no-store");
  response.set_content(std::move(content), std::string(type));
}

void LoopbackBridge::Impl::openSession(httplib::Response& response) {
  auto id = session.Open();
  if (!id) {
    refuse(response, Error("refused: another page session is open"));
    return;
  }
  response.set_header(std::string(kSessionHeader), *id);
  response.set_header("Cache-Control", "no-store");
  if (hooks.onSessionStart) hooks.onSessionStart();
  // httplib calls the first function again and again for chunks until it returns false or a write
  // fails. It calls the second once when the stream ends for any reason.
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, id = *id](size_t, httplib::DataSink& sink) {
        auto messages = session.Take(id, kHeartbeat);
        if (!messages) return false;  // the session was ended or the bridge stopped
        // A lone ":" line is an event-stream comment the page ignores. Sending it after each empty
        // heartbeat wait lets a closed connection show up as a failed write.
        std::string chunk = messages->empty() ? ":\n\n" : "";
        for (const std::string& message : *messages) chunk += "data: " + message + "\n\n";
        return sink.write(chunk.data(), chunk.size());
      },
      [this, id = *id](bool) {
        // Checked before End, so onSessionEnd fires only for a session that was still current, not
        // again for one already ended.
        bool wasOpen = session.IsCurrent(id);
        session.End(id);
        if (wasOpen && hooks.onSessionEnd) hooks.onSessionEnd();
      });
}

void LoopbackBridge::Impl::handleRequest(std::string_view text) {
  auto request = messages::ParseRequest(text);
  if (!request) {
    Log("Page bridge: {}", request.error().error.message());
    // The page gets a rejection only when the id could be read. Otherwise the text is just logged,
    // since there is no promise to settle.
    if (request.error().failedId) push(messages::ReplyMessage(*request.error().failedId, Fail(request.error().error)));
    return;
  }
  uint64_t id = request->id;
  if (request->kind == messages::Request::Kind::open) {
    // Address requests are answered at once on this thread, with null on success. A bridge without
    // an open hook rejects them.
    Status opened = hooks.open ? hooks.open(request->address) : Fail("this window cannot open addresses");
    push(messages::ReplyMessage(id, opened ? Result<json::Value>(nullptr) : Fail(opened.error())));
    return;
  }
  auto found = methods.find(request->method);
  if (found == methods.end()) {
    push(messages::ReplyMessage(id, Fail("unknown method: " + request->method)));
    return;
  }
  // The answer is pushed when the method returns, behind every event it emitted.
  calls.Run([this, id, &method = found->second, arguments = std::move(request->arguments)] {
    push(messages::ReplyMessage(id, method(arguments)));
  });
}

void LoopbackBridge::Impl::routes() {
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return admit(request, response); });
  server.Get("/bridge/events", [this](const httplib::Request&, httplib::Response& response) { openSession(response); });
  server.Post("/bridge/request", [this](const httplib::Request& request, httplib::Response& response) {
    if (!inSession(request, response)) return;
    handleRequest(request.body);
    response.status = 202;
  });
  server.Post("/bridge/geometry", [this](const httplib::Request& request, httplib::Response& response) {
    if (!inSession(request, response)) return;
    auto geometry = parseGeometry(request.body);
    if (!geometry) {
      response.status = 400;
      response.set_content(geometry.error().message() + "\n", "text/plain");
      return;
    }
    if (hooks.onGeometry) hooks.onGeometry(*geometry);
    response.status = 204;
  });
  // The negative lookahead matches every GET path not under /bridge/, so /bridge/events keeps its
  // own route and other bridge GETs find no handler.
  server.Get(R"(/(?!bridge/).*)",
             [this](const httplib::Request& request, httplib::Response& response) { serveFile(request, response); });
}

LoopbackBridge::LoopbackBridge(std::span<const embedded::File> pageFiles, app::MethodTable methods, LoopbackHooks hooks)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->files = pageFiles;
  m_impl->methods = std::move(methods);
  m_impl->hooks = std::move(hooks);
}

LoopbackBridge::~LoopbackBridge() { Stop(); }

Status LoopbackBridge::Start() {
  if (m_impl->port != 0) return Fail("the page bridge has already started");
  if (!embedded::Find(m_impl->files, "index.html")) return Fail("the embedded page has no index.html");
  int port = m_impl->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return Fail("cannot listen on 127.0.0.1 for the page bridge", ErrorKind::unavailable);
  m_impl->port = static_cast<uint16_t>(port);
  // The Gate is built only now because the Host and Origin it expects contain the port. admit
  // dereferences it, so the routes are set up after it.
  m_impl->gate.emplace(m_impl->port, m_impl->token);
  m_impl->routes();
  // listen_after_bind blocks, so it runs on its own thread. The loop below gives it about five
  // seconds (5000 × 1 ms) to begin, and Start returns either way.
  m_impl->serving = std::jthread([impl = m_impl.get()] { impl->server.listen_after_bind(); });
  // Stopping a server that has not begun to listen would not stop it.
  for (int i = 0; i < 5000 && !m_impl->server.is_running(); ++i) std::this_thread::sleep_for(1ms);
  return {};
}

uint16_t LoopbackBridge::Port() const { return m_impl->port; }

std::string LoopbackBridge::PageAddress() const { return m_impl->gate->Origin() + "/#" + m_impl->token; }

void LoopbackBridge::Emit(std::string_view event, json::Value payload) {
  m_impl->push(messages::EventMessage(event, payload));
}

void LoopbackBridge::Stop() {
  // Shutting the session first makes any stream waiting in Take get nothing, so its provider
  // returns false and the server can finish. The calls are joined last, once no new request can
  // arrive.
  m_impl->session.Shut();
  m_impl->server.stop();
  if (m_impl->serving.joinable()) m_impl->serving.join();
  m_impl->calls.Stop();
}

}  // namespace quelbo::page_bridge
