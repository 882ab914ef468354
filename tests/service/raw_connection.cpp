/*
 * Speaks raw bytes to a loopback port so that tests can send requests an HTTP client never would.
 * A RawConnection connects at construction; Send pushes bytes and Read collects replies until
 * close or timeout. RawExchange runs those three steps once, and StatusOf reads the status code
 * from the collected bytes.
 */
#include "service/raw_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

namespace quelbo::testing {

RawConnection::RawConnection(int port) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // After a failed connect m_fd is -1, so Send returns false and Read returns an empty, not
  // closed, answer.
  if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(m_fd);
    m_fd = -1;
  }
}

RawConnection::~RawConnection() {
  if (m_fd >= 0) close(m_fd);
}

bool RawConnection::Send(std::string_view bytes) {
  while (m_fd >= 0 && !bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a peer-closed socket fail instead of raising SIGPIPE in the
    // test process.
    ssize_t sent = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return m_fd >= 0;
}

RawConnection::Answer RawConnection::Read(std::chrono::milliseconds wait) {
  Answer answer;
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (m_fd >= 0) {
    // The time left is recomputed each round, so an answer arriving in pieces still ends by the
    // one deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{m_fd, POLLIN, 0};
    // A timeout or poll error ends reading with closed left false.
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t count = recv(m_fd, buffer, sizeof buffer, 0);
    if (count <= 0) {
      answer.closed = true;
      break;
    }
    answer.bytes.append(buffer, static_cast<size_t>(count));
  }
  return answer;
}

RawConnection::Answer RawExchange(int port, std::string_view bytes, std::chrono::milliseconds wait) {
  RawConnection connection(port);
  connection.Send(bytes);
  return connection.Read(wait);
}

int StatusOf(std::string_view bytes) {
  constexpr std::string_view kPrefix = "HTTP/1.1 ";
  // For example, "HTTP/1.1 415 Unsupported" yields 415, and anything shorter than the prefix plus
  // three characters yields 0.
  if (!bytes.starts_with(kPrefix) || bytes.size() < kPrefix.size() + 3) return 0;
  int status = 0;
  std::from_chars(bytes.data() + kPrefix.size(), bytes.data() + kPrefix.size() + 3, status);
  return status;
}

}  // namespace quelbo::testing
