/*
 * Creates a file with a fresh random name in the system temporary folder, open for writing by its
 * owner only, and deletes it when the owning TempFile is released. Create tries random names until
 * an exclusive open succeeds, and the object then holds the path and the descriptor together.
 * WriteAndClose gives up the descriptor before it writes, so a second call fails, while the file
 * stays on disk until destruction or move-assignment unlinks it. A moved-from object keeps an
 * empty path and -1, so its release does nothing.
 */
#include "common/tempfile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <random>
#include <string>
#include <utility>

namespace quelbo::file {
namespace {

// Tries before giving up when names keep colliding (as good as impossible with 32 random bits).
constexpr int kAttempts = 1000;

// One generator per thread, seeded once from random_device, so threads never share generator
// state.
uint32_t randomNumber() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

}  // namespace

Result<TempFile> TempFile::Create(std::string_view prefix, std::string_view suffix) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return Fail(fmt::format("cannot find the temporary folder: {}", error.message()));
  // Starts at EEXIST so the loop runs at least once; any other error ends the loop at once, since
  // only a name collision is worth another try.
  int lastErrno = EEXIST;
  for (int attempt = 0; attempt < kAttempts && lastErrno == EEXIST; ++attempt) {
    auto path = folder / fmt::format("{}{}{}", prefix, randomNumber(), suffix);
    // O_EXCL: a file (or link) already at the name is an error, never opened.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile(std::move(path), fd);
    lastErrno = errno;
  }
  // The message shows the pattern with "*" in place of the number: prefix "scan-" and suffix
  // ".png" give "<folder>/scan-*.png".
  return Fail(fmt::format("cannot create {}: {}", (folder / fmt::format("{}*{}", prefix, suffix)).native(),
                          std::strerror(lastErrno)));
}

TempFile::TempFile(TempFile&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_fd(std::exchange(other.m_fd, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    release();
    m_path = std::exchange(other.m_path, {});
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

TempFile::~TempFile() { release(); }

void TempFile::release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_path.empty()) ::unlink(m_path.c_str());
  m_path.clear();
}

Status TempFile::WriteAndClose(std::string_view bytes) {
  if (m_fd < 0) return Fail(fmt::format("cannot write {}: already closed", m_path.native()));
  // Taking the descriptor out first means each path below closes it exactly once, and any later
  // call reports "already closed".
  int fd = std::exchange(m_fd, -1);
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      int code = errno;
      ::close(fd);
      return Fail(fmt::format("cannot write {}: {}", m_path.native(), std::strerror(code)));
    }
    // write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  // close can report a write error that was delayed until now, so its result decides success.
  if (::close(fd) != 0) return Fail(fmt::format("cannot write {}: {}", m_path.native(), std::strerror(errno)));
  return {};
}

}  // namespace quelbo::file
