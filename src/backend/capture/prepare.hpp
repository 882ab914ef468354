// Preparation of a zone picture for text recognition. Internal to the capture module;
// declared here for CaptureZones and the tests.
#pragma once

#include "backend/capture/image.hpp"

namespace quelbo::capture {

// The zone enlarged three times with a Lanczos filter of support 3, turned grey
// (trunc(0.299 R + 0.587 G + 0.114 B + 0.5)), then brightness and contrast applied (both
// in percent, clamped to -100..100) and inverted, so that light text on a dark ground
// becomes dark text on a light one. Alpha is resampled and otherwise kept. An empty
// image gives an empty image. Any thread.
RgbaImage preprocessImage(const RgbaImage& image, double contrast, double brightness);

}  // namespace quelbo::capture
