/*
 * Runs a program with posix_spawn, sending its standard output and error to files in a fresh
 * temporary folder. It waits for the program to end, returns its exit code and both outputs, and
 * then removes the folder. The child's environment is this process's, with entries replaced or
 * added by the caller's "NAME=value" settings. LineValue pulls one named value out of such output.
 */
#include "backend/security/run_program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace quelbo::testing {
namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string setting = *entry;
    // name keeps its "=", so a setting for PATH does not match PATHEXT. An entry without "=" gives
    // npos + 1, which wraps to 0, so name is empty; any override matches it and the entry is
    // dropped.
    std::string name = setting.substr(0, setting.find('=') + 1);
    bool replaced = false;
    for (const auto& override : extra) replaced = replaced || override.starts_with(name);
    if (!replaced) merged.push_back(setting);
  }
  // Overrides go after the kept entries, each once and in the order given.
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProgramOutput RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  // Output goes to files rather than pipes: no risk of a full pipe stalling the child.
  char dir[] = "/tmp/quelbo-run-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so dir then holds the created folder's name.
  if (!mkdtemp(dir)) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  std::filesystem::path outPath = std::filesystem::path(dir) / "out", errPath = std::filesystem::path(dir) / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(environment);
  auto argPointers = pointersTo(args);
  auto envPointers = pointersTo(env);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] must be a path to the file itself.
  int spawned = posix_spawn(&pid, argPointers[0], &actions, nullptr, argPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramOutput output;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
  } else {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gets -1, the same value as one that never started.
    output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    output.out = readAll(outPath);
    output.err = readAll(errPath);
  }
  std::filesystem::remove_all(dir);
  return output;
}

std::string LineValue(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The name must be followed by "=", so "key" does not match a "keys=..." line.
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
  }
  return "";
}

}  // namespace quelbo::testing
