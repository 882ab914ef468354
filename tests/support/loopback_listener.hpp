// A Winsock listening socket on 127.0.0.1 at a port the system picks, for tests that need
// a server of their own under Wine. The system's backlog takes connections even when
// nobody accepts them.
#pragma once

#include <winsock2.h>

namespace quelbo::testing {

class LoopbackListener {
 public:
  LoopbackListener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_socket, 8);
    int size = sizeof address;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
  }
  ~LoopbackListener() {
    close();
    WSACleanup();
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return m_port; }
  SOCKET handle() const { return m_socket; }
  // Stops listening; a thread blocked in accept on it returns.
  void close() {
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
    m_socket = INVALID_SOCKET;
  }

 private:
  SOCKET m_socket = INVALID_SOCKET;
  int m_port = 0;
};

}  // namespace quelbo::testing
