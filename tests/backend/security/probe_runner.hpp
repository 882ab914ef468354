// Runs keys_probe, a second client process, for tests: its device identity and, given a
// base address, its view of the match history and of one player.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quelbo::testing {

struct ProbeOutput {
  int exitCode = -1;
  std::map<std::string, std::string> values;  // "hardware_id", "public_key", "games", "player", "error"
  std::string standardError;
};

// Fails the test if the probe cannot be started or runs longer than 60 s.
ProbeOutput RunKeysProbe(const std::vector<std::string>& arguments = {},
                         const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace quelbo::testing
