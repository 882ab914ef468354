// Makes tests/fixtures/fake-browser the user's default browser for http and https, through
// the settings files GIO reads (a desktop entry and mimeapps.list under `folder`). The
// script appends every address it is asked to open to `log`. GIO reads these folders once,
// so this runs before anything in the test process uses GIO.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quelbo::testing {

inline void InstallFakeBrowser(const std::filesystem::path& folder, const std::filesystem::path& log) {
  std::filesystem::create_directories(folder / "data" / "applications");
  std::filesystem::create_directories(folder / "config");
  std::ofstream(folder / "data" / "applications" / "fake-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" << QUELBO_SOURCE_DIR
      << "/tests/fixtures/fake-browser %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(folder / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
         "x-scheme-handler/https=fake-browser.desktop\n";
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("QUELBO_BROWSER_LOG", log.c_str(), 1);
}

// What the fake browser has written down so far ("" before its first address).
inline std::string FakeBrowserLog(const std::filesystem::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quelbo::testing
