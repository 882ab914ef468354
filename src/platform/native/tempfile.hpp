// What each operating system implements for platform/tempfile.hpp. Not for callers
// outside the temporary-file facility.
#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <system_error>

namespace quelbo::file::native {

// Creates a new file at `path` and opens it for writing in binary mode: readable and
// writable by this user only, and not inherited by child processes. Fails with a code
// equal to std::errc::file_exists when anything (a link included) is already there.
std::expected<std::FILE*, std::error_code> CreateNewFile(const std::filesystem::path& path);

}  // namespace quelbo::file::native
