// A stand-in for the program in update tests, copied into a temporary folder and run
// there so that the files it swaps are its own.
//   updater_probe                         cleans up after an update, writes "started" beside itself
//   updater_probe check FEED              prints the update info or the error
//   updater_probe update FEED KEY [MAX]   checks the feed, then applies the announced download
//                                         (of at most MAX bytes)
// Time limits are short so that a stalled server fails quickly.
#include <fstream>
#include <iostream>
#include <string>

#include "backend/updater/updater.hpp"
#include "common/json.hpp"
#include "platform/paths.hpp"

using namespace quelbo;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  if (argc == 1) {
    updater::CleanOldExecutable();
    if (auto executable = platform::ExecutablePath())
      std::ofstream(executable->parent_path() / "started") << "started\n";
    return 0;
  }
  std::string mode = argv[1];
  updater::Settings settings = updater::DefaultSettings();
  settings.releaseKey = argc > 3 ? argv[3] : "";
  if (argc > 4) settings.maxDownloadBytes = std::stoul(argv[4]);
  settings.check = {.connectTimeout = 2s, .totalTimeout = 4s, .stallTimeout = 2s};
  settings.download = {.connectTimeout = 2s, .totalTimeout = std::nullopt, .stallTimeout = 2s};

  auto info = updater::CheckForUpdate(argc > 2 ? argv[2] : "", settings);
  if (!info) {
    std::cout << "error: " << info.error().message() << "\n";
    return 2;
  }
  if (mode == "check") {
    std::cout << json::Encode(*info) << "\n";
    return 0;
  }
  Status applied = updater::ApplyUpdate(info->DownloadUrl, settings);
  std::cout << "error: " << applied.error().message() << "\n";
  return 1;
}
