/*
 * Checks the pure helpers behind serving the page. FileName maps a request path to an embedded
 * file name or refuses it, MimeType picks a content type from the extension, ContentSecurityPolicy
 * must stay strict and fit one header line, and IsPageAddress tells the app's own addresses from
 * others.
 */
#include "page_bridge/page.hpp"

#include <gtest/gtest.h>

namespace quelbo::page_bridge::page {
namespace {

TEST(Page, FileNamesOfRequestPaths) {
  // "/" and "" both mean index.html; "." or ".." segments, an empty segment and a trailing slash
  // are refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets/../secret", std::nullopt},
      {"/./index.html", std::nullopt},
      {"//etc/passwd", std::nullopt},
      {"/assets/", std::nullopt},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FileName(path), want);
  }
}

TEST(Page, MimeTypesByExtension) {
  // Extensions match regardless of case (".CSS"); a bare "js" has no dot and so no extension.
  const std::pair<std::string, std::string> cases[] = {
      {"index.html", "text/html"},
      {"assets/main.js", "text/javascript"},
      {"assets/style.CSS", "text/css"},
      {"assets/fonts/outfit-latin-400-normal.woff2", "font/woff2"},
      {"icon.svg", "image/svg+xml"},
      {"logo.png", "image/png"},
      {"README", "application/octet-stream"},
      {"js", "application/octet-stream"},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(MimeType(name), want);
  }
}

TEST(Page, ContentSecurityPolicyIsStrictAndOneHeaderLine) {
  const std::string_view policy = ContentSecurityPolicy();
  EXPECT_TRUE(policy.starts_with("default-src 'none'; ")) << policy;
  EXPECT_NE(policy.find("script-src 'self';"), std::string_view::npos) << policy;
  EXPECT_EQ(policy.find("unsafe"), std::string_view::npos) << policy;
  // It is sent as one header value, so a line break would break the response.
  EXPECT_EQ(policy.find_first_of("\r\n"), std::string_view::npos) << policy;
  EXPECT_FALSE(policy.ends_with(' '));
}

TEST(Page, AddressKinds) {
  EXPECT_TRUE(IsPageAddress("quelbo://app/index.html"));
  EXPECT_TRUE(IsPageAddress("quelbo://app"));
  // The host must be exactly "app": a host that only starts with it is refused.
  EXPECT_FALSE(IsPageAddress("quelbo://app.evil/index.html"));
  EXPECT_FALSE(IsPageAddress("https://example.org/"));
}

}  // namespace
}  // namespace quelbo::page_bridge::page
