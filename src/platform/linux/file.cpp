// Crash-safe whole-file writes on Linux: mkstemp beside the target, fsync, rename(2).
#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quelbo::file {
namespace {

std::string describe(std::string_view step, const std::filesystem::path& path, int error) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(error);
}

// Owns the temporary file until it has been renamed into place.
class TempFile {
 public:
  // mkstemp replaces the six X's in place, so m_path ends up naming the created file; on failure
  // it returns -1, which becomes m_fd.
  explicit TempFile(const std::filesystem::path& target) : m_path(target.string() + ".XXXXXX") {
    m_fd = mkstemp(m_path.data());
  }
  ~TempFile() {
    if (m_fd >= 0) close(m_fd);
    // Skipped once committed, because by then the temporary name has been renamed over the target.
    if (!m_committed && m_fd != -1) unlink(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return m_fd; }
  const std::string& path() const { return m_path; }
  void committed() { m_committed = true; }

 private:
  std::string m_path;
  int m_fd = -1;
  bool m_committed = false;
};

Status writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried, and a short write just advances past the bytes
    // written and loops.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail(describe("cannot write", path, errno));
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// A rename lives in the folder's entries: they reach the disk when the folder is flushed.
Status syncFolder(const std::filesystem::path& file) {
  // A bare file name has an empty parent, so the current folder is flushed instead.
  std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(describe("cannot open folder", folder, errno));
  int synced = fsync(fd);
  // errno is kept before close can overwrite it.
  int error = errno;
  close(fd);
  if (synced != 0) return Fail(describe("cannot flush folder", folder, error));
  return {};
}

}  // namespace

Status WriteAtomically(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode) {
  TempFile temp(path);
  if (temp.fd() < 0) return Fail(describe("cannot create a temporary file for", path, errno));
  TRY(writeAll(temp.fd(), bytes, temp.path()));
  // Permissions are set on the descriptor before the flush and rename, so the file appears under
  // `path` already with its final mode.
  if (fchmod(temp.fd(), static_cast<mode_t>(mode)) != 0)
    return Fail(describe("cannot set permissions of", temp.path(), errno));
  if (fsync(temp.fd()) != 0) return Fail(describe("cannot flush", temp.path(), errno));
  // rename replaces `path` in one step, so a reader sees the old file or the new one, never a
  // partial one.
  if (rename(temp.path().c_str(), path.c_str()) != 0) return Fail(describe("cannot replace", path, errno));
  // Marked before the folder flush, so a failed flush reports its error but keeps the renamed file
  // in place.
  temp.committed();
  return syncFolder(path);
}

Status RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return Fail(describe("cannot rename " + from.string() + " to", to, errno));
  return syncFolder(to);
}

}  // namespace quelbo::file
