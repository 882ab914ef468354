// The desktop's credential store: small secret blobs kept under a target name, outliving
// the process and updates of the program. On Linux this is the Secret Service (one item
// per target in the default collection, attribute target=<name>).
//
// Every call is bounded by deadlines: none blocks for ever, even when the store waits on
// a prompt that nobody sees. Safe from any thread; calls do not share state.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quelbo::platform {

struct CredentialDeadlines {
  std::chrono::milliseconds call{5000};     // each request to the store
  std::chrono::milliseconds unlock{30000};  // a locked store asking the user to unlock it
};

// The blob stored under `target`. Fails with ErrorKind::notFound only when the store was
// reached, is unlocked and holds no such item; with ErrorKind::unavailable or
// ErrorKind::timeout when it cannot tell (no store, locked, refused, too slow).
Result<std::vector<uint8_t>> ReadCredential(std::string_view target, CredentialDeadlines deadlines = {});

// Stores `blob` under `target`, replacing any earlier blob. Fails with
// ErrorKind::unavailable or ErrorKind::timeout.
Status WriteCredential(std::string_view target, std::span<const uint8_t> blob, CredentialDeadlines deadlines = {});

}  // namespace quelbo::platform
