// The self-update: asking the service for the latest release, replacing the running
// executable with a verified download, and removing what the last replacement left.
//
// Files beside the running executable: its path + ".tmp" holds the download, its path +
// ".old" the previous executable until the next start removes it.
#pragma once

#include <string>

#include "common/error.hpp"
#include "platform/http.hpp"
#include "protocol/records.hpp"

namespace quelbo::updater {

struct Settings {
  // The release public key (64 hex digits) that every installed executable must be signed
  // with; empty when this build cannot update itself.
  std::string releaseKey;
  platform::http::Limits check;     // the update check: bounded as a whole
  platform::http::Limits download;  // the download: bounded while it stalls, not in length
};

// The build's release key (the QUELBO_RELEASE_PUBLIC_KEY build setting) and the normal
// limits: 15 s to connect, 30 s for a check, a download failing after 30 s of stalling.
Settings DefaultSettings();

// Removes the ".old" file of an earlier update and says so on standard output
// ("Successfully cleaned up old executable." or "Failed to remove old executable: ...").
// Silent when there is none or the executable's path is unknown. Any thread.
void CleanOldExecutable();

// GETs the address (the service's update feed) and decodes the first JSON value of a 200
// answer of at most 1 MiB. Remembers the signature announced for the download address, for ApplyUpdate.
// Errors: "failed to check for updates: ...", "server returned status: N",
// "failed to parse update info: ...". Any thread.
Result<protocol::UpdateInfo> CheckForUpdate(const std::string& address, const Settings& settings = DefaultSettings());

// Downloads the executable at the address to the ".tmp" file, installs it only when the
// signature that the last check announced for this address verifies with the release
// key, makes it executable, swaps it in (the running one becomes ".old"), starts it and
// ends this process with exit code 0: on success it never returns. On failure the
// program goes on as before; a refused signature leaves no ".tmp" and renames nothing.
// Errors name the failed step (see updater.cpp). Any thread.
Status ApplyUpdate(const std::string& address, const Settings& settings = DefaultSettings());

}  // namespace quelbo::updater
