// Runs under tests/run-keyring: a private D-Bus session with its own gnome-keyring-daemon.
#include "platform/credentials.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/keyring_control.hpp"

namespace quelbo::platform {
namespace {

using std::chrono::milliseconds;

// Short deadlines: the private daemon answers at once.
constexpr CredentialDeadlines kQuick{milliseconds{1500}, milliseconds{3000}};

std::vector<uint8_t> blobOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Credentials, StoresReadsAndReplacesBinaryBlobs) {
  auto absent = ReadCredential("QuelboTestAbsent", kQuick);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind(), ErrorKind::notFound) << absent.error().message();

  std::vector<uint8_t> blob = {0, 1, 2, 0xff, 0, 0x80};
  ASSERT_TRUE(WriteCredential("QuelboTestBlob", blob, kQuick));
  EXPECT_EQ(ReadCredential("QuelboTestBlob", kQuick).value_or(std::vector<uint8_t>{}), blob);

  ASSERT_TRUE(WriteCredential("QuelboTestBlob", blobOf("second"), kQuick));
  EXPECT_EQ(ReadCredential("QuelboTestBlob", kQuick).value_or(std::vector<uint8_t>{}), blobOf("second"));
  // Targets are kept apart.
  ASSERT_TRUE(WriteCredential("QuelboTestOther", blobOf("other"), kQuick));
  EXPECT_EQ(ReadCredential("QuelboTestBlob", kQuick).value_or(std::vector<uint8_t>{}), blobOf("second"));
}

TEST(Credentials, LockedCollectionIsUnavailableNotEmpty) {
  ASSERT_TRUE(WriteCredential("QuelboTestLocked", blobOf("kept"), kQuick));
  testing::LockDefaultCollection();

  // The unlock prompt is refused here (no display to show it on), or on a busy machine
  // may not even start before its deadline: either way the store cannot tell.
  auto read = ReadCredential("QuelboTestLocked", kQuick);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().kind() == ErrorKind::unavailable || read.error().kind() == ErrorKind::timeout)
      << read.error().message();
  EXPECT_TRUE(read.error().message().starts_with("the default collection is locked") ||
              read.error().message().starts_with("unlocking the default collection timed out"))
      << read.error().message();
  EXPECT_FALSE(WriteCredential("QuelboTestLocked", blobOf("lost"), kQuick));

  testing::UnlockDefaultCollection();
  EXPECT_EQ(ReadCredential("QuelboTestLocked", kQuick).value_or(std::vector<uint8_t>{}), blobOf("kept"));
}

// A store that stops answering (a prompt nobody sees, a stuck daemon) must not hold the
// caller: the call gives up at its deadline.
TEST(Credentials, HungStoreTimesOut) {
  pid_t daemon = testing::SecretServicePid();
  ASSERT_GT(daemon, 0);
  ASSERT_EQ(kill(daemon, SIGSTOP), 0);
  auto read = ReadCredential("QuelboTestBlob", {milliseconds{500}, milliseconds{500}});
  auto write = WriteCredential("QuelboTestBlob", blobOf("x"), {milliseconds{500}, milliseconds{500}});
  kill(daemon, SIGCONT);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), ErrorKind::timeout) << read.error().message();
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().kind(), ErrorKind::timeout) << write.error().message();
}

}  // namespace
}  // namespace quelbo::platform
