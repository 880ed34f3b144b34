#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

namespace kora486 {

/// A rectangle of 32-bit pixels, 0x00RRGGBB each, row after row from the top with no padding:
/// the memory behind a bitmap, a window or a host's image (it is the layout of a Qt image in
/// Format_RGB32, so a host can show it without converting).
class PixelSurface {
public:
    /// The largest surface: 64 Mi pixels (256 MiB), far beyond any screen, so that a size from
    /// outside cannot ask for unbounded memory.
    static constexpr int64_t MaxPixels = int64_t{1} << 26;

    /// Whether a surface of this size can be made: neither side negative, at most MaxPixels.
    static bool CanHold(int64_t width, int64_t height) {
        return width >= 0 && height >= 0 && width <= MaxPixels && height <= MaxPixels &&
               width * height <= MaxPixels;
    }

    /// An empty surface, 0 by 0.
    PixelSurface() = default;
    /// A surface of width × height pixels of `fill`. Throws std::length_error unless CanHold.
    PixelSurface(int32_t width, int32_t height, uint32_t fill = 0);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

    /// The pixel at (x, y), which must lie on the surface.
    uint32_t Pixel(int32_t x, int32_t y) const {
        assert(Contains(x, y));
        return pixels_[Index(x, y)];
    }
    void SetPixel(int32_t x, int32_t y, uint32_t pixel) {
        assert(Contains(x, y));
        pixels_[Index(x, y)] = pixel;
    }

    /// One row, which must lie on the surface.
    std::span<uint32_t> Row(int32_t y) {
        assert(y >= 0 && y < height_);
        return {pixels_.data() + Index(0, y), Stride()};
    }
    std::span<const uint32_t> Row(int32_t y) const {
        assert(y >= 0 && y < height_);
        return {pixels_.data() + Index(0, y), Stride()};
    }

    /// Every pixel, row after row; Width() pixels (4 × Width() bytes) a row.
    const uint32_t* Data() const { return pixels_.data(); }

    /// Makes the surface width × height pixels of `fill`, its content lost. Throws
    /// std::length_error unless CanHold.
    void Reset(int32_t width, int32_t height, uint32_t fill = 0);

    friend bool operator==(const PixelSurface&, const PixelSurface&) = default;

private:
    size_t Stride() const { return static_cast<size_t>(width_); }
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * Stride() + static_cast<size_t>(x);
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

}  // namespace kora486
