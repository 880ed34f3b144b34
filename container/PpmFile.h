#pragma once

#include <optional>
#include <string>

#include "platform/graphics/PixelSurface.h"

namespace kora486 {

/// Writes `surface` to `path` as a binary PPM image: "P6", the width and height, 255, then the
/// red, green and blue bytes of each pixel, row after row from the top. Answers what went wrong,
/// or nothing when the file is whole.
std::optional<std::string> WritePpm(const std::string& path, const PixelSurface& surface);

}  // namespace kora486
