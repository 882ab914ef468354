#include "support/responder.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <sstream>

#include "common/text.hpp"

namespace quelbo::testing {
namespace {

// The few socket calls the responder makes, on Winsock or POSIX sockets.
#ifdef _WIN32
using Socket = SOCKET;
using socklen_t = int;
bool waitReadable(Socket socket, int timeoutMs) {
  WSAPOLLFD readable{socket, POLLRDNORM, 0};
  return WSAPoll(&readable, 1, timeoutMs) > 0;
}
Socket openSocket() {
  WSADATA data;
  // Each WSAStartup here is paired with the WSACleanup in closeSocket, which only the listener
  // goes through, so Winsock stays started for the listener's life.
  WSAStartup(MAKEWORD(2, 2), &data);
  return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}
void closeSocket(Socket socket) {
  closesocket(socket);
  WSACleanup();
}
Socket acceptConnection(Socket listener) { return accept(listener, nullptr, nullptr); }
void closeConnection(Socket connection) { closesocket(connection); }
long receive(Socket socket, char* buffer, size_t size) { return recv(socket, buffer, static_cast<int>(size), 0); }
long transmit(Socket socket, const std::string& bytes) {
  return send(socket, bytes.data(), static_cast<int>(bytes.size()), 0);
}
#else
using Socket = int;
bool waitReadable(Socket socket, int timeoutMs) {
  pollfd readable{socket, POLLIN, 0};
  return poll(&readable, 1, timeoutMs) > 0;
}
// SOCK_CLOEXEC keeps the listener and connections from being inherited by processes the tests
// exec.
Socket openSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void closeSocket(Socket socket) { close(socket); }
Socket acceptConnection(Socket listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
void closeConnection(Socket connection) { close(connection); }
long receive(Socket socket, char* buffer, size_t size) { return read(socket, buffer, size); }
long transmit(Socket socket, const std::string& bytes) { return write(socket, bytes.data(), bytes.size()); }
#endif
Socket native(std::intptr_t socket) { return static_cast<Socket>(socket); }

// Bounds how long serve waits before it rechecks the stop request, so the destructor's join waits
// at most about this long.
constexpr int kPollMs = 50;
constexpr int kReadTimeoutMs = 5000;

// Reads from the connection until `done` says the text is complete; false on a closed
// connection or a client silent for kReadTimeoutMs.
template <class Done>
bool readUntil(Socket connection, std::string& text, Done done) {
  char buffer[4096];
  while (!done(text)) {
    // The timeout restarts for each read, so it limits a silence between chunks, not the whole
    // request.
    if (!waitReadable(connection, kReadTimeoutMs)) return false;
    long count = receive(connection, buffer, sizeof buffer);
    // 0 means the client closed the connection and a negative count is an error; both give up.
    if (count <= 0) return false;
    text.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

// The lines are split on '\n' only, so each keeps its '\r' and the blank line ending the head
// reads as "\r". For "POST /api/reviews HTTP/1.1" the method is "POST" and the target is
// "/api/reviews"; the version is dropped.
HttpRequest parseHead(const std::string& head) {
  HttpRequest request;
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  std::istringstream(line) >> request.method >> request.target;
  while (std::getline(lines, line) && line != "\r") {
    if (line.ends_with('\r')) line.pop_back();
    auto colon = line.find(':');
    std::string value = line.substr(colon + 1);
    // Only leading spaces are stripped, so "Content-Length:  12" gives "12".
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  return request;
}

// Takes the first header whose name matches without regard to case. When the header is absent it
// returns 0; strtoul also returns 0 for a value without digits, so in both cases the body is read
// as empty.
size_t contentLength(const HttpRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (text::EqualFold(name, "Content-Length")) return std::strtoul(value.c_str(), nullptr, 10);
  }
  return 0;
}

}  // namespace

// Unlike HasHeader, the name must match case for case.
std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "";
}

bool HttpRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (text::EqualFold(header.first, name)) return true;
  }
  return false;
}

// The reason phrase is always "Status", and each header in extraHeaders must end with "\r\n",
// because the blank line follows at once. HttpResponse(200, "ok") gives "HTTP/1.1 200
// Status\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok".
std::string HttpResponse(int status, const std::string& body, const std::string& extraHeaders) {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

Responder::Responder(std::vector<std::string> responses) : m_responses(std::move(responses)) {
  Socket listener = openSocket();
  m_listener = static_cast<std::intptr_t>(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0 so the system picks a free one, which getsockname then reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    // No thread is started on failure, so m_port stays 0.
    return;
  }
  m_port = ntohs(address.sin_port);
  // Starts last, after m_listener and m_port are set, so serve sees both.
  m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
}

Responder::~Responder() {
  // The join must come before the close so that serve never polls or accepts on a closed listener.
  m_thread = {};  // requests stop and joins
  if (m_listener != -1) closeSocket(native(m_listener));
}

std::string Responder::BaseAddress() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/api"; }

std::vector<HttpRequest> Responder::Requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void Responder::serve(std::stop_token stop) {
  // Takes one connection per scripted response. Once the responses run out the thread ends, and
  // later clients are no longer accepted.
  for (const std::string& response : m_responses) {
    // Polls in kPollMs slices rather than blocking in accept, so that a stop request is noticed.
    while (!stop.stop_requested() && !waitReadable(native(m_listener), kPollMs)) {
    }
    if (stop.stop_requested()) return;
    Socket connection = acceptConnection(native(m_listener));
    if (static_cast<std::intptr_t>(connection) == -1) return;
    bool answered = answerOne(static_cast<std::intptr_t>(connection), response);
    closeConnection(connection);
    // A failed read or a short send ends serving, and any remaining responses go unused.
    if (!answered) return;
  }
}

bool Responder::answerOne(std::intptr_t socket, const std::string& response) {
  Socket connection = native(socket);
  std::string text;
  // This read can already take in part or all of the body.
  if (!readUntil(connection, text, [](const std::string& t) { return t.find("\r\n\r\n") != std::string::npos; })) {
    return false;
  }
  // The +4 skips the blank line: in "GET / HTTP/1.1\r\n\r\n" the find gives 14, so headEnd is 18.
  size_t headEnd = text.find("\r\n\r\n") + 4;
  HttpRequest request = parseHead(text.substr(0, headEnd));
  size_t wanted = headEnd + contentLength(request);
  if (!readUntil(connection, text, [&](const std::string& t) { return t.size() >= wanted; })) return false;
  // Bytes received beyond the Content-Length are dropped.
  request.body = text.substr(headEnd, wanted - headEnd);
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
  }
  // Succeeds only when one send writes the whole response; a partial write counts as failure.
  return transmit(connection, response) == static_cast<long>(response.size());
}

}  // namespace quelbo::testing
