// A scripted HTTP responder on 127.0.0.1 for client tests: it answers the requests it
// accepts, one connection each, with the given raw responses in order, and records every
// request as it arrived on the wire. With no responses it never accepts, so a client
// waits in vain. Stopped and joined by its destructor.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quelbo::testing {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as spelled
  std::string body;

  // The value of the first header whose name equals `name` exactly; "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// A complete HTTP/1.1 response with a Content-Length and "Connection: close".
std::string HttpResponse(int status, const std::string& body, const std::string& extraHeaders = "");

class Responder {
 public:
  explicit Responder(std::vector<std::string> responses);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // "http://127.0.0.1:<port>/api", the base address of the responder's service.
  std::string BaseAddress() const;
  // The requests answered so far.
  std::vector<HttpRequest> Requests();

 private:
  void serve(std::stop_token stop);
  bool answerOne(std::intptr_t connection, const std::string& response);

  std::intptr_t m_listener = -1;  // a socket of the system's sockets API; -1 for none
  int m_port = 0;
  std::vector<std::string> m_responses;
  std::mutex m_mutex;
  std::vector<HttpRequest> m_requests;
  std::jthread m_thread;
};

}  // namespace quelbo::testing
