// Temporary files that are created new and removed by their owner.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::file {

// A file created in the system's temporary folder, open for writing until Close, and
// removed when its owner goes away (on every path, errors and exceptions included).
class TempFile {
 public:
  // Creates "<prefix><random decimal number><suffix>" in the temporary folder ($TMPDIR or
  // /tmp on Linux), readable by this user only. The file is always new: a name already taken is never reused, so
  // concurrent callers never share a file. Error: "cannot create <folder>/<prefix>*<suffix>: reason". Safe from any
  // thread.
  static Result<TempFile> Create(std::string_view prefix, std::string_view suffix);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return m_path; }
  // Writes all of `bytes`, then closes the file (the file itself stays until the owner
  // goes). Errors name the path and the cause; the file is closed either way.
  Status WriteAndClose(std::string_view bytes);

 private:
  TempFile(std::filesystem::path path, std::FILE* file) : m_path(std::move(path)), m_file(file) {}
  void release();

  std::filesystem::path m_path;
  std::FILE* m_file = nullptr;  // null once closed
};

}  // namespace quelbo::file
