// The identifier of this machine installation, stable across reboots and program updates.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "common/error.hpp"

namespace quelbo::platform {

// The machine identifier as the system stores it (on Linux /etc/machine-id, falling back
// to /var/lib/dbus/machine-id, with the trailing line break removed and nothing else
// changed; on Windows the registry's MachineGuid, as written). Fails when there is none.
Result<std::string> MachineId();

#ifndef _WIN32
// The same rule over explicit candidate files, tried in order: the first one that can be
// read and is not empty wins.
Result<std::string> MachineIdFrom(std::span<const std::filesystem::path> candidates);
#endif

}  // namespace quelbo::platform
