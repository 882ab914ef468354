/*
 * Creates a new file under a random name in the system's temporary folder, lets its owner write it
 * once, and deletes it when the owner goes. Create keeps drawing names until the native create
 * succeeds or fails for a reason other than a taken name. release closes the stream and removes
 * the path, and both the destructor and move assignment go through it.
 */
#include "platform/tempfile.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "platform/native/tempfile.hpp"

namespace quelbo::file {
namespace {

// Tries before giving up when names keep colliding (as good as impossible with 32 random bits).
constexpr int kAttempts = 1000;

// One generator per thread, seeded once, so concurrent Create calls share no state and need no
// lock.
uint32_t randomNumber() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

}  // namespace

Result<TempFile> TempFile::Create(std::string_view prefix, std::string_view suffix) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return Fail(fmt::format("cannot find the temporary folder: {}", error.message()));
  // Starting from file_exists makes the loop run at least once; it ends on success, on any other
  // error, or after kAttempts collisions.
  error = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < kAttempts && error == std::errc::file_exists; ++attempt) {
    auto path = folder / fmt::format("{}{}{}", prefix, randomNumber(), suffix);
    auto file = native::CreateNewFile(path);
    if (file) return TempFile(std::move(path), *file);
    error = file.error();
  }
  return Fail(
      fmt::format("cannot create {}: {}", (folder / fmt::format("{}*{}", prefix, suffix)).string(), error.message()));
}

TempFile::TempFile(TempFile&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_file(std::exchange(other.m_file, nullptr)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // Releasing first closes and removes this object's own file before it takes over the other's.
    release();
    m_path = std::exchange(other.m_path, {});
    m_file = std::exchange(other.m_file, nullptr);
  }
  return *this;
}

TempFile::~TempFile() { release(); }

void TempFile::release() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove(m_path, ignored);
  m_path.clear();
}

Status TempFile::WriteAndClose(std::string_view bytes) {
  if (m_file == nullptr) return Fail(fmt::format("cannot write {}: already closed", m_path.string()));
  // m_file is cleared before writing, so a later call reports "already closed" even when this
  // write fails.
  std::FILE* file = std::exchange(m_file, nullptr);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // errno is saved before fclose can overwrite it, so a failed write keeps its own cause.
  int code = errno;
  // Closing flushes what the stream still buffers, so it can fail too.
  if (std::fclose(file) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written) return Fail(fmt::format("cannot write {}: {}", m_path.string(), std::strerror(code)));
  return {};
}

}  // namespace quelbo::file
