// Child processes: start a program with arguments, collect what it prints, wait for its end.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace quelbo::process {

// What happens to the child's standard error.
enum class StandardError { collect, discard };

struct Command {
  // A bare file name is looked up on the search path (PATH); any other relative path
  // resolves against this process's current directory.
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // The child's working directory; empty means this process's current directory.
  std::filesystem::path workingDirectory;
  // Variables set in the child's environment on top of (or in place of) this process's own.
  std::vector<std::pair<std::string, std::string>> environment;
  StandardError standardError = StandardError::collect;
  // Longest wait for the child; past it the child's process group is killed and Run fails
  // with an error of kind timeout. None: wait as long as it runs.
  std::optional<std::chrono::milliseconds> timeout;
  // Start with the child's window hidden (see hideWindow).
  bool windowHidden = false;
};

// Marks the command so that its process shows no window. Only Windows programs open one
// by themselves; on Linux there is nothing to hide and the mark changes nothing.
void hideWindow(Command& command);

// A child that has ended.
struct Completed {
  std::string standardOutput;
  std::string standardError;  // empty when discarded
  int exitCode = 0;           // the program's exit code; -1 when a signal ended it
  int signal = 0;             // the signal that ended it, or 0

  // Success when the program exited with code 0; otherwise an error reading
  // "exit status N" or "killed by signal N (name)".
  Status success() const;
};

// Runs the command and waits for it, reading standard output and standard error as they
// fill so a chatty child never blocks. Fails only when the program cannot be started (text
// "cannot start \"program\": reason") or when the time-out passes; a non-zero exit is a
// Completed result, see success(). Safe from any thread; concurrent runs share nothing.
Result<Completed> Run(const Command& command);

}  // namespace quelbo::process
