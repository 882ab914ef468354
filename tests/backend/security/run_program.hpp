// Runs a helper program to its end for a test, with extra environment settings, and
// returns what it wrote. Fails the test (and returns exit code -1) if it cannot start.
#pragma once

#include <string>
#include <vector>

namespace quelbo::testing {

struct ProgramOutput {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// `environment` holds "NAME=value" settings added to (or replacing in) this process's.
ProgramOutput RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// The value of the first "name=value" line of `text`, or "" when there is none.
std::string LineValue(const std::string& text, const std::string& name);

}  // namespace quelbo::testing
