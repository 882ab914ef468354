// Test-side control of the private Secret Service that tests/run-keyring starts: lock and
// unlock its default collection behind the back of the code under test, and find the
// daemon's process to freeze it. Aborts the test on failure.
#pragma once

#include <sys/types.h>

namespace quelbo::testing {

void LockDefaultCollection();
// Unlocks with the password that run-keyring gave the daemon, without a prompt.
void UnlockDefaultCollection();
// Removes every item whose target attribute is `target`, if any.
void DeleteCredential(const char* target);
// The process that owns org.freedesktop.secrets on the session bus.
pid_t SecretServicePid();

}  // namespace quelbo::testing
