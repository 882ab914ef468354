// Crash-safe whole-file writes on Windows: a new file beside the target, flushed, then
// moved over it with MoveFileExW, which replaces the target in one step and returns only
// once the move is on disk (MOVEFILE_WRITE_THROUGH).
#include "platform/file.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <random>

#include "platform/win32/wide.hpp"

namespace quelbo::file {
namespace {

using platform::win32::LastErrorText;
using platform::win32::PathText;

std::string describe(std::string_view step, const std::filesystem::path& path) {
  return fmt::format("{} {}: {}", step, PathText(path), LastErrorText());
}

// Owns the temporary file until it has been moved into place.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_handle == INVALID_HANDLE_VALUE; ++attempt) {
      m_path = target;
      m_path += fmt::format(".{:08x}", random());
      m_handle = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (m_handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
  }
  ~TempFile() {
    close();
    if (!m_committed && m_created) DeleteFileW(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool created() {
    m_created = m_handle != INVALID_HANDLE_VALUE;
    return m_created;
  }
  HANDLE handle() const { return m_handle; }
  const std::filesystem::path& path() const { return m_path; }
  void close() {
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }
  void committed() { m_committed = true; }

 private:
  std::filesystem::path m_path;
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  bool m_created = false;
  bool m_committed = false;
};

Status writeAll(HANDLE handle, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return Fail(describe("cannot write", path));
    bytes.remove_prefix(written);
  }
  return {};
}

Status moveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail(describe(fmt::format("cannot rename {} to", PathText(from)), to));
  return {};
}

}  // namespace

// The permission bits have no Windows counterpart: the file takes the access rules of its
// folder, which for the program's files is the user's own.
Status WriteAtomically(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms) {
  TempFile temp(path);
  if (!temp.created()) return Fail(describe("cannot create a temporary file for", path));
  TRY(writeAll(temp.handle(), bytes, temp.path()));
  if (!FlushFileBuffers(temp.handle())) return Fail(describe("cannot flush", temp.path()));
  temp.close();
  TRY(moveOver(temp.path(), path));
  temp.committed();
  return {};
}

Status RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) { return moveOver(from, to); }

}  // namespace quelbo::file
