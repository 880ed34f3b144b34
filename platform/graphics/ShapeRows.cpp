#include "platform/graphics/ShapeRows.h"

#include <cmath>

namespace kora486 {

namespace {

__extension__ typedef unsigned __int128 Wide;

// The largest s with s * s <= value.
uint64_t IntegerSqrt(uint64_t value) {
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
    while (Wide{s} * s > value) {
        --s;
    }
    while (Wide{s + 1} * (s + 1) <= value) {
        ++s;
    }
    return s;
}

}  // namespace

RowSpan RectangleRow(const Rect& box, int32_t y) {
    if (box.IsEmpty() || y < box.top || y >= box.bottom) {
        return {};
    }
    return {box.left, box.right - 1};
}

RowSpan EllipseRow(const Rect& box, int32_t y) {
    if (box.IsEmpty() || y < box.top || y >= box.bottom) {
        return {};
    }
    // In doubled coordinates every pixel centre (x + 1/2) is the odd number 2x + 1, the centre
    // of the box is left + right, and the semi-axes are the box's width w and height h. A pixel
    // is inside when u² h² + v² w² <= w² h², with u and v its centre's distances from the
    // centre; for this row that is u² <= w² (h² - v²) / h².
    const uint64_t w = static_cast<uint64_t>(box.Width());
    const uint64_t h = static_cast<uint64_t>(box.Height());
    const int64_t v = 2 * int64_t{y} + 1 - (int64_t{box.top} + box.bottom);
    if (v >= -1 && v <= 1) {
        // The middle row (or two) runs from edge to edge, as the classic outline does.
        return {box.left, box.right - 1};
    }
    const uint64_t distance = static_cast<uint64_t>(v < 0 ? -v : v);
    const Wide v2 = Wide{distance} * distance;  // |v| < h, so v² < h²
    const Wide h2 = Wide{h} * h;
    uint64_t u = IntegerSqrt(static_cast<uint64_t>(Wide{w} * w * (h2 - v2) / h2));
    // u is a centre's distance, so it has the parity of w + 1: even for an odd width, whose
    // middle column is one pixel, odd for an even width, whose middle is two. Every row holds
    // the middle column(s), so the ellipse reaches the top and bottom edges too.
    const uint64_t parity = (w + 1) & 1;
    if ((u & 1) != parity) {
        u = u == 0 ? 1 : u - 1;
    }
    const int64_t sum = int64_t{box.left} + box.right;
    const int64_t reach = static_cast<int64_t>(u);
    return {static_cast<int32_t>((sum - 1 - reach) / 2),
            static_cast<int32_t>((sum - 1 + reach) / 2)};
}

}  // namespace kora486
