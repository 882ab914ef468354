// Publishing a release of the desktop program: its executable is copied into the
// downloads folder and announced by the update feed from then on.
#pragma once

#include <filesystem>
#include <string>

#include "storage/sql.hpp"

namespace quelbo::service {

struct NewRelease {
  std::string version;  // 1 to 64 of A-Z a-z 0-9 . _ + -
  std::filesystem::path file;
  std::string signature;  // 128 lower-case hex digits: quelbo-releasesign sign of this version and file
  std::string notes;
};

// Validates the release, copies its file into downloadsDir as "quelbo-VERSION" and
// records it with the SHA-256 of the copy, which the update feed announces. Returns the file name. Fails with
// ErrorKind::invalidInput for a bad version or signature, a missing file or a version that exists; leaves no copy
// behind on failure.
Result<std::string> PublishRelease(sql::Database& database, const std::filesystem::path& downloadsDir,
                                   const NewRelease& release);

}  // namespace quelbo::service
