#pragma once

#include <cstdint>

namespace kora486 {

/// A colour as the drawing primitives take it: 0x00BBGGRR.
using COLORREF = uint32_t;

/// A colour as OLE properties hold it: a COLORREF when the high byte is 0, a system colour
/// (0x80000000 | index, see SystemColors.h) when it is 0x80.
using OLE_COLOR = uint32_t;

constexpr COLORREF RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t{red} | (uint32_t{green} << 8) | (uint32_t{blue} << 16);
}

constexpr uint8_t GetRValue(COLORREF color) {
    return static_cast<uint8_t>(color);
}
constexpr uint8_t GetGValue(COLORREF color) {
    return static_cast<uint8_t>(color >> 8);
}
constexpr uint8_t GetBValue(COLORREF color) {
    return static_cast<uint8_t>(color >> 16);
}

/// A surface's pixel (0x00RRGGBB, as an image with 32-bit RGB pixels holds it) for a colour.
constexpr uint32_t PixelOf(COLORREF color) {
    return (uint32_t{GetRValue(color)} << 16) | (uint32_t{GetGValue(color)} << 8) |
           GetBValue(color);
}

/// The colour of a surface's pixel.
constexpr COLORREF ColorOfPixel(uint32_t pixel) {
    return RGB(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
               static_cast<uint8_t>(pixel));
}

}  // namespace kora486
