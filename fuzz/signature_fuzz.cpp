// The service's checks of the signed request headers. Input: the fields hardware id,
// public key, timestamp, signature, version, method, target and body, one per line.
// Besides crashes it checks that nothing the fuzzer makes up passes for a signature, and
// that the two signed forms of one request never read the same.
#include <array>
#include <cstdlib>
#include <string_view>

#include "auth/signature.hpp"

namespace {

using namespace quelbo::service::auth;

constexpr std::chrono::sys_seconds kNow{std::chrono::seconds(1'800'000'000)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, 8> fields{};
  for (size_t i = 0; i < fields.size() - 1; ++i) {
    size_t end = input.find('\n');
    fields[i] = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  fields.back() = input;
  auto [hardwareId, publicKey, timestamp, signature, version, method, target, body] = fields;
  SignedContent content{method, target, body};
  if (VerifySignature({hardwareId, publicKey, timestamp, signature, version}, content, kNow)) std::abort();
  if (SignedMessage(1, content, timestamp) == SignedMessage(2, content, timestamp)) std::abort();
  return 0;
}
