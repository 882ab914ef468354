// The self-update: asking the service for the latest release, replacing the running
// executable with a verified download, and removing what the last replacement left.
//
// Files beside the running executable: its path + ".tmp" holds the download, its path +
// ".old" the previous executable until the next start removes it.
#pragma once

#include <cstddef>
#include <string>

#include "common/error.hpp"
#include "platform/http.hpp"
#include "protocol/records.hpp"

namespace quelbo::updater {

// The largest update download accepted.
inline constexpr size_t kMaxDownloadBytes = size_t{256} << 20;

struct Settings {
  // The release public key (64 hex digits) that every installed executable must be signed
  // with; empty when this build cannot update itself.
  std::string releaseKey;
  std::string runningVersion;  // only later versions are installed
  size_t maxDownloadBytes = kMaxDownloadBytes;
  platform::http::Limits check;     // the update check: bounded as a whole
  platform::http::Limits download;  // the download: bounded while it stalls, and in size by maxDownloadBytes
};

// The build's release key (the QUELBO_RELEASE_PUBLIC_KEY build setting), its version and
// the normal limits: 15 s to connect, 30 s for a check, a download failing after 30 s of
// stalling or past kMaxDownloadBytes.
Settings DefaultSettings();

// Removes the ".old" file of an earlier update and says so on standard output
// ("Successfully cleaned up old executable." or "Failed to remove old executable: ...").
// Silent when there is none or the executable's path is unknown. Any thread.
void CleanOldExecutable();

// GETs the address (the service's update feed, redirects followed) and decodes the first
// JSON value of a 200 answer of at most 1 MiB. A feed naming another version than the
// running one must name a later one, or the check fails ("failed to check for updates:
// update version ... is not newer than the running version ..."), so that no downgrade is
// offered. Remembers what the feed announced for the download address (version, SHA-256,
// signature), for ApplyUpdate; a feed of the old form, without "sha256", is logged as one
// that will not be installed automatically. Errors: "failed to check for updates: ...",
// "server returned status: N", "failed to parse update info: ...". Any thread.
Result<protocol::UpdateInfo> CheckForUpdate(const std::string& address, const Settings& settings = DefaultSettings());

// Installs the release that the last check announced for this address, only when its
// release manifest (version + SHA-256, protocol/release.hpp) is signed by the release key
// and its version is later than the running one; nothing is downloaded otherwise. Streams
// the download to the ".tmp" file while hashing it (redirects followed to https only, at
// most maxDownloadBytes), installs it only when its SHA-256 is the signed one, makes it
// executable, swaps it in (the running one becomes ".old"), starts it and ends this
// process with exit code 0: on success it never returns. On failure the program goes on
// as before; a refused release (signature, version, size or digest) leaves no ".tmp" and
// renames nothing. Errors name the failed step (see updater.cpp). Any thread.
Status ApplyUpdate(const std::string& address, const Settings& settings = DefaultSettings());

}  // namespace quelbo::updater
