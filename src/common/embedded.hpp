// Files compiled into the program by quelbo_embed (cmake/Embed.cmake).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace quelbo::embedded {

struct File {
  std::string_view name;   // path relative to the embedded folder, '/'-separated
  std::string_view bytes;  // the whole file
};

// Returns the bytes of the file called `name` in `files`, or nothing when absent.
inline std::optional<std::string_view> Find(std::span<const File> files, std::string_view name) {
  for (const File& file : files) {
    if (file.name == name) return file.bytes;
  }
  return std::nullopt;
}

}  // namespace quelbo::embedded
