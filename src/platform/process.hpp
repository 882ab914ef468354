// Child processes: run a program to its end and collect what it prints, or start one and
// own it while it runs (read its output as it comes, stop it, wait for it).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace quelbo::process {

// What happens to the child's standard error.
enum class StandardError { collect, discard };

// Every field has a default, so callers may name only the ones they set:
// Run({.program = "xdotool", .arguments = {"key", "alt+n"}}).
struct Command {
  // A bare file name is looked up on the search path (PATH); any other relative path
  // resolves against this process's current directory.
  std::filesystem::path program{};
  std::vector<std::string> arguments{};
  // The child's working directory; empty means this process's current directory.
  std::filesystem::path workingDirectory{};
  // Variables set in the child's environment on top of (or in place of) this process's own.
  std::vector<std::pair<std::string, std::string>> environment{};
  StandardError standardError = StandardError::collect;
  // Run's longest wait for the child; past it the child and the processes it started are
  // ended and Run fails with an error of kind timeout. None: wait as long as it runs.
  std::optional<std::chrono::milliseconds> timeout{};
  // Start with the child's window hidden (see hideWindow).
  bool windowHidden = false;
};

// Marks the command so that its process shows no window. Only Windows programs open one
// by themselves; on Linux there is nothing to hide and the mark changes nothing.
void hideWindow(Command& command);

// What a child has written.
struct Output {
  std::string standardOutput;
  std::string standardError;  // empty when discarded
};

// A child that has ended.
struct Completed {
  std::string standardOutput;
  std::string standardError;  // empty when discarded
  int exitCode = 0;           // the program's exit code; -1 when a signal ended it
  int signal = 0;             // the signal that ended it, or 0 (always 0 where there are no signals)

  // Success when the program exited with code 0; otherwise an error reading
  // "exit status N" or "killed by signal N (name)".
  Status success() const;
};

// Runs the command and waits for it, reading standard output and standard error as they
// fill so a chatty child never blocks. Fails only when the program cannot be started (text
// "cannot start \"program\": reason") or when the time-out passes; a non-zero exit is a
// Completed result, see success(). Safe from any thread; concurrent runs share nothing.
Result<Completed> Run(const Command& command);

// A started child process and its one owner. Its standard input is empty; standard output
// and (unless discarded) standard error are read in the background as they come, so the
// child never blocks on a full pipe. The last owner ends a child that has not finished,
// together with the processes it started, and reaps it: no child outlives its owner and
// none lingers as a zombie. One thread at a time may use a Child; a moved-from Child may
// only be assigned or destroyed.
class Child {
 public:
  // Starts the command and returns at once; the command's time-out is not used here (Wait
  // and Stop take their own). Fails like Run when the program cannot be started.
  static Result<Child> Start(const Command& command);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  // The system's identifier of the child process, for reading its statistics.
  std::int64_t Id() const;
  // Everything the child has written so far.
  Output OutputSoFar() const;
  // Waits up to `timeout` until `ready` holds for the output so far; `ready` runs at each
  // change while the output is locked, so it must not call back into the Child. False when
  // the time runs out, or the child ends its output, before `ready` holds.
  bool WaitForOutput(const std::function<bool(const Output&)>& ready, std::chrono::milliseconds timeout);
  // Waits for the child's end and the end of its output. Past `timeout` (none: no limit)
  // the result is an error of kind timeout, "\"program\": did not finish within N ms", and
  // the child runs on.
  Result<Completed> Wait(std::optional<std::chrono::milliseconds> timeout);
  // Asks the child and the processes it started to end, waits up to `grace` for that, then
  // ends them forcibly and waits for the child's end. An error of kind timeout,
  // "\"program\": did not stop within N ms", when the request was not enough.
  Result<Completed> Stop(std::chrono::milliseconds grace);

 private:
  struct State;
  explicit Child(std::unique_ptr<State> state);

  std::unique_ptr<State> m_state;
};

// Starts the program with no arguments, sharing this process's environment, working
// directory and standard streams, and lets it run on its own: nothing waits for it or ends
// it. Meant for handing over to another program just before this one exits. The error
// says why the program could not be started.
Status StartDetached(const std::filesystem::path& program);

}  // namespace quelbo::process
