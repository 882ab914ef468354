// A second process for the credential tests: prints the blob stored under a target as
// hex digits (no line break: standard output is in text mode), or "error <kind>: <message>". Usage:
// quelbo_credential_probe <target>
#include <cstdio>

#include "platform/credentials.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto blob = quelbo::platform::ReadCredential(argv[1]);
  if (!blob) {
    std::printf("error %d: %s", static_cast<int>(blob.error().kind()), blob.error().message().c_str());
    return 1;
  }
  for (uint8_t byte : *blob) std::printf("%02x", byte);
  return 0;
}
