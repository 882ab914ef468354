// Child processes on Windows, with a real console program (quelbo_test_child) as the child.
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "support/temp_dir.hpp"

namespace quelbo::process {
namespace {

using namespace std::chrono_literals;

// Builds a command that runs the test child with the given subcommand and arguments.
Command child(std::vector<std::string> arguments) {
  return {.program = QUELBO_TEST_CHILD, .arguments = std::move(arguments)};
}

// A failed start is recorded as a test failure and yields a default Completed, so the checks that
// follow still run.
Completed run(const Command& command) {
  auto completed = process::Run(command);
  EXPECT_TRUE(completed) << completed.error().message();
  return completed.value_or(Completed{});
}

TEST(Process, CollectsOutputsAndExitCode) {
  // The child writes the two texts to its two streams and exits with the last argument, 3.
  auto completed = run(child({"streams", "to output", "to error", "3"}));
  EXPECT_EQ(completed.standardOutput, "to output");
  EXPECT_EQ(completed.standardError, "to error");
  EXPECT_EQ(completed.exitCode, 3);
  EXPECT_EQ(completed.signal, 0);
  // success() turns a nonzero exit into an error that names the status.
  EXPECT_EQ(completed.success().error().message(), "exit status 3");
}

TEST(Process, ArgumentsArriveAsGiven) {
  // Each argument tests Windows command-line quoting: spaces, an empty argument, an embedded
  // quote, a trailing backslash, backslashes before a quote, and UTF-8 text.
  std::vector<std::string> arguments = {"plain",         "two words",         "",           R"(quote " inside)",
                                        R"(C:\folder\)", R"(back\\"slashes)", "caf\xc3\xa9"};
  auto completed = run(child([&] {
    std::vector<std::string> all{"echo"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }()));
  std::string expected;
  // The echo child prints each argument in brackets on its own line, so an empty argument shows as
  // [].
  for (const auto& argument : arguments) expected += "[" + argument + "]\n";
  EXPECT_EQ(completed.standardOutput, expected);
}

TEST(Process, ReadsBothStreamsAsTheyFill) {
  // Far more than a pipe holds on each stream: a parent reading one stream only would
  // leave the child blocked on the other.
  auto completed = run(child({"flood", "1048576"}));
  // 1048576 bytes, one MiB, must arrive whole on each stream.
  EXPECT_EQ(completed.standardOutput.size(), 1048576u);
  EXPECT_EQ(completed.standardError.size(), 1048576u);
}

TEST(Process, DiscardedStandardErrorAndEmptyInput) {
  Command command = child({"streams", "out", "dropped", "0"});
  // With standard error discarded, the completed record holds an empty string for it.
  command.standardError = StandardError::discard;
  auto completed = run(command);
  EXPECT_EQ(completed.standardOutput, "out");
  EXPECT_EQ(completed.standardError, "");
  // The stdin child reports how many bytes it read; 0 shows that its input was empty.
  EXPECT_EQ(run(child({"stdin"})).standardOutput, "0 bytes in\n");
}

TEST(Process, WorkingFolderAndEnvironment) {
  testing::TempDir dir;
  // _putenv_s changes this process's environment, which the child inherits unless the command
  // overrides it.
  _putenv_s("QUELBO_PROCESS_TEST_KEPT", "inherited");
  _putenv_s("QUELBO_PROCESS_TEST_SET", "old");
  Command command = child({"where", "QUELBO_PROCESS_TEST_KEPT", "QUELBO_PROCESS_TEST_SET"});
  command.workingDirectory = dir.path();
  // Windows compares variable names without regard to letter case.
  command.environment = {{"quelbo_process_test_set", "new value"}};
  auto completed = run(command);
  // The expected output is the working folder, then the inherited variable, then the overridden
  // one under its existing upper-case name.
  EXPECT_EQ(completed.standardOutput,
            dir.path().string() + "\nQUELBO_PROCESS_TEST_KEPT=inherited\n" + "QUELBO_PROCESS_TEST_SET=new value\n");
}

TEST(Process, FindsAProgramOnTheSearchPath) {
  std::filesystem::path program(QUELBO_TEST_CHILD);
  // The child's folder goes first on PATH, so the bare file name resolves to it.
  std::string path = program.parent_path().string() + ";" + getenv("PATH");
  _putenv_s("PATH", path.c_str());
  // Only the file name is given, so the program must be found through PATH.
  auto completed = run({.program = program.filename(), .arguments = {"echo", "found"}});
  EXPECT_EQ(completed.standardOutput, "[found]\n");

  auto missing = process::Run({.program = "quelbo-no-such-program.exe"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("cannot start \"quelbo-no-such-program.exe\": "))
      << missing.error().message();
}

TEST(Process, HiddenWindowAndNoConsole) {
  Command command = child({"window"});
  // hideWindow changes the command so the child starts with a hidden window and no console, as the
  // child reports.
  hideWindow(command);
  EXPECT_EQ(run(command).standardOutput, "hidden no-console\n");
}

// True when the process with this id has ended within a short wait.
bool ended(DWORD id) {
  // SYNCHRONIZE is the only access needed to wait on the process.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return true;  // gone already
  // Waits up to 5 seconds; a timeout counts as not ended.
  bool done = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return done;
}

TEST(Process, TimeoutEndsTheChildAndItsChildren) {
  auto started = Child::Start(child({"tree"}));
  ASSERT_TRUE(started) << started.error().message();
  // The tree child prints its own child's process id followed by a newline; waiting for the
  // newline makes sure the number is complete before it is parsed.
  ASSERT_TRUE(started->WaitForOutput([](const Output& output) { return output.standardOutput.ends_with("\n"); }, 30s));
  DWORD grandchild = static_cast<DWORD>(std::stoul(started->OutputSoFar().standardOutput));
  ASSERT_NE(grandchild, 0u);
  DWORD childId = static_cast<DWORD>(started->Id());

  // Wait with a short limit fails with a timeout and leaves the child running.
  auto waited = started->Wait(200ms);
  ASSERT_FALSE(waited);
  EXPECT_TRUE(waited.error().is(ErrorKind::timeout));
  *started = std::move(*Child::Start(child({"echo"})));  // the last owner of "tree" goes
  // Both the child and its grandchild must end, so ending the child covers the whole tree.
  EXPECT_TRUE(ended(childId));
  EXPECT_TRUE(ended(grandchild));

  // A 300 ms timeout on a 60-second sleep must fail with a timeout instead of waiting for the
  // sleep to finish.
  auto timedOut = process::Run([] {
    Command command = child({"sleep", "60000"});
    command.timeout = 300ms;
    return command;
  }());
  ASSERT_FALSE(timedOut);
  EXPECT_TRUE(timedOut.error().is(ErrorKind::timeout)) << timedOut.error().message();
}

TEST(Process, StopEndsARunningChild) {
  auto started = Child::Start(child({"sleep", "60000"}));
  ASSERT_TRUE(started) << started.error().message();
  // Stop gives the child up to 2 seconds; a stopped child reports a nonzero exit code.
  auto stopped = started->Stop(2s);
  ASSERT_TRUE(stopped) << stopped.error().message();
  EXPECT_NE(stopped->exitCode, 0);
}

TEST(Process, ConcurrentRunsKeepTheirOwnOutput) {
  // std::jthread joins when destroyed, so clearing the vector waits for all eight runs to finish.
  std::vector<std::jthread> threads;
  std::vector<std::string> outputs(8);
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Each thread writes only its own slot of outputs, so no lock is needed.
    threads.emplace_back([&, i] { outputs[i] = run(child({"echo", std::to_string(i)})).standardOutput; });
  }
  threads.clear();
  // Each output must carry its own run's number, showing that concurrent runs do not mix their
  // output.
  for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(outputs[i], "[" + std::to_string(i) + "]\n");
}

}  // namespace
}  // namespace quelbo::process
