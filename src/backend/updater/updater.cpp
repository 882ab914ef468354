#include "backend/updater/updater.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "backend/updater/signature.hpp"
#include "common/json.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace quelbo::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr size_t kMaxUpdateInfoBytes = 1 << 20;

// The signatures announced by update checks, by download address.
class Announcements {
 public:
  void Remember(const std::string& address, const std::string& signature) {
    std::lock_guard lock(m_mutex);
    m_signatures[address] = signature;
  }
  std::string SignatureFor(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto found = m_signatures.find(address);
    return found == m_signatures.end() ? std::string() : found->second;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, std::string> m_signatures;
};

Announcements& announcements() {
  static Announcements instance;
  return instance;
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.string() + std::string(suffix));
}

Error systemError(const std::error_code& code) { return Error(code.message()); }

// Streams a 200 answer into `file`, creating it only once the status is known.
Status download(const std::string& address, const fs::path& file, const platform::http::Limits& limits) {
  std::ofstream out;
  std::optional<Error> fileError;  // set when the file, not the transfer, failed
  auto create = [&]() -> Status {
    out.open(file, std::ios::binary | std::ios::trunc);
    if (!out) return FailWrap("failed to create temp file", Error(std::strerror(errno)));
    return {};
  };
  auto sink = [&](std::string_view chunk) -> Status {
    Status written = out.is_open() ? Status() : create();
    if (written && !out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
      written = FailWrap("failed to write update file", Error(std::strerror(errno)));
    }
    if (!written) fileError = written.error();
    return written;
  };
  auto status = platform::http::Stream({.address = address, .limits = limits}, sink);
  if (fileError) return Fail(*fileError);
  if (!status) {
    // A body that stopped half way leaves the partial file, as a failed write does.
    return FailWrap(out.is_open() ? "failed to write update file" : "failed to download update", status.error());
  }
  if (*status != 200) return Fail(fmt::format("download failed with status: {}", *status));
  if (!out.is_open()) TRY(create());  // an empty body
  out.flush();
  out.close();
  return {};
}

// Moves the running executable aside and the verified download into its place.
Status swapIn(const fs::path& executable, const fs::path& download) {
  std::error_code code;
  fs::permissions(download,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  code);
  if (code) return FailWrap("failed to make update executable", systemError(code));
  fs::path old = withSuffix(executable, ".old");
  fs::remove(old, code);
  fs::rename(executable, old, code);
  if (code) return FailWrap("failed to rename current executable", systemError(code));
  fs::rename(download, executable, code);
  if (code) {
    std::error_code ignored;
    fs::rename(old, executable, ignored);
    return FailWrap("failed to replace executable", systemError(code));
  }
  return {};
}

}  // namespace

Settings DefaultSettings() {
  return Settings{
      .releaseKey = QUELBO_RELEASE_PUBLIC_KEY,
      .check = {.connectTimeout = 15s, .totalTimeout = 30s, .stallTimeout = 30s},
      .download = {.connectTimeout = 15s, .totalTimeout = std::nullopt, .stallTimeout = 30s},
  };
}

void CleanOldExecutable() {
  auto executable = platform::ExecutablePath();
  if (!executable) return;
  fs::path old = withSuffix(*executable, ".old");
  std::error_code code;
  if (!fs::exists(old, code) || code) return;
  if (!fs::remove(old, code) || code) {
    PrintLine(fmt::format("Failed to remove old executable: {}", code ? code.message() : "not removed"));
    return;
  }
  PrintLine("Successfully cleaned up old executable.");
}

Result<protocol::UpdateInfo> CheckForUpdate(const std::string& address, const Settings& settings) {
  platform::http::Request request{.address = address, .limits = settings.check};
  request.limits.maxBodyBytes = kMaxUpdateInfoBytes;
  std::string body;
  auto collect = [&](std::string_view chunk) -> Status {
    body.append(chunk);
    return {};
  };
  auto status = platform::http::Stream(request, collect);
  if (!status) return FailWrap("failed to check for updates", status.error());
  if (*status != 200) return Fail(fmt::format("server returned status: {}", *status));
  auto info = json::Decode<protocol::UpdateInfo>(body, json::Trailing::ignore);
  if (!info) return FailWrap("failed to parse update info", info.error());
  announcements().Remember(info->DownloadUrl, info->Signature);
  return info;
}

Status ApplyUpdate(const std::string& address, const Settings& settings) {
  auto executable = platform::ExecutablePath();
  if (!executable) return FailWrap("failed to get executable path", executable.error());
  if (settings.releaseKey.empty()) return Fail("automatic update is not available in this build");
  // Without a signature nothing could be installed: not even worth downloading.
  std::string signature = announcements().SignatureFor(address);
  if (signature.empty()) return Fail("update signature is missing or invalid");

  fs::path temporary = withSuffix(*executable, ".tmp");
  TRY(download(address, temporary, settings.download));
  if (!VerifyFileSignature(temporary, signature, settings.releaseKey)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Fail("update signature is missing or invalid");
  }
  TRY(swapIn(*executable, temporary));
  if (Status started = process::StartDetached(*executable); !started) {
    return FailWrap("failed to start new executable", started.error());
  }
  // No shutdown work: the new executable is already running.
  std::_Exit(0);
}

}  // namespace quelbo::updater
