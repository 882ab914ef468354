#include "http/server.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "auth/signature.hpp"
#include "common/text.hpp"
#include "http/replies.hpp"
#include "platform/log.hpp"

namespace quelbo::service::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kKeepAliveRequests = 1000;
constexpr std::chrono::seconds kSocketTimeout{10};
constexpr std::chrono::milliseconds kSignalTick{100};

// A request is read, handled, answered and logged on one worker thread, so the time it
// started can wait here for the access log.
thread_local std::optional<Clock::time_point> t_requestStart;

std::string keyPrefix(const httplib::Request& request) {
  std::string key = request.get_header_value("X-Public-Key");
  return auth::IsLowerHex(key, 64) ? key.substr(0, 8) : "-";
}

// One line per request: method, path, status, duration and the device key's first
// digits. Never a signature, a query or a body.
void logAccess(const httplib::Request& request, const httplib::Response& response) {
  std::string duration = "-";
  if (t_requestStart) {
    duration =
        fmt::format("{:.2f}ms", std::chrono::duration<double, std::milli>(Clock::now() - *t_requestStart).count());
    t_requestStart.reset();
  }
  Log("{} {} {} {} key={}", request.method, text::Quote(request.path), response.status, duration, keyPrefix(request));
}

// Answers that httplib makes itself (body too large, malformed request) get a
// readable body too.
httplib::Server::HandlerResponse fillErrorBody(const httplib::Request&, httplib::Response& response) {
  if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  switch (response.status) {
    case 413:
      ReplyText(response, 413, fmt::format("request body too large (at most {} KiB)", kMaxBodyBytes / 1024));
      break;
    case 404: ReplyText(response, 404, "not found"); break;
    default: ReplyText(response, response.status, "bad request"); break;
  }
  return httplib::Server::HandlerResponse::Handled;
}

Result<std::unique_ptr<httplib::Server>> makeServer(const ServerOptions& options) {
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    return Fail("--tls-cert and --tls-key go together", ErrorKind::invalidInput);
  }
  std::unique_ptr<httplib::Server> server;
  if (options.tlsCert.empty()) {
    server = std::make_unique<httplib::Server>();
  } else {
    server = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
  }
  if (!server->is_valid()) return Fail("failed to load the TLS certificate or key");
  server->new_task_queue = [threads = options.threads] {
    return new httplib::ThreadPool(static_cast<size_t>(threads));
  };
  server->set_payload_max_length(kMaxBodyBytes);
  server->set_keep_alive_max_count(kKeepAliveRequests);
  server->set_read_timeout(kSocketTimeout);
  server->set_write_timeout(kSocketTimeout);
  server->set_tcp_nodelay(true);
  server->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_requestStart = Clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server->set_error_handler(httplib::Server::HandlerWithResponse(fillErrorBody));
  server->set_logger(logAccess);
  return server;
}

// Waits for SIGTERM or SIGINT (blocked in every thread) and stops the server. It keeps
// asking until listening ends, because a signal may come before listening began.
class SignalStop {
 public:
  explicit SignalStop(httplib::Server& server) {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::jthread([this, &server](std::stop_token stop) { watch(stop, server); });
  }

 private:
  void watch(const std::stop_token& stop, httplib::Server& server) {
    bool stopping = false;
    while (!stop.stop_requested()) {
      timespec tick{0, std::chrono::nanoseconds(kSignalTick).count()};
      int signal = sigtimedwait(&m_signals, nullptr, &tick);
      if (signal > 0 && !stopping) {
        Log("{} received: finishing the requests in flight", signal == SIGTERM ? "SIGTERM" : "SIGINT");
        stopping = true;
      }
      if (stopping) server.stop();
    }
  }

  sigset_t m_signals;
  std::jthread m_thread;
};

Result<int> bind(httplib::Server& server, const ServerOptions& options) {
  int port = options.port == 0 ? server.bind_to_any_port(options.host) : options.port;
  bool bound = options.port == 0 ? port > 0 : server.bind_to_port(options.host, options.port);
  if (!bound) {
    return Fail(fmt::format("failed to listen on {}:{}: address not available or in use", options.host, options.port),
                ErrorKind::unavailable);
  }
  return port;
}

}  // namespace

Status Serve(sql::Database& database, const ServerOptions& options) {
  TRY_ASSIGN(auto server, makeServer(options));
  InstallApi(*server, database, options.api);
  SignalStop signalStop(*server);
  TRY_ASSIGN(int port, bind(*server, options));
  Log("listening on {}:{}", options.host, port);
  bool listened = server->listen_after_bind();
  Log("stopped");
  if (!listened) return Fail("the server stopped listening unexpectedly");
  return {};
}

}  // namespace quelbo::service::http
