#pragma once

#include <cstdint>

#include "platform/com/HResult.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Geometry.h"

namespace kora486 {

/// What the meter shows, read from the control at the moment it is drawn: the appearance
/// properties and the recorder state's levels. The meter keeps nothing between paints.
struct MeterReading {
    OLE_COLOR backColor = 0x8000000F;
    OLE_COLOR lowColor = 0x0000FF00;
    OLE_COLOR midColor = 0x0000FFFF;
    OLE_COLOR highColor = 0x000000FF;
    /// 1 to 20; a value outside is drawn as the nearer end.
    int16_t numSegments = 8;
    /// 0 to 3, each a quarter turn anticlockwise from the last; any other value is drawn as 0.
    int16_t orientation = 0;
    /// 0: rectangles, anything else: ellipses.
    int16_t style = 0;
    /// 2: two bars (left and right); anything else: one bar, from the left values.
    int16_t numChannels = 2;
    /// dB.
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
    /// Non-zero: overloaded.
    int32_t leftOverload = 1;
    int32_t rightOverload = 1;
};

/// Draws the peak meter into `target`: (right - left + 1) by (bottom - top + 1) pixels from
/// (left, top), in `target`'s logical coordinates, drawn off screen and copied in one operation.
/// Each bar's segments light from the low end: the low ones (thresholds rising in sixes to
/// -15 dB) in lowColor, up to three middle ones (-9, -6, -3 dB) in midColor, each lit when the
/// level is above its threshold, and the far one in highColor while the channel is overloaded.
/// Colours go through the system colour table; one that names no system colour draws black.
/// E_INVALIDARG for bounds turned round, E_OUTOFMEMORY when no off-screen surface of that size
/// can be made.
HResult DrawMeter(DeviceContext& target, const Rect& bounds, const MeterReading& meter);

}  // namespace kora486
