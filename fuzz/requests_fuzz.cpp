// The review service's request decoders and validation, and its check of request heads.
// Input: a body, or (after a first line "HEAD <method>") header lines "Name: value".
// Besides crashes it checks that whatever a save accepts is accepted again after a round
// trip through JSON, and that an admitted head carries a body the service can bound.
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "http/guard.hpp"
#include "requests.hpp"
#include "validate.hpp"

namespace {

using namespace quelbo;

constexpr size_t kMaxBody = 64 * 1024;

void require(bool holds) {
  if (!holds) std::abort();
}

void checkHead(std::string_view input) {
  size_t lineEnd = input.find('\n');
  std::string_view method = input.substr(0, lineEnd);
  httplib::Headers headers;
  while (lineEnd != std::string_view::npos) {
    size_t start = lineEnd + 1;
    lineEnd = input.find('\n', start);
    std::string_view line = input.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace(std::string(line.substr(0, colon)), std::string(text::TrimSpace(line.substr(colon + 1))));
  }
  if (service::http::CheckRequestHead(method, headers, kMaxBody)) return;
  require(headers.count("Transfer-Encoding") == 0);
  require(headers.count("Content-Length") <= 1);
  auto length = headers.find("Content-Length");
  if (length != headers.end()) {
    // Digits only; leading zeros are allowed, so the value, not the spelling, is bounded.
    std::string_view digits = length->second;
    require(!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos);
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    require(digits.size() <= 5 && (digits.empty() || std::stoul(std::string(digits)) <= kMaxBody));
  }
}

void checkSave(std::string_view body) {
  auto game = service::DecodeSaveGame(body);
  if (!game) return;
  require(service::ValidateSaveGame(*game).has_value());
  auto again = service::DecodeSaveGame(json::Encode(*game));
  require(again.has_value() && json::Encode(*again) == json::Encode(*game));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("HEAD ")) {
    checkHead(input.substr(5));
    return 0;
  }
  if (auto lookup = service::DecodeLookup(input)) require(lookup->Nicknames.size() <= service::kMaxNicknamesPerLookup);
  checkSave(input);
  return 0;
}
