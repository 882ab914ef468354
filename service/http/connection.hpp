// Serving one accepted connection under deadlines. cpp-httplib restarts its read
// time-out with every byte, so a client sending a byte every few seconds holds a worker
// for as long as it likes; here a whole request (head and body) must arrive within one
// deadline from its first byte, an idle kept-alive connection is closed after a while,
// and every wait ends early once the server stops.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <type_traits>

namespace quelbo::service::http {

struct ConnectionLimits {
  std::chrono::milliseconds requestRead{10'000};   // a whole request, from its first byte
  std::chrono::milliseconds keepAliveIdle{5'000};  // waiting for the next request
  std::chrono::milliseconds write{10'000};         // waiting for the client to take more of an answer
  size_t requestsPerConnection = 1000;
};

// Runs one request read from the stream and answers it (cpp-httplib's process_request).
using RequestRunner = std::function<bool(httplib::Stream& stream, bool lastRequest, bool& connectionClosed)>;

// Serves requests on sock until the client closes, a limit ends the connection or the
// listening socket is closed (the server stops), then closes sock. TLS when tls is set.
// A connection turned away by a full worker queue (Overloaded()) is answered 503.
void ServeConnection(int sock, SSL_CTX* tls, const ConnectionLimits& limits, const std::atomic<int>& listening,
                     const RequestRunner& runRequest);

// Ends the connection that carries this thread's request once its answer is written,
// and says so in the answer. For requests whose body was left unread.
void CloseAfterReply(httplib::Response& response);

// A cpp-httplib server (Base: httplib::Server or httplib::SSLServer, whose constructor
// arguments follow the limits) whose connections are served by ServeConnection.
template <class Base>
class GuardedServer final : public Base {
 public:
  template <class... Args>
  explicit GuardedServer(ConnectionLimits limits, Args&&... args)
      : Base(std::forward<Args>(args)...), m_limits(limits) {}

 private:
  bool process_and_close_socket(int sock) override {
    SSL_CTX* tls = nullptr;
    if constexpr (std::is_same_v<Base, httplib::SSLServer>) tls = this->ssl_context();
    ServeConnection(sock, tls, m_limits, this->svr_sock_,
                    [this](httplib::Stream& stream, bool lastRequest, bool& connectionClosed) {
                      return this->process_request(stream, lastRequest, connectionClosed, nullptr);
                    });
    return true;
  }

  const ConnectionLimits m_limits;
};

}  // namespace quelbo::service::http
