// Runs quelbo-lobby-sim for a test: writes its scene file, starts it, waits until it has
// drawn, and stops it when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::testing {

class LobbySim {
 public:
  LobbySim(const std::string& sceneJson, const std::string& geometry, const std::string& title = "DeadByDaylight")
      : m_scene(m_dir / "scene.json") {
    writeScene(sceneJson);
    process::Command command{
        .program = QUELBO_BINARY_DIR "/tools/lobbysim/quelbo-lobby-sim",
        .arguments = {"--scene", m_scene.string(), "--geometry", geometry, "--title", title},
    };
    auto started = process::Child::Start(command);
    if (!started) {
      ADD_FAILURE() << started.error().message();
      return;
    }
    m_child.emplace(std::move(*started));
    waitUntilShown();
  }

  ~LobbySim() {
    if (m_child) (void)m_child->Stop(std::chrono::seconds(5));
  }

  // Replaces the scene and waits until the window shows it.
  void show(const std::string& sceneJson) {
    // A changed file must differ in size or time stamp; the size alone may not change.
    // The new file takes the old one's place whole, so the simulator sees one change.
    const std::filesystem::path next = m_scene.string() + ".next";
    std::ofstream(next, std::ios::trunc) << sceneJson;
    std::filesystem::last_write_time(next,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++m_edits));
    std::filesystem::rename(next, m_scene);
    waitUntilShown();
  }

 private:
  void writeScene(const std::string& json) { std::ofstream(m_scene, std::ios::trunc) << json; }

  // Waits up to 20 s for the simulator's next "showing" line (it prints one per drawing).
  void waitUntilShown() {
    const size_t wanted = m_shown + 1;
    auto drawn = [&](const process::Output& output) {
      size_t count = 0;
      for (size_t at = output.standardOutput.find("showing"); at != std::string::npos;
           at = output.standardOutput.find("showing", at + 1)) {
        ++count;
      }
      return count >= wanted;
    };
    if (m_child && m_child->WaitForOutput(drawn, std::chrono::seconds(20))) {
      m_shown = wanted;
      return;
    }
    ADD_FAILURE() << "quelbo-lobby-sim did not draw its scene"
                  << (m_child ? ": " + m_child->OutputSoFar().standardError : std::string());
  }

  TempDir m_dir;
  std::filesystem::path m_scene;
  std::optional<process::Child> m_child;
  size_t m_shown = 0;  // "showing" lines seen so far
  int m_edits = 0;
};

}  // namespace quelbo::testing
