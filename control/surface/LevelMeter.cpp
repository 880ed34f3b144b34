#include "surface/LevelMeter.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/graphics/PixelSurface.h"
#include "platform/graphics/SystemColors.h"

namespace kora486 {

namespace {

// The thresholds (dB) of each group's last segment, and how far apart its thresholds lie: the
// low segments rise in sixes to -15, the middle ones in threes to -3.
constexpr int32_t TopLowThreshold = -15;
constexpr int32_t LowThresholdStep = 6;
constexpr int32_t TopMiddleThreshold = -3;
constexpr int32_t MiddleThresholdStep = 3;

COLORREF Resolve(OLE_COLOR color) {
    COLORREF rgb = RGB(0, 0, 0);
    OleTranslateColor(color, &rgb);
    return rgb;
}

// Where the segments of the bars lie in the off-screen surface of (W + 1) by (H + 1) pixels.
struct Layout {
    int32_t segmentWidth = 1;
    int32_t segmentHeight = 1;
    Point leftStart;
    Point rightStart;
    Point step;
};

// All in integers, divisions truncating toward zero: each bar takes nine tenths of its length
// for its segments and shares the rest out as gaps; two bars take nine twentieths of the width
// each, one against each edge.
Layout LayOut(int32_t w, int32_t h, int32_t segments, int16_t orientation, bool twoBars) {
    Layout layout;
    int32_t gapX = 0;
    int32_t gapY = 0;
    const bool horizontal = orientation != 1 && orientation != 3;
    if (horizontal) {
        layout.segmentHeight = twoBars ? std::max(1, (h + 1) * 9 / 20) : h + 1;
        if (segments > 1) {
            layout.segmentWidth = std::max(1, (w + 1) * 9 / (10 * segments));
            gapX = std::max(0, (w + 1 - segments * layout.segmentWidth) / (segments - 1));
        } else {
            layout.segmentWidth = w + 1;
        }
    } else {
        layout.segmentWidth = twoBars ? std::max(1, (w + 1) * 9 / 20) : w + 1;
        if (segments > 1) {
            layout.segmentHeight = std::max(1, (h + 1) * 9 / (10 * segments));
            gapY = std::max(0, (h + 1 - segments * layout.segmentHeight) / (segments - 1));
        } else {
            layout.segmentHeight = h + 1;
        }
    }
    const int32_t sw = layout.segmentWidth;
    const int32_t sh = layout.segmentHeight;
    // Each orientation is the last turned a quarter anticlockwise: the left bar lies along the
    // top, left, bottom and right edge in turn.
    switch (orientation) {
        case 1:
            layout.leftStart = {0, h - sh + 1};
            layout.rightStart = {w - sw + 1, h - sh + 1};
            layout.step = {0, -(gapY + sh)};
            break;
        case 2:
            layout.leftStart = {w - sw + 1, h - sh + 1};
            layout.rightStart = {w - sw + 1, 0};
            layout.step = {-(gapX + sw), 0};
            break;
        case 3:
            layout.leftStart = {w - sw + 1, 0};
            layout.rightStart = {0, 0};
            layout.step = {0, sh + gapY};
            break;
        default:
            layout.leftStart = {0, 0};
            layout.rightStart = {0, h - sh + 1};
            layout.step = {sw + gapX, 0};
            break;
    }
    return layout;
}

struct BarColors {
    COLORREF low;
    COLORREF middle;
    COLORREF high;
};

// One bar from `start`: the low segments, the middle ones, then the overload segment. Each
// colour's pen and brush are made once for its group.
void DrawBar(DeviceContext& dc, const Layout& layout, Point start, int32_t segments, bool ellipses,
             const BarColors& colors, float level, int32_t overload) {
    Point at = start;
    const auto drawSegment = [&] {
        const int32_t right = at.x + layout.segmentWidth - 1;
        const int32_t bottom = at.y + layout.segmentHeight - 1;
        if (ellipses) {
            dc.Ellipse(at.x, at.y, right, bottom);
        } else {
            dc.Rectangle(at.x, at.y, right, bottom);
        }
    };
    // `count` segments whose thresholds rise by `thresholdStep` up to `topThreshold`.
    const auto drawGroup = [&](COLORREF color, int32_t count, int32_t topThreshold,
                               int32_t thresholdStep) {
        if (count <= 0) {
            return;
        }
        const Pen oldPen = dc.SelectPen(Pen{color});
        const Brush oldBrush = dc.SelectBrush(Brush{color});
        for (int32_t i = 0; i < count; ++i) {
            const int32_t threshold = topThreshold - (count - 1 - i) * thresholdStep;
            if (static_cast<float>(threshold) < level) {
                drawSegment();
            }
            // Lit or not, a segment takes its place.
            at.x += layout.step.x;
            at.y += layout.step.y;
        }
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
    };

    const int32_t lowCount = segments > 4 ? segments - 4 : 0;
    drawGroup(colors.low, lowCount, TopLowThreshold, LowThresholdStep);
    const int32_t middleCount = std::min(segments, 4) - 1;
    drawGroup(colors.middle, middleCount, TopMiddleThreshold, MiddleThresholdStep);
    if (overload != 0) {
        const Pen oldPen = dc.SelectPen(Pen{colors.high});
        const Brush oldBrush = dc.SelectBrush(Brush{colors.high});
        drawSegment();
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
    }
}

}  // namespace

HResult DrawMeter(DeviceContext& target, const Rect& bounds, const MeterReading& meter) {
    // The surface reaches the right and bottom edges of the bounds too.
    const int64_t width = bounds.Width() + 1;
    const int64_t height = bounds.Height() + 1;
    if (width <= 0 || height <= 0) {
        return E_INVALIDARG;
    }
    if (!PixelSurface::CanHold(width, height)) {
        return E_OUTOFMEMORY;
    }
    const COLORREF back = Resolve(meter.backColor);
    const BarColors colors{Resolve(meter.lowColor), Resolve(meter.midColor),
                           Resolve(meter.highColor)};

    DeviceContext memory = target.CreateCompatibleDC();
    PixelSurface bitmap;
    try {
        bitmap = memory.CreateCompatibleBitmap(static_cast<int32_t>(width),
                                               static_cast<int32_t>(height));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
    memory.SelectSurface(&bitmap);
    const int32_t w = static_cast<int32_t>(width - 1);
    const int32_t h = static_cast<int32_t>(height - 1);

    {
        const Pen oldPen = memory.SelectPen(Pen{back});
        const Brush oldBrush = memory.SelectBrush(Brush{back});
        memory.Rectangle(0, 0, w + 1, h + 1);
        memory.SelectPen(oldPen);
        memory.SelectBrush(oldBrush);
    }

    const int32_t segments = std::clamp<int32_t>(meter.numSegments, 1, 20);
    const bool twoBars = meter.numChannels == 2;
    const bool ellipses = meter.style != 0;
    const Layout layout = LayOut(w, h, segments, meter.orientation, twoBars);
    DrawBar(memory, layout, layout.leftStart, segments, ellipses, colors, meter.leftLevel,
            meter.leftOverload);
    if (twoBars) {
        DrawBar(memory, layout, layout.rightStart, segments, ellipses, colors, meter.rightLevel,
                meter.rightOverload);
    }

    target.BitBlt(bounds.left, bounds.top, w + 1, h + 1, memory, 0, 0, SRCCOPY);
    memory.SelectSurface(nullptr);
    return S_OK;
}

}  // namespace kora486
