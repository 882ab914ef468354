// Runs the review service: HTTP or HTTPS on one address, a pool of worker threads,
// limits, the access log, and an orderly stop on SIGTERM or SIGINT.
#pragma once

#include <string>

#include "http/api.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  // Each open keep-alive connection holds a worker, so this bounds the clients served
  // at once.
  int threads = 64;
  std::string tlsCert;  // both set: HTTPS
  std::string tlsKey;
  ApiOptions api;
};

// The largest request body accepted; larger ones are answered 413.
inline constexpr size_t kMaxBodyBytes = size_t{64} * 1024;

// Serves until SIGTERM or SIGINT, then lets in-flight requests finish and returns.
// Logs "listening on HOST:PORT" once requests can be sent. Fails when the address
// cannot be bound or the TLS files cannot be loaded. Call from the main thread before
// other threads exist: it blocks the two signals for the whole process.
Status Serve(sql::Database& database, const ServerOptions& options);

}  // namespace quelbo::service::http
