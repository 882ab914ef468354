// Runs quelbo-lobby-sim for a test: writes its scene file, starts it, waits until it has
// drawn, and stops it (by its process id) when the test is done.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quelbo::testing {

class LobbySim {
 public:
  LobbySim(const std::string& sceneJson, const std::string& geometry, const std::string& title = "DeadByDaylight")
      : m_scene(std::filesystem::temp_directory_path() /
                ("quelbo_sim_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++) + ".json")) {
    writeScene(sceneJson);
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string program = QUELBO_BINARY_DIR "/tools/lobbysim/quelbo-lobby-sim";
    std::vector<std::string> args = {program, "--scene", m_scene.string(), "--geometry", geometry, "--title", title};
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    m_output = fds[0];
    waitUntilShown();
  }

  ~LobbySim() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) ::close(m_output);
    std::filesystem::remove(m_scene);
  }

  // Replaces the scene and waits until the window shows it.
  void show(const std::string& sceneJson) {
    // A changed file must differ in size or time stamp; the size alone may not change.
    writeScene(sceneJson);
    std::filesystem::last_write_time(m_scene,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++m_edits));
    waitUntilShown();
  }

 private:
  void writeScene(const std::string& json) { std::ofstream(m_scene, std::ios::trunc) << json; }

  // Reads the simulator's output until its next "showing" line, for at most 20 s.
  void waitUntilShown() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{m_output, POLLIN, 0};
      if (::poll(&fd, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(m_output, buffer, sizeof buffer);
      if (n <= 0) break;
      m_pending.append(buffer, std::size_t(n));
      if (const auto line = m_pending.find("showing"); line != std::string::npos) {
        m_pending.erase(0, m_pending.find('\n', line) + 1);
        return;
      }
    }
    ADD_FAILURE() << "quelbo-lobby-sim did not draw its scene";
  }

  static inline int s_count = 0;
  std::filesystem::path m_scene;
  pid_t m_pid = -1;
  int m_output = -1;
  int m_edits = 0;
  std::string m_pending;
};

}  // namespace quelbo::testing
