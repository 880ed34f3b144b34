#pragma once

#include <cstdint>

#include "platform/com/Dispatch.h"
#include "platform/com/Storage.h"

namespace kora486 {

/// The version a saved state is written with; a newer one is refused.
inline constexpr uint32_t SavedStateVersion = 0x0300;

/// The control's extent in HIMETRIC (hundredths of a millimetre).
struct ControlExtent {
    int32_t width = 5080;
    int32_t height = 1693;
};

/// One property of the saved state: the member that reads and writes it, and the variant type
/// its getter answers.
struct SavedProperty {
    DISPID id;
    VARTYPE type;
};

/// The properties a saved state holds, in the order they are written and read.
inline constexpr SavedProperty SavedProperties[] = {
    {1, VT_UI4},  // BackColor
    {2, VT_UI4},  // LowColor
    {3, VT_UI4},  // MidColor
    {4, VT_UI4},  // HighColor
    {5, VT_I2},   // NumSegments
    {6, VT_I2},   // Orientation
    {10, VT_I2},  // Style
    {7, VT_I4},   // SampleRate
    {9, VT_I2},   // NumChannels
    {8, VT_I2},   // BitsPerSample
    {29, VT_R4},  // PreToneDuration
    {30, VT_R4},  // PostToneDuration
    {33, VT_R8},  // RecordTimeLimit
};

/// Writes the version, the extent and each saved property, read through `control` by its DISPID,
/// as a variant record (type, then the value in its own size). E_FAIL when a property cannot be
/// read; the stream's error when a write fails. The stream is not committed.
HResult SaveControlState(IDispatch& control, const ControlExtent& extent, IStream& stream);

/// Reads what SaveControlState wrote. A version above SavedStateVersion answers E_FAIL before
/// anything changes; then the extent goes straight into `extent` and each property is written
/// through `control` by its DISPID (so every check of the control applies), in order: a refused
/// value ends the load with E_FAIL, a read that fails or comes short with the stream's error
/// (STG_E_READFAULT for a stream that ends), and what was written before stays.
HResult LoadControlState(IDispatch& control, ControlExtent& extent, IStream& stream);

}  // namespace kora486
