// Runs the review service: HTTP or HTTPS on one address, a pool of worker threads with
// a bounded queue, limits, the access log, and an orderly stop on SIGTERM or SIGINT.
#pragma once

#include <string>

#include "http/api.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  // Each open keep-alive connection holds a worker, so this bounds the clients served
  // at once; as many more connections may wait for a worker, and further ones are
  // answered 503.
  int threads = 64;
  std::string tlsCert;  // both set: HTTPS
  std::string tlsKey;
  ApiOptions api;
};

// The largest request body accepted; larger ones are answered 413.
inline constexpr size_t kMaxBodyBytes = size_t{64} * 1024;

// Serves until SIGTERM or SIGINT, then lets the requests being handled finish (requests
// still being read and idle connections are closed) and returns.
// Logs "listening on HOST:PORT" once requests can be sent. Fails when the address
// cannot be bound or the TLS files cannot be loaded. Call from the main thread before
// other threads exist: it blocks the two signals for the whole process.
Status Serve(sql::Database& database, const ServerOptions& options);

}  // namespace quelbo::service::http
