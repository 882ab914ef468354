/*
 * Exercises process::Run with short sh -c scripts and files in a temporary directory. It covers
 * raw-byte capture on both output streams, exit codes and signals, discarded stderr, closed input,
 * working directory and environment overrides, program lookup, timeouts and concurrent runs. A
 * child that finishes is a successful Run even when it failed; success() on the result turns a
 * non-zero exit or a signal into an error.
 */
#include "platform/process.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace quelbo::process {
namespace {

// Builds a Command from a path and arguments and leaves every other field at its default.
Command program(std::filesystem::path path, std::vector<std::string> arguments = {}) {
  Command command;
  command.program = std::move(path);
  command.arguments = std::move(arguments);
  return command;
}

// Runs `script` through sh -c, with sh found on PATH.
Command shell(std::string script) { return program("sh", {"-c", std::move(script)}); }

TEST(Process, CollectsOutputsAndExitStatus) {
  struct Case {
    std::string script;
    std::string out, err;
    int exitCode, signal;
    std::string failure;  // empty: success
  };
  // Output keeps a missing final newline and raw bytes such as NUL and 0xff. A killed child
  // reports exitCode -1 with signal 9.
  const Case cases[] = {
      {"printf 'one\\ntwo'", "one\ntwo", "", 0, 0, ""},
      {"echo out; echo err >&2; exit 3", "out\n", "err\n", 3, 0, "exit status 3"},
      {"printf '\\0\\377'", std::string("\0\377", 2), "", 0, 0, ""},
      {"kill -9 $$", "", "", -1, 9, "killed by signal 9 (Killed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto done = process::Run(shell(c.script));
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(done->standardOutput, c.out);
    EXPECT_EQ(done->standardError, c.err);
    EXPECT_EQ(done->exitCode, c.exitCode);
    EXPECT_EQ(done->signal, c.signal);
    auto status = done->success();
    EXPECT_EQ(status ? "" : status.error().message(), c.failure);
  }
}

TEST(Process, ReadsBothStreamsAsTheyFill) {
  // Far more than a pipe holds (64 KiB) on each stream, stderr first: a reader that drained
  // only stdout, or one stream after the other, would wait forever.
  auto done =
      process::Run(shell("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero; head -c 1000 /dev/zero >&2"));
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->standardOutput.size(), 2000000u);
  // Standard error gets 3000000 + 1000 bytes, written before and after standard output.
  EXPECT_EQ(done->standardError.size(), 3001000u);
}

TEST(Process, DiscardedStandardErrorAndClosedInput) {
  // `cat` sees end of input at once and copies nothing, so "kept" follows straight after.
  Command command = shell("echo lost >&2; cat; echo kept");
  command.standardError = StandardError::discard;
  auto done = process::Run(command);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->standardOutput, "kept\n");
  EXPECT_EQ(done->standardError, "");
}

TEST(Process, WorkingDirectoryAndEnvironment) {
  testing::TempDir dir;
  // KEPT must come from the test's own environment while SET is overridden, so `environment` adds
  // to the inherited variables rather than replacing them.
  setenv("QUELBO_PROCESS_TEST_KEPT", "inherited", 1);
  setenv("QUELBO_PROCESS_TEST_SET", "old", 1);
  Command command = shell("pwd; echo $QUELBO_PROCESS_TEST_KEPT $QUELBO_PROCESS_TEST_SET");
  command.workingDirectory = dir.path();
  command.environment = {{"QUELBO_PROCESS_TEST_SET", "new value"}};
  auto done = process::Run(command);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->standardOutput, dir.path().native() + "\ninherited new value\n");

  // A missing working directory makes the start fail, and the message names the program, not the
  // directory.
  command.workingDirectory = dir / "missing";
  auto missing = process::Run(command);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "cannot start \"sh\": No such file or directory");
}

TEST(Process, FindsTheProgram) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  std::ofstream(dir / "bin" / "greet") << "#!/bin/sh\necho hello from $0\n";
  std::filesystem::permissions(dir / "bin" / "greet", std::filesystem::perms::owner_all);
  auto previous = std::filesystem::current_path();
  // Changing the test's working directory lets "bin/greet" resolve. The old directory and PATH are
  // restored before any ASSERT can return early.
  std::filesystem::current_path(dir.path());

  // A relative path resolves against our directory even when the child starts elsewhere.
  Command relativeCommand = program("bin/greet");
  relativeCommand.workingDirectory = "/";
  auto relative = process::Run(relativeCommand);
  std::string path = getenv("PATH");
  // PATH holds only dir/bin, so the bare name "greet" can be found only there and the unknown name
  // nowhere.
  setenv("PATH", (dir / "bin").c_str(), 1);
  auto bare = process::Run(program("greet"));
  auto missing = process::Run(program("quelbo-no-such-program"));
  setenv("PATH", path.c_str(), 1);
  std::filesystem::current_path(previous);

  ASSERT_TRUE(relative) << relative.error().message();
  // The script prints $0, which is the absolute path, so the relative name was resolved against
  // the test's directory and not against "/".
  EXPECT_EQ(relative->standardOutput, "hello from " + (dir / "bin" / "greet").native() + "\n");
  ASSERT_TRUE(bare) << bare.error().message();
  EXPECT_EQ(bare->standardOutput, "hello from " + (dir / "bin" / "greet").native() + "\n");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "cannot start \"quelbo-no-such-program\": No such file or directory");

  std::ofstream(dir / "data") << "not a program";
  auto notExecutable = process::Run(program(dir / "data"));
  ASSERT_FALSE(notExecutable);
  // A file without execute permission fails with "Permission denied", not as a missing program.
  EXPECT_EQ(notExecutable.error().message(), "cannot start \"" + (dir / "data").native() + "\": Permission denied");
}

TEST(Process, TimeoutEndsTheChildAndItsChildren) {
  // The grandchild holds the output pipe open; only ending the whole group lets Run return.
  Command command = shell("sleep 30 & echo started; wait");
  // The message quotes the program and the timeout in milliseconds, and the error's kind is
  // timeout.
  command.timeout = std::chrono::milliseconds(300);
  auto done = process::Run(command);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "\"sh\": did not finish within 300 ms");
  EXPECT_TRUE(done.error().is(ErrorKind::timeout));
}

TEST(Process, ConcurrentRunsKeepTheirOwnOutput) {
  // Each child must see only its own pipes: a pipe end leaked into a sibling would mix or
  // delay outputs.
  std::vector<Result<Completed>> results(8, Fail("not run"));
  {
    // The threads join when the vector leaves the block, before the results are read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back(
          [&results, i] { results[i] = process::Run(shell(fmt::format("sleep 0.{}; echo {}", i, i))); });
    }
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().message();
    EXPECT_EQ(results[i]->standardOutput, fmt::format("{}\n", i));
  }
}

}  // namespace
}  // namespace quelbo::process
