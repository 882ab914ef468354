/*
 * Updates the program in two calls. CheckForUpdate fetches and decodes the feed, refuses a
 * downgrade, and records the announced version, SHA-256 and signature under the download address.
 * ApplyUpdate looks that record up, checks the signed manifest and the version before downloading
 * anything, and streams the file to ".tmp" while hashing it. If the digest matches, it swaps the
 * executable and starts the new one. The process-wide map is the only state the two calls share,
 * so an address that no check announced cannot be installed. CleanOldExecutable removes the ".old"
 * file that a swap leaves.
 */
#include "backend/updater/updater.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "backend/updater/signature.hpp"
#include "backend/updater/version.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "common/version.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "protocol/release.hpp"

namespace quelbo::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 1 << 20 is 1,048,576 bytes, the limit on a feed body.
constexpr size_t kMaxUpdateInfoBytes = 1 << 20;

// What an update check announced for a download address: the values of the signed
// release manifest.
struct Announcement {
  std::string version;
  std::string sha256;
  std::string signature;
};

// A mutex-guarded map from download address to announcement. A later check for the same address
// replaces the entry, and For returns a copy so the lock is not held afterwards.
class Announcements {
 public:
  void Remember(const std::string& address, Announcement announcement) {
    std::lock_guard lock(m_mutex);
    m_announced[address] = std::move(announcement);
  }
  std::optional<Announcement> For(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto found = m_announced.find(address);
    if (found == m_announced.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, Announcement> m_announced;
};

// A function-local static, created once and shared by every thread.
Announcements& announcements() {
  static Announcements instance;
  return instance;
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  // The suffix is added to the whole path, so "app.exe" becomes "app.exe.old" rather than losing
  // its extension.
  return fs::path(path.string() + std::string(suffix));
}

// Only the message text of the code is kept.
Error systemError(const std::error_code& code) { return Error(code.message()); }

Status checkNewer(std::string_view version, std::string_view running) {
  // Parse errors pass through unchanged. Equal versions are not newer, so "1.2.0" against "1.2"
  // fails.
  TRY_ASSIGN(bool newer, IsNewerVersion(version, running));
  if (!newer) {
    return Fail(fmt::format("update version {} is not newer than the running version {}", text::Quote(version),
                            text::Quote(running)));
  }
  return {};
}

// The announcement that ApplyUpdate may install: signed by the release key in the
// manifest form, for a later version than the running one.
Status checkAnnouncement(const std::optional<Announcement>& announced, const Settings& settings) {
  // An empty signature is refused in the same way as a missing announcement.
  if (!announced || announced->signature.empty()) return Fail("update signature is missing or invalid");
  if (announced->sha256.empty()) {
    return Fail("update feed is in the old form (no sha256) and cannot be installed automatically");
  }
  // The signature covers a manifest built from both the version and the digest, so changing either
  // one makes verification fail.
  std::string manifest = protocol::ReleaseManifest(announced->version, announced->sha256);
  if (!VerifySignature(manifest, announced->signature, settings.releaseKey)) {
    return Fail("update signature is missing or invalid");
  }
  // The version is compared only after the signature has proved the announcement genuine.
  return checkNewer(announced->version, settings.runningVersion);
}

// Streams a 200 answer into `file`, creating it only once the status is known, and
// returns the SHA-256 of what was written.
Result<std::string> download(const std::string& address, const fs::path& file, const Settings& settings) {
  std::ofstream out;
  protocol::Sha256 hash;
  std::optional<Error> fileError;  // set when the file, not the transfer, failed
  // The file is opened lazily, from the sink's first chunk.
  auto create = [&]() -> Status {
    out.open(file, std::ios::binary | std::ios::trunc);
    if (!out) return FailWrap("failed to create temp file", Error(std::strerror(errno)));
    return {};
  };
  auto sink = [&](std::string_view chunk) -> Status {
    // Only the first chunk opens the file; later chunks write into the stream that is already
    // open.
    Status written = out.is_open() ? Status() : create();
    if (written && !out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
      written = FailWrap("failed to write update file", Error(std::strerror(errno)));
    }
    if (!written) {
      // Recording the file's failure lets the code after Stream tell it apart from a transport
      // failure. Returning the error makes Stream stop.
      fileError = written.error();
      return written;
    }
    // Only chunks that were written successfully are hashed, so the digest describes the file's
    // content.
    hash.Add(chunk);
    return written;
  };
  platform::http::Request request{
      .address = address, .limits = settings.download, .redirects = platform::http::Redirects::httpsOnly};
  request.limits.maxBodyBytes = settings.maxDownloadBytes;
  auto status = platform::http::Stream(request, sink);
  // The file's error is reported instead of the transport's abort that it caused.
  if (fileError) return Fail(*fileError);
  if (!status) {
    // Too large is a refusal: nothing of it is kept. A body that stopped half way leaves
    // the partial file, as a failed write does.
    if (status.error().kind() == ErrorKind::tooLarge) {
      std::error_code ignored;
      fs::remove(file, ignored);
      return FailWrap("failed to download update", status.error());
    }
    // An open file means part of the body was already written.
    return FailWrap(out.is_open() ? "failed to write update file" : "failed to download update", status.error());
  }
  if (*status != 200) return Fail(fmt::format("download failed with status: {}", *status));
  // A body of zero length still produces an empty file, and its digest is that of empty input.
  if (!out.is_open()) TRY(create());  // an empty body
  // The stream is flushed and closed before the file is compared and renamed.
  out.flush();
  out.close();
  return hash.FinishHex();
}

// Moves the running executable aside and the verified download into its place.
Status swapIn(const fs::path& executable, const fs::path& download) {
  std::error_code code;
  // Sets mode 0755, so the owner has full access and everyone else may read and execute.
  fs::permissions(download,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  code);
  if (code) return FailWrap("failed to make update executable", systemError(code));
  fs::path old = withSuffix(executable, ".old");
  // Any failure here, such as there being no ".old", does not count, because the next rename sets
  // or clears code.
  fs::remove(old, code);
  fs::rename(executable, old, code);
  if (code) return FailWrap("failed to rename current executable", systemError(code));
  fs::rename(download, executable, code);
  if (code) {
    std::error_code ignored;
    // Moving the original back leaves a working executable at its path.
    fs::rename(old, executable, ignored);
    return FailWrap("failed to replace executable", systemError(code));
  }
  return {};
}

}  // namespace

Settings DefaultSettings() {
  return Settings{
      .releaseKey = QUELBO_RELEASE_PUBLIC_KEY,
      .runningVersion = std::string(kVersion),
      .maxDownloadBytes = kMaxDownloadBytes,
      .check = {.connectTimeout = 15s, .totalTimeout = 30s, .stallTimeout = 30s},
      .download = {.connectTimeout = 15s, .totalTimeout = std::nullopt, .stallTimeout = 30s},
  };
}

void CleanOldExecutable() {
  auto executable = platform::ExecutablePath();
  if (!executable) return;
  fs::path old = withSuffix(*executable, ".old");
  std::error_code code;
  // An error while checking is treated as no file.
  if (!fs::exists(old, code) || code) return;
  // remove answers false without an error when the file vanished in between, and the message then
  // says "not removed".
  if (!fs::remove(old, code) || code) {
    PrintLine(fmt::format("Failed to remove old executable: {}", code ? code.message() : "not removed"));
    return;
  }
  PrintLine("Successfully cleaned up old executable.");
}

Result<protocol::UpdateInfo> CheckForUpdate(const std::string& address, const Settings& settings) {
  platform::http::Request request{.address = address, .limits = settings.check};
  request.limits.maxBodyBytes = kMaxUpdateInfoBytes;
  // The check follows any redirect, unlike the download.
  request.redirects = platform::http::Redirects::follow;
  std::string body;
  auto collect = [&](std::string_view chunk) -> Status {
    body.append(chunk);
    return {};
  };
  auto status = platform::http::Stream(request, collect);
  if (!status) return FailWrap("failed to check for updates", status.error());
  if (*status != 200) return Fail(fmt::format("server returned status: {}", *status));
  // Only the first JSON value is decoded; anything after it is ignored.
  auto info = json::Decode<protocol::UpdateInfo>(body, json::Trailing::ignore);
  if (!info) return FailWrap("failed to parse update info", info.error());
  // The same label as the running version offers nothing; any other must be a later one.
  if (info->LatestVersion != settings.runningVersion) {
    if (Status newer = checkNewer(info->LatestVersion, settings.runningVersion); !newer) {
      return FailWrap("failed to check for updates", newer.error());
    }
  }
  if (info->Sha256.empty()) {
    Log("Update feed {} is in the old form (no sha256; its signature covers the file alone): "
        "version {} will not be installed automatically",
        text::Quote(address), text::Quote(info->LatestVersion));
  }
  // The record is kept under DownloadUrl rather than the feed address. It is stored even without a
  // digest, so ApplyUpdate can refuse such a feed with its own message.
  announcements().Remember(info->DownloadUrl, {info->LatestVersion, info->Sha256, info->Signature});
  return info;
}

Status ApplyUpdate(const std::string& address, const Settings& settings) {
  auto executable = platform::ExecutablePath();
  if (!executable) return FailWrap("failed to get executable path", executable.error());
  if (settings.releaseKey.empty()) return Fail("automatic update is not available in this build");
  // What is not signed for a later version is not worth downloading.
  std::optional<Announcement> announced = announcements().For(address);
  // These checks happen before any byte is downloaded.
  TRY(checkAnnouncement(announced, settings));

  fs::path temporary = withSuffix(*executable, ".tmp");
  TRY_ASSIGN(std::string sha256, download(address, temporary, settings));
  // announced is set here, because checkAnnouncement succeeded.
  if (sha256 != announced->sha256) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Fail("downloaded update does not match its signed SHA-256");
  }
  TRY(swapIn(*executable, temporary));
  // If the start fails, the swap is not undone and this process keeps running.
  if (Status started = process::StartDetached(*executable); !started) {
    return FailWrap("failed to start new executable", started.error());
  }
  // No shutdown work: the new executable is already running.
  std::_Exit(0);
}

}  // namespace quelbo::updater
