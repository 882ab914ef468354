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
#include "http/connection.hpp"
#include "http/guard.hpp"
#include "http/replies.hpp"
#include "http/workers.hpp"
#include "platform/log.hpp"

namespace quelbo::service::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr ConnectionLimits kConnectionLimits{};
constexpr std::chrono::milliseconds kSignalTick{100};

// A request is read, handled, answered and logged on one worker thread, so the time it
// started can wait here for the access log.
thread_local std::optional<Clock::time_point> t_requestStart;

std::string keyPrefix(const httplib::Request& request) {
  std::string key = request.get_header_value("X-Public-Key");
  return auth::IsLowerHex(key, 64) ? key.substr(0, 8) : "-";
}

// One line per request: method, path, status, duration and the device key's first
// digits. Never a signature, a query or a body. The method is quoted too: a malformed
// request line is logged with whatever bytes it held.
void logAccess(const httplib::Request& request, const httplib::Response& response) {
  std::string duration = "-";
  if (t_requestStart) {
    duration =
        fmt::format("{:.2f}ms", std::chrono::duration<double, std::milli>(Clock::now() - *t_requestStart).count());
    t_requestStart.reset();
  }
  Log("{} {} {} {} key={}", text::Quote(request.method), text::Quote(request.path), response.status, duration,
      keyPrefix(request));
}

// Runs after the head is read and before the body is: refuses what CheckRequestHead
// refuses and closes the connection, since its body stays unread.
httplib::Server::HandlerResponse checkHead(const httplib::Request& request, httplib::Response& response) {
  t_requestStart = Clock::now();
  auto refusal = CheckRequestHead(request.method, request.headers, kMaxBodyBytes);
  if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
  ReplyText(response, refusal->status, refusal->message);
  CloseAfterReply(response);
  return httplib::Server::HandlerResponse::Handled;
}

// Answers that httplib makes itself (malformed request, request line too long) get a
// readable body too, and end the connection: what follows a malformed request cannot be
// trusted to start the next one.
httplib::Server::HandlerResponse fillErrorBody(const httplib::Request&, httplib::Response& response) {
  if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  CloseAfterReply(response);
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
    server = std::make_unique<GuardedServer<httplib::Server>>(kConnectionLimits);
  } else {
    server = std::make_unique<GuardedServer<httplib::SSLServer>>(kConnectionLimits, options.tlsCert.c_str(),
                                                                 options.tlsKey.c_str());
  }
  if (!server->is_valid()) return Fail("failed to load the TLS certificate or key");
  // As many connections may wait for a worker as there are workers; more are answered 503.
  server->new_task_queue = [threads = static_cast<size_t>(options.threads)] {
    return new WorkerPool(threads, threads);
  };
  server->set_payload_max_length(kMaxBodyBytes);
  // Only for the Keep-Alive header of answers: the connections keep these limits.
  server->set_keep_alive_max_count(kConnectionLimits.requestsPerConnection);
  server->set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(kConnectionLimits.keepAliveIdle).count());
  server->set_tcp_nodelay(true);
  server->set_pre_routing_handler(checkHead);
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
