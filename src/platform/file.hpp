// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::file {

// The file's bytes. A missing file is an error of kind notFound.
Result<std::string> Read(const std::filesystem::path& path);

// Replaces the file's contents with `bytes`: writes a temporary file in the same folder,
// flushes it to disk and renames it over `path`, then flushes the folder, so a crash or a
// full disk never leaves a half-written file or loses the new name. On failure the old
// file is unchanged and no temporary file remains. The file ends up with the given
// permission bits.
Status WriteAtomically(const std::filesystem::path& path, std::string_view bytes,
                       std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write);

// Renames `from` to `to` (replacing a file there) within one folder and flushes the
// folder, so that the new name survives a crash.
Status RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quelbo::file
