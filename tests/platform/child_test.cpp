// Started children: output read while they run, stopping, time-outs, and an owner that
// leaves neither the child nor the processes it started behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::process {
namespace {

using namespace std::chrono_literals;

Command shell(std::string script) { return {.program = "sh", .arguments = {"-c", std::move(script)}}; }

auto outputHas(std::string text) {
  return [text](const Output& output) { return output.standardOutput.find(text) != std::string::npos; };
}

// True while the process runs; false once it is gone or only a zombie is left of it.
bool isRunning(std::int64_t id) {
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string pid, name, state;
  return static_cast<bool>(stat >> pid >> name >> state) && state != "Z";
}

// A signal ends a process a little after it was sent.
bool endsSoon(std::int64_t id) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    if (!isRunning(id)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(Child, OutputArrivesWhileTheChildRuns) {
  testing::TempDir dir;
  Command command = shell("echo first; echo note >&2; while [ ! -e go ]; do sleep 0.02; done; echo second");
  command.workingDirectory = dir.path();
  auto child = Child::Start(command);
  ASSERT_TRUE(child) << child.error().message();

  ASSERT_TRUE(child->WaitForOutput(outputHas("first\n"), 10s));
  EXPECT_TRUE(child->WaitForOutput([](const Output& output) { return output.standardError == "note\n"; }, 10s));
  EXPECT_EQ(child->OutputSoFar().standardOutput, "first\n");  // still waiting for "go"
  EXPECT_TRUE(isRunning(child->Id()));

  std::ofstream(dir / "go").close();
  auto done = child->Wait(10s);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->standardOutput, "first\nsecond\n");
  EXPECT_EQ(done->standardError, "note\n");
  EXPECT_TRUE(done->success());
}

TEST(Child, WaitingForOutputThatNeverComes) {
  auto ended = Child::Start(shell("echo something else"));
  ASSERT_TRUE(ended) << ended.error().message();
  // The output ends first: no need to wait out the time.
  EXPECT_FALSE(ended->WaitForOutput(outputHas("never"), 60s));

  auto silent = Child::Start(shell("sleep 30"));
  ASSERT_TRUE(silent) << silent.error().message();
  EXPECT_FALSE(silent->WaitForOutput(outputHas("never"), 100ms));
}

TEST(Child, StopAsksFirst) {
  // The child answers the request to stop in its own way: a message and its own exit code.
  auto child = Child::Start(shell("trap 'echo stopping; exit 7' TERM; echo ready; sleep 30 & wait"));
  ASSERT_TRUE(child) << child.error().message();
  ASSERT_TRUE(child->WaitForOutput(outputHas("ready\n"), 10s));

  auto waited = child->Wait(200ms);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "\"sh\": did not finish within 200 ms");
  EXPECT_TRUE(waited.error().is(ErrorKind::timeout));
  EXPECT_TRUE(isRunning(child->Id()));  // a time-out of Wait leaves the child running

  auto stopped = child->Stop(10s);
  ASSERT_TRUE(stopped) << stopped.error().message();
  EXPECT_EQ(stopped->standardOutput, "ready\nstopping\n");
  EXPECT_EQ(stopped->exitCode, 7);
}

TEST(Child, StopEndsAChildThatIgnoresTheRequest) {
  // Ignored signals stay ignored in the sleep it starts, so only the forced end works.
  auto child = Child::Start(shell("trap '' TERM; echo ready; sleep 30"));
  ASSERT_TRUE(child) << child.error().message();
  ASSERT_TRUE(child->WaitForOutput(outputHas("ready\n"), 10s));

  auto stopped = child->Stop(300ms);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "\"sh\": did not stop within 300 ms");
  EXPECT_TRUE(stopped.error().is(ErrorKind::timeout));
  auto done = child->Wait(10s);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->success().error().message(), "killed by signal 9 (Killed)");
}

TEST(Child, OwnerEndsAndReapsTheChildAndWhatItStarted) {
  std::int64_t id = 0;
  std::int64_t grandchild = 0;
  {
    // Left alone, it would run for ten minutes, past the test's time limit.
    auto child = Child::Start(shell("sleep 600 & echo $!; wait"));
    ASSERT_TRUE(child) << child.error().message();
    ASSERT_TRUE(child->WaitForOutput([](const Output& output) { return output.standardOutput.ends_with('\n'); }, 10s));
    id = child->Id();
    grandchild = std::stoll(child->OutputSoFar().standardOutput);
    ASSERT_TRUE(isRunning(grandchild));

    Child moved = std::move(*child);  // one owner at a time: only the last one ends it
    EXPECT_TRUE(isRunning(id));
  }
  // Reaped: no longer a child of ours, not even a zombie.
  EXPECT_EQ(::waitpid(static_cast<pid_t>(id), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(endsSoon(grandchild));
}

TEST(Child, FinishedChildIsReapedToo) {
  std::int64_t id = 0;
  {
    auto child = Child::Start(shell("exit 3"));
    ASSERT_TRUE(child) << child.error().message();
    id = child->Id();
    auto done = child->Wait(10s);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(done->exitCode, 3);
  }
  EXPECT_EQ(::waitpid(static_cast<pid_t>(id), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace quelbo::process
