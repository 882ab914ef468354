// A scene drawn into files instead of a window: for a game window stand-in that shows a
// picture file, and for a stand-in OCR engine that knows the slots' texts.
#pragma once

#include <filesystem>

#include "common/error.hpp"
#include "lobbysim/scene.hpp"

namespace quelbo::lobbysim {

// Draws the scene at width x height into the PNG file `picture`, replaced in one step so
// that a program watching the file never reads half of it. With a non-empty `answers`
// folder, also writes each lobby slot cut from the picture as slot<N>.png with its text
// as slot<N>.txt (N from 1), after removing the slot files of an earlier scene there.
Status DrawIntoFiles(const Scene& scene, int width, int height, const std::filesystem::path& picture,
                     const std::filesystem::path& answers);

}  // namespace quelbo::lobbysim
