/*
 * Draws a scene into a PNG file and, when asked, writes each lobby slot's picture and text beside
 * it. DrawIntoFiles renders once and writes the picture. Only with an answers folder does it cut
 * the slots from that same drawing and pass them to writeAnswers. Every file goes out in one
 * atomic step with the same read-for-all permissions.
 */
#include "lobbysim/picture_files.hpp"

#include <fmt/format.h>

#include "backend/capture/png.hpp"
#include "platform/file.hpp"

namespace quelbo::lobbysim {
namespace {

// Read by programs of other users too, such as a Wine prefix's.
constexpr auto kReadableByAll = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                std::filesystem::perms::group_read | std::filesystem::perms::others_read;

Status writePNG(const std::filesystem::path& path, const capture::RgbaImage& picture) {
  TRY_ASSIGN(const std::string bytes, capture::EncodePNG(picture, capture::PngCompression::fast));
  return file::WriteAtomically(path, bytes, kReadableByAll);
}

Status writeAnswers(const std::filesystem::path& folder, const std::vector<SlotPicture>& slots) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Fail(fmt::format("cannot make {}: {}", folder.string(), error.message()));
  // Any entry whose name starts with "slot" is removed first, so a scene with fewer slots leaves
  // none of the earlier scene's slot files behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with("slot")) std::filesystem::remove(entry.path(), error);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // N counts from 1: slot index 0 becomes slot1.png and slot1.txt.
    const std::string name = (folder / fmt::format("slot{}", i + 1)).string();
    TRY(writePNG(name + ".png", slots[i].picture));
    TRY(file::WriteAtomically(name + ".txt", slots[i].text, kReadableByAll));
  }
  return {};
}

}  // namespace

Status DrawIntoFiles(const Scene& scene, int width, int height, const std::filesystem::path& picture,
                     const std::filesystem::path& answers) {
  const capture::RgbaImage drawn = RenderScene(scene, width, height);
  TRY(writePNG(picture, drawn));
  // Without an answers folder the slots are never cut.
  if (answers.empty()) return {};
  return writeAnswers(answers, CutSlots(scene, drawn));
}

}  // namespace quelbo::lobbysim
