/*
 * Maps request paths to embedded file names and picks a Content-Type by extension. It also reads
 * the policy and bridge.js from the bridge's own embedded files, giving empty text when either is
 * absent.
 */
#include "page_bridge/page.hpp"

#include <array>
#include <span>
#include <utility>

#include "common/embedded.hpp"
#include "common/text.hpp"

namespace quelbo::embedded {
std::span<const File> page_bridge_files();
}

namespace quelbo::page_bridge::page {

// Read and trimmed once, on first use.
std::string_view ContentSecurityPolicy() {
  // The file's final line break would end the header early.
  static const std::string_view policy =
      text::TrimSpace(embedded::Find(embedded::page_bridge_files(), "content_security_policy.txt").value_or(""));
  return policy;
}

std::string_view BridgeSource() { return embedded::Find(embedded::page_bridge_files(), "bridge.js").value_or(""); }

std::optional<std::string> FileName(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return "index.html";
  // Files are looked up by exact name in memory; refusing odd segments keeps a request
  // from naming anything but what the page itself would link to.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    // The loop runs while start <= size, so a trailing slash yields a final empty segment. "css/"
    // and "a//b" are refused, while "/css/site.css" gives "css/site.css".
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return std::string(path);
}

std::string_view MimeType(std::string_view fileName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The name must be longer than the extension and the match ignores case. So "LOGO.PNG" is
    // image/png, while a bare ".js" falls through to octet-stream.
    if (fileName.size() > extension.size() &&
        text::EqualFold(fileName.substr(fileName.size() - extension.size()), extension)) {
      return type;
    }
  }
  return "application/octet-stream";
}

bool IsPageAddress(std::string_view address) {
  return address.starts_with(kOrigin) && (address.size() == kOrigin.size() || address[kOrigin.size()] == '/');
}

}  // namespace quelbo::page_bridge::page
