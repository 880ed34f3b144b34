#pragma once

#include <algorithm>
#include <cstdint>

namespace kora486 {

/// A point, in whatever units its user says (logical, device or window coordinates).
struct Point {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

/// A size; in HIMETRIC (hundredths of a millimetre) when it is an OLE extent.
struct Size {
    int32_t cx = 0;
    int32_t cy = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

/// A rectangle as the drawing primitives take it: the left and top edges are inside, the right
/// and bottom edges are not, so (0, 0, 3, 2) covers three by two pixels.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    /// Widths and heights of any two 32-bit edges fit in 64 bits.
    int64_t Width() const { return int64_t{right} - left; }
    int64_t Height() const { return int64_t{bottom} - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

/// The COM names of the same records.
using POINTL = Point;
using SIZEL = Size;
using RECTL = Rect;

/// The part both rectangles cover; empty when they do not meet.
inline Rect IntersectRect(const Rect& a, const Rect& b) {
    const Rect both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    return both.IsEmpty() ? Rect{} : both;
}

/// The smallest rectangle that holds both; an empty one adds nothing.
inline Rect UnionRect(const Rect& a, const Rect& b) {
    if (a.IsEmpty()) {
        return b.IsEmpty() ? Rect{} : b;
    }
    if (b.IsEmpty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

/// The same rectangle with left ≤ right and top ≤ bottom.
inline Rect NormalizeRect(const Rect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

}  // namespace kora486
