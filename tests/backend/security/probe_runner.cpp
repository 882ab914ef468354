/*
 * Starts the program at KEYS_PROBE with the given arguments and environment and waits up to 60 s.
 * Each line of its standard output is split at the first "=" into a name and value, and the exit
 * code and standard error are kept as they came. A start failure fails the test and returns exit
 * code -1.
 */
#include "backend/security/probe_runner.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/process.hpp"

namespace quelbo::testing {

ProbeOutput RunKeysProbe(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
  process::Command command;
  command.program = KEYS_PROBE;
  command.arguments = arguments;
  command.environment = environment;
  command.timeout = std::chrono::seconds(60);
  auto run = process::Run(command);
  if (!run) {
    ADD_FAILURE() << run.error().message();
    return {};
  }
  ProbeOutput output;
  output.exitCode = run->exitCode;
  output.standardError = run->standardError;
  std::istringstream lines(run->standardOutput);
  for (std::string line; std::getline(lines, line);) {
    auto equals = line.find('=');
    // Lines without "=" are dropped. A repeated name keeps its first value, because emplace does
    // not overwrite.
    if (equals != std::string::npos) output.values.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return output;
}

}  // namespace quelbo::testing
