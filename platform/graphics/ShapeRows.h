#pragma once

#include <cstdint>

#include "platform/graphics/Geometry.h"

namespace kora486 {

/// The columns a filled shape covers on one row of pixels, `first` to `last` both inside; none
/// when last < first.
struct RowSpan {
    int32_t first = 0;
    int32_t last = -1;

    bool IsEmpty() const { return last < first; }
    bool Contains(int32_t x) const { return x >= first && x <= last; }

    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// The shapes of the drawing primitives, row by row, for a box with left ≤ right and top ≤ bottom
// whose right and bottom edges lie outside it. A row outside the box is empty.

/// Every pixel of the box.
RowSpan RectangleRow(const Rect& box, int32_t y);

/// The pixels whose centres lie inside the ellipse inscribed in the box's area, with its middle
/// row(s) and column(s) whole: the shape the classic primitive draws, touching every edge of the
/// box, mirror-symmetric across both axes, the same turned a quarter as the box turned, and
/// exact (integer arithmetic) for any box of 32-bit edges.
RowSpan EllipseRow(const Rect& box, int32_t y);

}  // namespace kora486
