// The device identity: a hardware identifier derived from the machine identifier and an
// Ed25519 key pair kept in the desktop's credential store, so that it survives restarts
// and updates. Every request to the review service is signed with it.
#pragma once

#include <string>
#include <string_view>

#include "backend/security/crypto.hpp"
#include "common/error.hpp"
#include "platform/credentials.hpp"

namespace quelbo::security {

// The credential that holds the 64-byte signing key.
inline constexpr std::string_view kCredentialTarget = "QUELBOAppCreds";

struct KeyPair {
  SigningKey PrivateKey{};  // seed followed by the public key
  VerifyKey PublicKey{};
  std::string HardwareID;  // 64 lower-case hex digits
};

// SHA-256 of the machine identifier's bytes as 64 lower-case hex digits; letter case and
// white space count.
std::string HardwareIDFor(std::string_view machineId);

// Loads the device key from the credential store or makes a new one, without the process
// cache:
// - a stored blob of 64 bytes is the key (its public half is taken as stored);
// - no such credential in a readable, unlocked store, or an empty blob: a new key, which
//   is stored; if storing fails a warning is logged and the key lives for this process
//   only;
// - a blob of another length: a new key for this process only, with a warning; the
//   stored item is left as it is;
// - a store that cannot be read (unreachable, locked, too slow): a new key that is NOT
//   stored, so that the identity held there is used again at the next start; a warning
//   is logged.
// Fails only with "failed to generate ed25519 keys: %w".
Result<KeyPair> LoadOrCreateKeys(std::string hardwareId, platform::CredentialDeadlines deadlines = {});

// The process's key pair. The first successful call loads or creates it (callers wait
// for one another, so only one pair is ever made); later calls return the same pair.
// Fails with "failed to get hardware ID: %w" or as LoadOrCreateKeys, leaving the cache
// empty for the next call. Any thread.
Result<KeyPair> GetOrGenerateKeys();

// The signature of `timestamp` immediately followed by `body` with the process's key, as
// 128 lower-case hex digits; GetOrGenerateKeys's errors unchanged. Any thread.
Result<std::string> SignPayload(std::string_view timestamp, std::string_view body);

}  // namespace quelbo::security
