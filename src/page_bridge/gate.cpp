#include "page_bridge/gate.hpp"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace quelbo::page_bridge {

Gate::Gate(uint16_t port, std::string token)
    : m_host("127.0.0.1:" + std::to_string(port)), m_origin("http://" + m_host), m_token(std::move(token)) {}

Status Gate::AdmitFile(const RequestHead& head) const {
  if (head.host != m_host) return Fail("refused: the request is not addressed to " + m_host);
  if (head.origin && *head.origin != m_origin) return Fail("refused: a request from another origin");
  return {};
}

Status Gate::AdmitBridge(const RequestHead& head) const {
  TRY(AdmitFile(head));
  if (!head.token) return Fail("refused: the request carries no token");
  // Compared in constant time, so the answer's timing tells nothing about the token.
  bool same =
      head.token->size() == m_token.size() && sodium_memcmp(head.token->data(), m_token.data(), m_token.size()) == 0;
  if (!same) return Fail("refused: wrong token");
  return {};
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> random(bytes);
  // sodium_init picks the system's generator; it may be called any number of times.
  if (sodium_init() < 0) std::abort();
  randombytes_buf(random.data(), random.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  hex.pop_back();  // the terminating NUL
  return hex;
}

}  // namespace quelbo::page_bridge
