// Runs under tests/run-keyring: a private D-Bus session with its own gnome-keyring-daemon.
#include "backend/security/keys.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "backend/security/probe_runner.hpp"
#include "platform/keyring_control.hpp"
#include "platform/machine_id.hpp"

namespace quelbo::security {
namespace {

using std::chrono::milliseconds;

// Bounds of 1.5 s and 3 s passed to every credential store call here, so a store that hangs fails
// a test quickly.
constexpr platform::CredentialDeadlines kQuick{milliseconds{1500}, milliseconds{3000}};
const std::string kTarget(kCredentialTarget);
// A bus address where nothing listens: the Secret Service cannot be reached at all.
const std::pair<std::string, std::string> kNoBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quelbo-test-bus"};

// Reads the stored item directly. A missing or unreadable item gives an empty vector, which never
// equals a 64-byte key.
std::vector<uint8_t> storedBlob() {
  return platform::ReadCredential(kCredentialTarget, kQuick).value_or(std::vector<uint8_t>{});
}

// Copies a key into the byte form the store holds, for comparison with storedBlob.
std::vector<uint8_t> bytesOf(const SigningKey& key) { return {key.begin(), key.end()}; }

TEST(Keys, FirstLoadStoresTheKeyAndLaterLoadsReuseIt) {
  // Starts from an empty store so the first load has to create and write the key.
  testing::DeleteCredential(kTarget.c_str());
  auto first = LoadOrCreateKeys("hw", kQuick);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->HardwareID, "hw");
  EXPECT_EQ(storedBlob(), bytesOf(first->PrivateKey));
  EXPECT_EQ(PublicHalf(first->PrivateKey), first->PublicKey);

  // The second load must read back the stored key instead of generating another.
  auto second = LoadOrCreateKeys("hw", kQuick);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->PrivateKey, first->PrivateKey);
}

// An item of another length may be an identity stored by something else or damaged:
// it is kept, and each run signs with a key of its own. An empty item holds nothing.
TEST(Keys, BlobOfAnotherLengthIsKeptAndAnEmptyOneReplaced) {
  // 32 and 65 lie on either side of the 64-byte key length. Each unexpected item must survive two
  // loads, and each load signs with a fresh key.
  for (size_t length : {32u, 65u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> unexpected(length, 7);
    ASSERT_TRUE(platform::WriteCredential(kCredentialTarget, unexpected, kQuick));
    auto first = LoadOrCreateKeys("hw", kQuick);
    auto second = LoadOrCreateKeys("hw", kQuick);
    ASSERT_TRUE(first && second);
    // Different keys across the two loads show the foreign item was neither used as a key nor
    // replaced by one.
    EXPECT_NE(first->PrivateKey, second->PrivateKey);
    EXPECT_EQ(storedBlob(), unexpected);
  }
  // An empty item, unlike one of another length, counts as nothing stored and is overwritten with
  // the new key.
  ASSERT_TRUE(platform::WriteCredential(kCredentialTarget, std::vector<uint8_t>{}, kQuick));
  auto keys = LoadOrCreateKeys("hw", kQuick);
  ASSERT_TRUE(keys);
  EXPECT_EQ(storedBlob(), bytesOf(keys->PrivateKey));
}

// A locked collection answers "not found" for what it holds; the stored identity must
// survive that.
TEST(Keys, LockedStoreKeepsItsKey) {
  testing::DeleteCredential(kTarget.c_str());
  auto stored = LoadOrCreateKeys("hw", kQuick);
  ASSERT_TRUE(stored);
  // While the collection is locked, the load cannot read the stored key. It must neither fail nor
  // overwrite the key, and it uses a key for this run only.
  testing::LockDefaultCollection();
  auto meanwhile = LoadOrCreateKeys("hw", kQuick);
  // Unlocked before any assertion, so a failing ASSERT cannot leave the collection locked for
  // later tests.
  testing::UnlockDefaultCollection();
  ASSERT_TRUE(meanwhile);
  EXPECT_NE(meanwhile->PrivateKey, stored->PrivateKey);
  EXPECT_EQ(storedBlob(), bytesOf(stored->PrivateKey));
}

TEST(Keys, ConcurrentFirstUseMakesOnePair) {
  testing::DeleteCredential(kTarget.c_str());
  // Each slot starts as a failure, so a thread that never ran shows up in the checks.
  std::vector<Result<KeyPair>> results(8, Fail("not run"));
  {
    // The jthreads join when this scope ends, so all eight results are written before they are
    // read below.
    std::vector<std::jthread> threads;
    for (auto& result : results) threads.emplace_back([&result] { result = GetOrGenerateKeys(); });
  }
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().message();
    // Every thread must end with the same private key: concurrent first use creates exactly one
    // pair.
    EXPECT_EQ(result->PrivateKey, results[0]->PrivateKey);
  }
  EXPECT_EQ(storedBlob(), bytesOf(results[0]->PrivateKey));
  // The hardware ID comes from the machine ID through HardwareIDFor. An unreadable machine ID is
  // expected to fall back to the ID of the empty string.
  EXPECT_EQ(results[0]->HardwareID, HardwareIDFor(platform::MachineId().value_or("")));
  // The two different fallbacks keep two failed calls from comparing equal.
  EXPECT_EQ(SignPayload("1700000000", "").value_or("<error>"),
            SignMessage(results[0]->PrivateKey, "1700000000", "").value_or("<none>"));
}

TEST(Keys, LaterProcessesUseTheStoredIdentity) {
  auto keys = GetOrGenerateKeys();
  ASSERT_TRUE(keys);
  for (int run = 0; run < 2; ++run) {
    // Each probe is a separate process, so matching keys show the identity comes from the store
    // rather than from memory.
    auto probe = testing::RunKeysProbe();
    ASSERT_EQ(probe.exitCode, 0) << probe.standardError;
    EXPECT_EQ(probe.values["public_key"], ToHex(keys->PublicKey));
    EXPECT_EQ(probe.values["hardware_id"], keys->HardwareID);
    EXPECT_EQ(probe.standardError, "");
  }
}

TEST(Keys, WithoutSecretServiceEachProcessHasItsOwnKey) {
  auto keys = GetOrGenerateKeys();
  ASSERT_TRUE(keys);
  std::vector<std::string> publicKeys;
  for (int run = 0; run < 2; ++run) {
    // With kNoBus the probe cannot reach the store. It must warn on standard error and still exit
    // 0.
    auto probe = testing::RunKeysProbe({}, {kNoBus});
    ASSERT_EQ(probe.exitCode, 0) << probe.standardError;
    EXPECT_EQ(probe.values["hardware_id"], keys->HardwareID);
    EXPECT_NE(probe.standardError.find("Warning: Credential store unavailable, keys kept for this run only: "
                                       "cannot reach the Secret Service: "),
              std::string::npos)
        << probe.standardError;
    publicKeys.push_back(probe.values["public_key"]);
  }
  // Two runs without the store get different keys, neither of them the stored one, and the stored
  // item stays in place.
  EXPECT_NE(publicKeys[0], publicKeys[1]);
  EXPECT_NE(publicKeys[0], ToHex(keys->PublicKey));
  EXPECT_EQ(storedBlob(), bytesOf(keys->PrivateKey));
}

}  // namespace
}  // namespace quelbo::security
