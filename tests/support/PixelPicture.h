#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelSurface.h"

namespace kora486::testing {

/// A part of a surface as text, a character a pixel and a string a row, so that a test compares
/// a drawing with a picture of it. `legend` names the pixels; any other pixel shows as '?'.
inline std::vector<std::string> Picture(const PixelSurface& surface,
                                        const std::map<uint32_t, char>& legend, Rect area) {
    std::vector<std::string> rows;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        std::string row;
        for (int32_t x = area.left; x < area.right; ++x) {
            const auto found = legend.find(surface.Pixel(x, y));
            row += found == legend.end() ? '?' : found->second;
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> Picture(const PixelSurface& surface,
                                        const std::map<uint32_t, char>& legend) {
    return Picture(surface, legend, Rect{0, 0, surface.Width(), surface.Height()});
}

}  // namespace kora486::testing
