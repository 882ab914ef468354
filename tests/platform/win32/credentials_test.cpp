// The Credential Manager through CredWriteW/CredReadW, and the machine's MachineGuid.
#include "platform/credentials.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// wincred.h needs the types of windows.h first.
#include <wincred.h>

#include <regex>

#include "platform/machine_id.hpp"
#include "platform/process.hpp"

namespace quelbo::platform {
namespace {

const std::string kTarget = "QUELBOTestCreds";

void deleteCredential(const std::string& target) {
  CredDeleteW(std::wstring(target.begin(), target.end()).c_str(), CRED_TYPE_GENERIC, 0);
}

// What another process reads under the target (see credential_probe.cpp).
std::string readInAnotherProcess(const std::string& target) {
  auto probe = process::Run({.program = QUELBO_CREDENTIAL_PROBE, .arguments = {target}});
  EXPECT_TRUE(probe) << probe.error().message();
  return probe ? probe->standardOutput : "<not run>";
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += fmt::format("{:02x}", byte);
  return text;
}

TEST(Credentials, WrittenBlobIsReadBackHereAndByAnotherProcess) {
  deleteCredential(kTarget);
  auto missing = ReadCredential(kTarget);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::notFound) << missing.error().message();

  std::vector<uint8_t> shortBlob(32, 0xab);
  ASSERT_TRUE(WriteCredential(kTarget, shortBlob));
  EXPECT_EQ(ReadCredential(kTarget).value_or(std::vector<uint8_t>{}), shortBlob);

  // A 32-byte blob replaced by a 64-byte one: the longer one is what every reader sees.
  std::vector<uint8_t> key(64);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(WriteCredential(kTarget, key));
  EXPECT_EQ(ReadCredential(kTarget).value_or(std::vector<uint8_t>{}), key);
  EXPECT_EQ(readInAnotherProcess(kTarget), hex(key));

  deleteCredential(kTarget);
  EXPECT_TRUE(readInAnotherProcess(kTarget).starts_with("error " + std::to_string(int(ErrorKind::notFound))));
}

TEST(MachineId, IsTheRegistrysMachineGuid) {
  auto id = MachineId();
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-fA-F]{8}-([0-9a-fA-F]{4}-){3}[0-9a-fA-F]{12}"))) << *id;
  // The same value as the registry tool shows (random per installation: never written here).
  auto shown =
      process::Run({.program = "reg",
                    .arguments = {"query", R"(HKLM\SOFTWARE\Microsoft\Cryptography)", "/v", "MachineGuid", "/reg:64"}});
  ASSERT_TRUE(shown) << shown.error().message();
  EXPECT_NE(shown->standardOutput.find(*id), std::string::npos) << shown->standardOutput;
}

}  // namespace
}  // namespace quelbo::platform
