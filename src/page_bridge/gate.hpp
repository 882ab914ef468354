// Who may talk to the loopback bridge. The server listens on 127.0.0.1, where every local
// process and every web page the user opens can reach it, so each request must show that
// it comes from the program's own page: Host is exactly 127.0.0.1:PORT (a page of another
// site that rebinds its name to 127.0.0.1 still sends its own name), an Origin, when the
// browser sends one, is the bridge's own, and the bridge's endpoints need the per-launch
// token that only the page was given. Pure checks, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::page_bridge {

// The headers of one request that the checks read; nothing for a header not sent.
struct RequestHead {
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> token;  // X-Quelbo-Token
};

// The header that carries the token, and its length in hex digits (32 random bytes).
inline constexpr std::string_view kTokenHeader = "X-Quelbo-Token";
inline constexpr size_t kTokenLength = 64;

class Gate {
 public:
  Gate(uint16_t port, std::string token);

  // The page's own files: Host and Origin. A browser loads a document and the files it
  // links without headers of the page's choosing, so these carry no token; they are the
  // embedded page, the same for everyone, and call nothing.
  Status AdmitFile(const RequestHead& head) const;
  // The bridge's endpoints: Host, Origin and the token.
  Status AdmitBridge(const RequestHead& head) const;

  // http://127.0.0.1:PORT
  const std::string& Origin() const { return m_origin; }

 private:
  std::string m_host;
  std::string m_origin;
  std::string m_token;
};

// `bytes` random bytes from the system's secure generator, as lower-case hex.
std::string RandomHex(size_t bytes);

}  // namespace quelbo::page_bridge
