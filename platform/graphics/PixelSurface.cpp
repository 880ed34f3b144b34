/*
 * Builds a surface's pixel storage. The size is checked with CanHold before anything changes, so a
 * negative or oversized request throws std::length_error and leaves the surface as it was.
 */
#include "platform/graphics/PixelSurface.h"

#include <stdexcept>
#include <string>

namespace kora486 {

PixelSurface::PixelSurface(int32_t width, int32_t height, uint32_t fill) {
    Reset(width, height, fill);
}

void PixelSurface::Reset(int32_t width, int32_t height, uint32_t fill) {
    if (!CanHold(width, height)) {
        throw std::length_error("a pixel surface of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels");
    }
    // CanHold caps the product at MaxPixels, so it cannot overflow size_t.
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    width_ = width;
    height_ = height;
}

}  // namespace kora486
