#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelSurface.h"

namespace kora486 {

/// A solid pen one pixel wide (a pen of width 0): the outline of the shapes.
struct Pen {
    COLORREF color = RGB(0, 0, 0);

    friend bool operator==(const Pen&, const Pen&) = default;
};

/// A solid brush: the inside of the shapes.
struct Brush {
    COLORREF color = RGB(255, 255, 255);

    friend bool operator==(const Brush&, const Brush&) = default;
};

/// How logical coordinates become device pixels: one unit a pixel, the window origin (logical)
/// landing on the viewport origin (device). Zero origins make both the same.
struct Mapping {
    Point windowOrigin;
    Point viewportOrigin;

    friend bool operator==(const Mapping&, const Mapping&) = default;
};

/// The raster operation of a plain copy, the only one BitBlt knows.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

/// A device context: draws on the pixel surface selected into it, in logical coordinates, with
/// the selected pen and brush. A context made over a window's or a host's surface draws there;
/// a memory context draws on whatever surface is selected into it (nothing while none is).
/// Drawing is kept to the surface and to the clip rectangle, so no coordinate writes outside it.
/// Pens and brushes are values: selecting one answers the one it replaces, to be selected back.
class DeviceContext {
public:
    /// A memory context with no surface selected.
    DeviceContext() = default;
    /// A context that draws on `surface`, which must outlive it (or be deselected first).
    explicit DeviceContext(PixelSurface& surface) : surface_(&surface) {}

    /// A memory context that draws as this one does (32-bit pixels), with no surface selected.
    DeviceContext CreateCompatibleDC() const { return DeviceContext(); }
    /// A surface this context can take: width × height black pixels. Throws std::length_error
    /// unless PixelSurface::CanHold.
    PixelSurface CreateCompatibleBitmap(int32_t width, int32_t height) const {
        return PixelSurface(width, height);
    }

    /// Selects `surface` (null for none); answers the one selected before.
    PixelSurface* SelectSurface(PixelSurface* surface);
    PixelSurface* Surface() const { return surface_; }

    /// Selects a pen or a brush; answers the one selected before. A new context has a black pen
    /// and a white brush.
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);

    /// The box from (left, top) to (right, bottom), the right and bottom edges outside it: its
    /// border pixels in the pen, the rest in the brush. A box given the wrong way round is turned
    /// the right way; an empty one draws nothing.
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    /// The ellipse inscribed in the same box (see ShapeRows.h), its border pixels in the pen, the
    /// rest in the brush.
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    /// Fills the box with `brush` alone, without the pen.
    void FillRect(const Rect& box, const Brush& brush);

    /// Copies width × height pixels from `source` at (sourceX, sourceY) here at (x, y), each in
    /// its own context's logical coordinates; the part outside either surface is left out. False,
    /// copying nothing, for any raster operation but SRCCOPY, a negative size, or a context
    /// without a surface.
    bool BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const DeviceContext& source,
                int32_t sourceX, int32_t sourceY, uint32_t rop);

    Mapping GetMapping() const { return mapping_; }
    void SetMapping(const Mapping& mapping) { mapping_ = mapping; }
    /// A logical point or box in device pixels (held to 32 bits).
    Point LogicalToDevice(Point point) const;
    Rect LogicalToDevice(const Rect& box) const;

    /// Keeps drawing inside `clip` (device pixels) as well as the surface; none by default.
    void SetClip(std::optional<Rect> clip) { clip_ = clip; }
    std::optional<Rect> Clip() const { return clip_; }

private:
    /// The device pixels drawing may touch.
    Rect Visible() const;
    template <typename RowOf>
    void DrawShape(const Rect& logicalBox, RowOf rowOf);

    PixelSurface* surface_ = nullptr;
    Pen pen_;
    Brush brush_;
    Mapping mapping_;
    std::optional<Rect> clip_;
};

/// What a COM interface calls a device context.
using HDC = DeviceContext*;

}  // namespace kora486
