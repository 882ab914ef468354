#include "http/connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "http/workers.hpp"

namespace quelbo::service::http {
namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices this long, so that a stopping server is noticed.
constexpr std::chrono::milliseconds kStopCheck{100};
constexpr size_t kReadBufferBytes = 4096;

const std::string kBusyReply = [] {
  std::string_view body = "service unavailable, try again later";
  return fmt::format("HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
                     "Content-Length: {}\r\nRetry-After: 1\r\nConnection: close\r\n\r\n{}",
                     body.size(), body);
}();

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// The connection's socket, plain or TLS, read and written without blocking the thread
// beyond a deadline.
class Channel {
 public:
  Channel(int sock, const std::atomic<int>& listening) : m_sock(sock), m_listening(listening) {}

  int socket() const { return m_sock; }

  // Waits until the socket is ready for `events` (POLLIN, POLLOUT); false at the deadline,
  // on a socket error, and for reading when the server stops: a request not read yet is
  // given up, an answer being written is finished.
  bool WaitFor(short events, Clock::time_point deadline) const {
    for (;;) {
      if (events == POLLIN && m_listening.load() < 0) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{m_sock, events, 0};
      int ready = poll(&entry, 1, static_cast<int>(std::min(left, kStopCheck).count()));
      if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  // Completes the TLS handshake by the deadline.
  bool StartTls(SSL_CTX* context, Clock::time_point deadline) {
    m_ssl.reset(SSL_new(context));
    if (!m_ssl || SSL_set_fd(m_ssl.get(), m_sock) != 1) return false;
    return retryTls([&] { return SSL_accept(m_ssl.get()); }, deadline) > 0;
  }

  // Data the TLS layer holds already decrypted.
  bool Pending() const { return m_ssl && SSL_pending(m_ssl.get()) > 0; }

  // Up to size bytes by the deadline: the count, 0 when the client closed, -1 otherwise.
  ssize_t Receive(char* data, size_t size, Clock::time_point deadline) {
    if (m_ssl) {
      int count = retryTls(
          [&] { return SSL_read(m_ssl.get(), data, static_cast<int>(std::min<size_t>(size, 1 << 30))); }, deadline);
      return count;
    }
    for (;;) {
      ssize_t count = recv(m_sock, data, size, 0);
      if (count >= 0) return count;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(POLLIN, deadline)) return -1;
    }
  }

  // All of the bytes, each wait for the client at most `wait` long; false on failure.
  bool Send(const char* data, size_t size, std::chrono::milliseconds wait) {
    while (size > 0) {
      ssize_t count = m_ssl ? sendTls(data, size, wait) : sendPlain(data, size, wait);
      if (count <= 0) return false;
      data += count;
      size -= static_cast<size_t>(count);
    }
    return true;
  }

  void Close() {
    if (m_ssl) SSL_shutdown(m_ssl.get());  // best effort: one close_notify, no wait for the answer
    m_ssl.reset();
    ::shutdown(m_sock, SHUT_RDWR);
    ::close(m_sock);
  }

 private:
  ssize_t sendPlain(const char* data, size_t size, std::chrono::milliseconds wait) {
    for (;;) {
      ssize_t count = send(m_sock, data, size, MSG_NOSIGNAL);
      if (count >= 0) return count;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(POLLOUT, Clock::now() + wait)) return -1;
    }
  }

  ssize_t sendTls(const char* data, size_t size, std::chrono::milliseconds wait) {
    int chunk = static_cast<int>(std::min<size_t>(size, 1 << 30));
    return retryTls([&] { return SSL_write(m_ssl.get(), data, chunk); }, Clock::now() + wait);
  }

  // Runs a TLS call until it completes, waiting on the socket as the TLS layer asks;
  // returns its result, 0 for a clean close, -1 on failure or at the deadline.
  template <class Call>
  int retryTls(const Call& call, Clock::time_point deadline) {
    for (;;) {
      int result = call();
      if (result > 0) return result;
      switch (SSL_get_error(m_ssl.get(), result)) {
        case SSL_ERROR_WANT_READ:
          if (!WaitFor(POLLIN, deadline)) return -1;
          break;
        case SSL_ERROR_WANT_WRITE:
          if (!WaitFor(POLLOUT, deadline)) return -1;
          break;
        case SSL_ERROR_ZERO_RETURN: return 0;
        default: return -1;
      }
    }
  }

