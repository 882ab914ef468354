/*
 * Keeps the device key pair in a process-wide cache behind a mutex, loading or creating it on
 * first use. GetOrGenerateKeys derives the hardware identifier from the machine identifier and
 * hands it to LoadOrCreateKeys. LoadOrCreateKeys chooses between the stored blob and a fresh key,
 * and writes to the store only when the credential is absent or empty. SignPayload signs with the
 * cached pair, so the first signature may have to wait for the credential store.
 */
#include "backend/security/keys.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/log.hpp"
#include "platform/machine_id.hpp"

namespace quelbo::security {
namespace {

// The mutex guards keys, which stays empty until a load succeeds.
struct Cache {
  std::mutex mutex;
  std::optional<KeyPair> keys;
};

Cache& processCache() {
  // A function-local static is initialised once, in a thread-safe way, on the first call.
  static Cache cache;
  return cache;
}

KeyPair pairOf(const SigningKey& key, std::string hardwareId) {
  return KeyPair{key, PublicHalf(key), std::move(hardwareId)};
}

Result<SigningKey> generate() {
  auto key = GenerateSigningKey();
  if (!key) return FailWrap("failed to generate ed25519 keys", key.error());
  return key;
}

}  // namespace

std::string HardwareIDFor(std::string_view machineId) { return Sha256Hex(machineId); }

Result<KeyPair> LoadOrCreateKeys(std::string hardwareId, platform::CredentialDeadlines deadlines) {
  auto stored = platform::ReadCredential(kCredentialTarget, deadlines);
  // Only a blob of exactly 64 bytes is taken as a key. Both a read error and a blob of another
  // length fall through to making a new key.
  if (stored && stored->size() == SigningKey{}.size()) {
    SigningKey key{};
    std::copy(stored->begin(), stored->end(), key.begin());
    return pairOf(key, std::move(hardwareId));
  }
  TRY_ASSIGN(SigningKey key, generate());
  // Any read error except notFound means the store could not be consulted. That is why notFound
  // alone may lead to a write.
  if (!stored && stored.error().kind() != ErrorKind::notFound) {
    // Writing now could replace an identity that the store merely failed to show us.
    Log("Warning: Credential store unavailable, keys kept for this run only: {}", stored.error().message());
    return pairOf(key, std::move(hardwareId));
  }
  if (stored && !stored->empty()) {
    // Not a key this program wrote, or a damaged one: it may still be someone's identity.
    Log("Warning: The stored device key {} has {} bytes instead of {}; it is left as it is and this run uses a key "
        "of its own. Remove it to let QUELBO store a new identity.",
        kCredentialTarget, stored->size(), SigningKey{}.size());
    return pairOf(key, std::move(hardwareId));
  }
  // Reached when the credential was not found or its blob was empty. A failed write is only
  // logged, and the new key is still returned.
  if (auto written = platform::WriteCredential(kCredentialTarget, key, deadlines); !written) {
    Log("Warning: Failed to save keys to Credential Manager: {}", written.error().message());
  }
  return pairOf(key, std::move(hardwareId));
}

Result<KeyPair> GetOrGenerateKeys() {
  Cache& cache = processCache();
  std::lock_guard lock(cache.mutex);
  // Returns a copy of the cached pair.
  if (cache.keys) return *cache.keys;
  auto machineId = platform::MachineId();
  if (!machineId) return FailWrap("failed to get hardware ID", machineId.error());
  // On failure TRY_ASSIGN returns before anything is assigned, so the cache stays empty and the
  // next call tries again. The lock is held throughout the store access, so concurrent callers
  // wait instead of each making a key.
  TRY_ASSIGN(cache.keys, LoadOrCreateKeys(HardwareIDFor(*machineId)));
  return *cache.keys;
}

Result<std::string> SignPayload(std::string_view timestamp, std::string_view body) {
  TRY_ASSIGN(KeyPair keys, GetOrGenerateKeys());
  return SignMessage(keys.PrivateKey, timestamp, body);
}

}  // namespace quelbo::security
