/*
 * Draws on the selected PixelSurface. Each primitive maps its logical coordinates to device
 * pixels, cuts them to Visible() (the surface, narrowed by the optional clip), and writes only
 * pixels inside that area. Rectangle and Ellipse share DrawShape, which asks a ShapeRows function
 * for each row's span and chooses the pen or the brush for each pixel. FillRect uses a brush
 * alone. BitBlt copies a block between two contexts' surfaces. The Select methods swap in a value
 * and hand back the one it replaced.
 */
#include "platform/graphics/DeviceContext.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/graphics/ShapeRows.h"

namespace kora486 {

namespace {

// Clamps a 64-bit result to the 32-bit range, so a mapping that pushes a point past the limits
// pins it there instead of wrapping; e.g. INT32_MAX + 10 becomes INT32_MAX.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

PixelSurface* DeviceContext::SelectSurface(PixelSurface* surface) {
    PixelSurface* const previous = surface_;
    surface_ = surface;
    return previous;
}

Pen DeviceContext::SelectPen(const Pen& pen) {
    const Pen previous = pen_;
    pen_ = pen;
    return previous;
}

Brush DeviceContext::SelectBrush(const Brush& brush) {
    const Brush previous = brush_;
    brush_ = brush;
    return previous;
}

Point DeviceContext::LogicalToDevice(Point point) const {
    // The sums are done in 64 bits before clamping; window origin (100, 0) with viewport origin
    // (0, 0) puts logical x 150 at device x 50.
    return {Clamp32(int64_t{point.x} - mapping_.windowOrigin.x + mapping_.viewportOrigin.x),
            Clamp32(int64_t{point.y} - mapping_.windowOrigin.y + mapping_.viewportOrigin.y)};
}

Rect DeviceContext::LogicalToDevice(const Rect& box) const {
    const Point topLeft = LogicalToDevice(Point{box.left, box.top});
    const Point bottomRight = LogicalToDevice(Point{box.right, box.bottom});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

Rect DeviceContext::Visible() const {
    if (!surface_) {
        return {};
    }
    const Rect whole{0, 0, surface_->Width(), surface_->Height()};
    // Without a surface the result is empty, and intersecting anything with an empty rectangle
    // stays empty, so every drawing call then does nothing.
    return clip_ ? IntersectRect(whole, *clip_) : whole;
}

template <typename RowOf>
void DeviceContext::DrawShape(const Rect& logicalBox, RowOf rowOf) {
    // The box is normalized after mapping, so one given right to left still has left ≤ right, as
    // the row functions require.
    const Rect box = NormalizeRect(LogicalToDevice(logicalBox));
    const Rect visible = IntersectRect(Visible(), box);
    if (visible.IsEmpty()) {
        return;
    }
    const uint32_t penPixel = PixelOf(pen_.color);
    const uint32_t brushPixel = PixelOf(brush_.color);
    // Only visible rows are visited, but spans come from the whole box, so a shape cut by the clip
    // keeps its border at its true edges rather than at the clip edge.
    for (int32_t y = visible.top; y < visible.bottom; ++y) {
        const RowSpan row = rowOf(box, y);
        const int32_t from = std::max(row.first, visible.left);
        // row.last is inclusive while visible.right is not, hence the - 1.
        const int32_t to = std::min(row.last, visible.right - 1);
        if (from > to) {
            continue;
        }
        // The border: a pixel of the shape with a neighbour above, below, left or right that is
        // not. For a convex shape that is a line one pixel thin, each pixel touching the next.
        const RowSpan above = rowOf(box, y - 1);
        // Above the top row or below the bottom row the span is empty, so those rows are all
        // border; a 3×3 rectangle gets pen on rows 0 and 2, and on row 1 pen at x 0 and 2 with
        // brush at x 1.
        const RowSpan below = rowOf(box, y + 1);
        std::span<uint32_t> pixels = surface_->Row(y);
        for (int32_t x = from; x <= to; ++x) {
            const bool border =
                x == row.first || x == row.last || !above.Contains(x) || !below.Contains(x);
            pixels[static_cast<size_t>(x)] = border ? penPixel : brushPixel;
        }
    }
}

void DeviceContext::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DrawShape(Rect{left, top, right, bottom}, RectangleRow);
}

void DeviceContext::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DrawShape(Rect{left, top, right, bottom}, EllipseRow);
}

void DeviceContext::FillRect(const Rect& box, const Brush& brush) {
    // No pen and no border test; without a surface Visible() is empty and the loop never runs.
    const Rect visible = IntersectRect(Visible(), NormalizeRect(LogicalToDevice(box)));
    const uint32_t pixel = PixelOf(brush.color);
    for (int32_t y = visible.top; y < visible.bottom; ++y) {
        std::span<uint32_t> row = surface_->Row(y);
        std::fill(row.begin() + visible.left, row.begin() + visible.right, pixel);
    }
}

bool DeviceContext::BitBlt(int32_t x, int32_t y, int32_t width, int32_t height,
                           const DeviceContext& source, int32_t sourceX, int32_t sourceY,
                           uint32_t rop) {
    // The checks come before any mapping, so a refused call leaves both surfaces untouched.
    if (rop != SRCCOPY || width < 0 || height < 0 || !surface_ || !source.surface_) {
        return false;
    }
    const Point to = LogicalToDevice(Point{x, y});
    const Point from = source.LogicalToDevice(Point{sourceX, sourceY});
    // A destination pixel (dx, dy) takes the source pixel (dx + shiftX, dy + shiftY).
    const int64_t shiftX = int64_t{from.x} - to.x;
    const int64_t shiftY = int64_t{from.y} - to.y;
    const Rect visible = Visible();
    const PixelSurface& pixels = *source.surface_;
    // The -shiftX and -shiftY terms keep the source column and row at 0 or more.
    const int64_t left = std::max<int64_t>({to.x, visible.left, -shiftX});
    const int64_t top = std::max<int64_t>({to.y, visible.top, -shiftY});
    // The last term keeps the source column below the source width, as the matching one in bottom
    // does for rows.
    const int64_t right =
        std::min<int64_t>({int64_t{to.x} + width, visible.right, int64_t{pixels.Width()} - shiftX});
    const int64_t bottom = std::min<int64_t>(
        {int64_t{to.y} + height, visible.bottom, int64_t{pixels.Height()} - shiftY});
    if (left >= right || top >= bottom) {
        // A block that lies wholly outside either surface still counts as a successful copy of
        // zero pixels.
        return true;
    }
    const size_t count = static_cast<size_t>(right - left);
    // A copy within one surface may overlap itself; it goes through a copy of the source.
    const bool sameSurface = &pixels == surface_;
    std::vector<uint32_t> held;
    if (sameSurface) {
        // The snapshot means rows read later are not ones this copy has already overwritten.
        held.assign(pixels.Data(),
                    pixels.Data() + size_t(pixels.Width()) * size_t(pixels.Height()));
    }
    for (int64_t row = top; row < bottom; ++row) {
        const int64_t sourceRow = row + shiftY;
        // In the snapshot a pixel's index is sourceRow × width + column, the same layout as the
        // surface.
        const uint32_t* in =
            sameSurface ? held.data() + sourceRow * pixels.Width() + (left + shiftX)
                        : pixels.Row(static_cast<int32_t>(sourceRow)).data() + (left + shiftX);
        std::memcpy(surface_->Row(static_cast<int32_t>(row)).data() + left, in,
                    count * sizeof(uint32_t));
    }
    return true;
}

}  // namespace kora486