  int m_sock;
  const std::atomic<int>& m_listening;
  std::unique_ptr<SSL, SslFree> m_ssl;
};

// What the connection keeps between its requests: the channel, bytes read ahead, and
// whether the answer being written is the last.
struct ConnectionState {
  Channel channel;
  std::array<char, kReadBufferBytes> buffer{};
  size_t bufferStart = 0;
  size_t bufferEnd = 0;
  bool closeAfterReply = false;

  size_t Buffered() const { return bufferEnd - bufferStart; }
};

thread_local ConnectionState* t_connection = nullptr;

// Sets the state of the connection served on this thread for the scope's lifetime.
class CurrentConnection {
 public:
  explicit CurrentConnection(ConnectionState& state) { t_connection = &state; }
  ~CurrentConnection() { t_connection = nullptr; }
  CurrentConnection(const CurrentConnection&) = delete;
  CurrentConnection& operator=(const CurrentConnection&) = delete;
};

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// One request's view of the connection: reads end at the request's deadline.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(ConnectionState& state, const ConnectionLimits& limits, Clock::time_point readDeadline)
      : m_state(state), m_limits(limits), m_readDeadline(readDeadline) {}

  bool is_readable() const override {
    return m_state.Buffered() > 0 || m_state.channel.Pending() || m_state.channel.WaitFor(POLLIN, m_readDeadline);
  }
  bool is_writable() const override { return m_state.channel.WaitFor(POLLOUT, Clock::now() + m_limits.write); }

  ssize_t read(char* data, size_t size) override {
    if (m_state.Buffered() == 0) {
      if (size >= m_state.buffer.size()) return m_state.channel.Receive(data, size, m_readDeadline);
      ssize_t count = m_state.channel.Receive(m_state.buffer.data(), m_state.buffer.size(), m_readDeadline);
      if (count <= 0) return count;
      m_state.bufferStart = 0;
      m_state.bufferEnd = static_cast<size_t>(count);
    }
    size_t count = std::min(size, m_state.Buffered());
    std::memcpy(data, m_state.buffer.data() + m_state.bufferStart, count);
    m_state.bufferStart += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* data, size_t size) override {
    return m_state.channel.Send(data, size, m_limits.write) ? static_cast<ssize_t>(size) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket(), reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket(), reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
  }
  int socket() const override { return m_state.channel.socket(); }

 private:
  ConnectionState& m_state;
  const ConnectionLimits& m_limits;
  const Clock::time_point m_readDeadline;
};

// Waits for the next request's first byte; false when the connection should end.
bool awaitRequest(ConnectionState& state, std::chrono::milliseconds idle) {
  return state.Buffered() > 0 || state.channel.Pending() || state.channel.WaitFor(POLLIN, Clock::now() + idle);
}

}  // namespace

void ServeConnection(int sock, SSL_CTX* tls, const ConnectionLimits& limits, const std::atomic<int>& listening,
                     const RequestRunner& runRequest) {
  ConnectionState state{Channel(sock, listening)};
  if (Overloaded()) {
    // A new connection's send buffer is empty, so this never blocks the listening thread.
    if (!tls) send(sock, kBusyReply.data(), kBusyReply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    state.channel.Close();
    return;
  }
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
  CurrentConnection current(state);
  if (!tls || state.channel.StartTls(tls, Clock::now() + limits.requestRead)) {
    for (size_t served = 0; served < limits.requestsPerConnection; ++served) {
      if (!awaitRequest(state, limits.keepAliveIdle)) break;
      RequestStream stream(state, limits, Clock::now() + limits.requestRead);
      bool connectionClosed = false;
      bool answered = runRequest(stream, served + 1 == limits.requestsPerConnection, connectionClosed);
      if (!answered || connectionClosed || state.closeAfterReply) break;
    }
  }
  state.channel.Close();
}

void CloseAfterReply(httplib::Response& response) {
  response.set_header("Connection", "close");
  if (t_connection) t_connection->closeAfterReply = true;
}

}  // namespace quelbo::service::http
