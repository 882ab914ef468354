#include "support/responder.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace quelbo::testing {
namespace {

constexpr int kPollMs = 50;
constexpr int kReadTimeoutMs = 5000;

// Reads from the connection until `done` says the text is complete; false on a closed
// connection or a client silent for kReadTimeoutMs.
template <class Done>
bool readUntil(int connection, std::string& text, Done done) {
  char buffer[4096];
  while (!done(text)) {
    pollfd readable{connection, POLLIN, 0};
    if (poll(&readable, 1, kReadTimeoutMs) <= 0) return false;
    ssize_t count = read(connection, buffer, sizeof buffer);
    if (count <= 0) return false;
    text.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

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
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  return request;
}

size_t contentLength(const HttpRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (strcasecmp(name.c_str(), "Content-Length") == 0) return std::strtoul(value.c_str(), nullptr, 10);
  }
  return 0;
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "";
}

bool HttpRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

std::string HttpResponse(int status, const std::string& body, const std::string& extraHeaders) {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

Responder::Responder(std::vector<std::string> responses) : m_responses(std::move(responses)) {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 8) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
}

Responder::~Responder() {
  m_thread = {};  // requests stop and joins
  if (m_listener >= 0) close(m_listener);
}

std::string Responder::BaseAddress() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/api"; }

std::vector<HttpRequest> Responder::Requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void Responder::serve(std::stop_token stop) {
  for (const std::string& response : m_responses) {
    pollfd incoming{m_listener, POLLIN, 0};
    while (!stop.stop_requested() && poll(&incoming, 1, kPollMs) == 0) {
    }
    if (stop.stop_requested()) return;
    int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    bool answered = answerOne(connection, response);
    close(connection);
    if (!answered) return;
  }
}

bool Responder::answerOne(int connection, const std::string& response) {
  std::string text;
  if (!readUntil(connection, text, [](const std::string& t) { return t.find("\r\n\r\n") != std::string::npos; })) {
    return false;
  }
  size_t headEnd = text.find("\r\n\r\n") + 4;
  HttpRequest request = parseHead(text.substr(0, headEnd));
  size_t wanted = headEnd + contentLength(request);
  if (!readUntil(connection, text, [&](const std::string& t) { return t.size() >= wanted; })) return false;
  request.body = text.substr(headEnd, wanted - headEnd);
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
  }
  return write(connection, response.data(), response.size()) == static_cast<ssize_t>(response.size());
}

}  // namespace quelbo::testing
