// A bare TCP connection to a service on loopback, for requests no HTTP client would
// send: malformed heads, bodies that do not match their headers, clients that send a
// byte at a time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quelbo::testing {

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return m_fd >= 0; }
  // False once the service has closed the connection (or it never opened).
  bool Send(std::string_view bytes);
  // Everything the service sends until it closes the connection or `wait` passes;
  // `closed` tells which.
  struct Answer {
    std::string bytes;
    bool closed = false;
  };
  Answer Read(std::chrono::milliseconds wait);

 private:
  int m_fd = -1;
};

// Sends `bytes` on a new connection and reads the answer as Read does.
RawConnection::Answer RawExchange(int port, std::string_view bytes,
                                  std::chrono::milliseconds wait = std::chrono::seconds(5));

// The status code of the first answer in bytes ("HTTP/1.1 415 ..."), or 0.
int StatusOf(std::string_view bytes);

}  // namespace quelbo::testing
