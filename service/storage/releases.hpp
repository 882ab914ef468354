// Published releases of the desktop program, for the update feed and its downloads.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "storage/sql.hpp"

namespace quelbo::service::storage {

struct Release {
  std::string version;    // the label the desktop program compares with its own
  std::string fileName;   // the executable's name in the downloads folder
  std::string signature;  // 128 hex digits: Ed25519 by the release key over the release manifest
  std::string notes;
  std::string sha256;  // 64 hex digits of the file's SHA-256; empty for releases of the old form
};

// The release added last, or nullopt when none is published.
Result<std::optional<Release>> LatestRelease(sql::Database& database);
// The release whose file has this name, or nullopt.
Result<std::optional<Release>> FindRelease(sql::Database& database, std::string_view fileName);
// Publishes a release; fails with ErrorKind::invalidInput when its version exists.
Status AddRelease(sql::Database& database, const Release& release);

}  // namespace quelbo::service::storage
