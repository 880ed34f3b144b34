/*
 * Saves and loads the control's persistent state as a 12-byte header of three little-endian words
 * (version, width, height), then one variant record per entry of SavedProperties: a 2-byte type
 * followed by the value in the size ValueBytes gives. Properties pass only through the control's
 * IDispatch getters and setters, never its fields. Records carry no names, so save and load must
 * walk SavedProperties in the same order, and that order is the format. When each getter answers
 * its listed type, a save is 12 + 4×6 + 5×4 + 6 + 2×6 + 10 = 84 bytes.
 */
#include "surface/SavedState.h"

#include <cstring>

#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

// The bytes of a value of this type in a variant record; 0 for a type a record cannot hold.
uint32_t ValueBytes(VARTYPE type) {
    switch (type) {
        case VT_EMPTY:
        case VT_NULL:
            return 0;
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            return 4;
        case VT_R8:
            return 8;
        // Any other type, such as a string or a by-reference value, gets 0 bytes, and IsRecordType
        // then refuses it.
        default:
            return 0;
    }
}

// EMPTY and NULL are named apart because they are the only record types with no value bytes.
bool IsRecordType(VARTYPE type) {
    return type == VT_EMPTY || type == VT_NULL || ValueBytes(type) > 0;
}

HResult WriteAll(IStream& stream, const void* data, uint32_t count) {
    uint32_t written = 0;
    const HResult hr = stream.Write(data, count, &written);
    // A write that comes short without an error code answers STG_E_WRITEFAULT, so a partial record
    // never counts as written.
    return Failed(hr) ? hr : written == count ? S_OK : STG_E_WRITEFAULT;
}

// A read that comes short is a failure of the stream: the rest would be made up.
HResult ReadAll(IStream& stream, void* data, uint32_t count) {
    uint32_t read = 0;
    const HResult hr = stream.Read(data, count, &read);
    return Failed(hr) ? hr : read == count ? S_OK : STG_E_READFAULT;
}

HResult WriteRecord(IStream& stream, const VARIANT& value) {
    // Two type bytes plus room for the largest value, an 8-byte double.
    uint8_t record[2 + 8];
    WriteLe16(record, value.vt);
    const uint32_t bytes = ValueBytes(value.vt);
    // The union keeps every value from its first byte, little-endian like the record.
    std::memcpy(record + 2, &value.raw, bytes);
    // Only the type and the value's own bytes go out, e.g. 2 + 2 = 4 bytes for a VT_I2.
    return WriteAll(stream, record, 2 + bytes);
}

HResult ReadRecord(IStream& stream, VARIANT& value) {
    uint8_t type[2];
    if (const HResult hr = ReadAll(stream, type, 2); Failed(hr)) {
        return hr;
    }
    value.vt = ReadLe16(type);
    // The union is zeroed first so that a value shorter than the union keeps its remaining bytes
    // at zero.
    value.raw = 0;
    if (!IsRecordType(value.vt)) {
        // An unknown type is set back to VT_EMPTY before failing, so the caller is left holding an
        // empty variant.
        value.vt = VT_EMPTY;
        return DISP_E_BADVARTYPE;
    }
    return ReadAll(stream, &value.raw, ValueBytes(value.vt));
}

}  // namespace

HResult SaveControlState(IDispatch& control, const ControlExtent& extent, IStream& stream) {
    uint8_t header[12];
    WriteLe32(header, SavedStateVersion);
    // A negative extent is stored as its two's-complement word; for example, -1 becomes
    // 0xFFFFFFFF, and the load's cast turns it back into -1.
    WriteLe32(header + 4, static_cast<uint32_t>(extent.width));
    WriteLe32(header + 8, static_cast<uint32_t>(extent.height));
    if (const HResult hr = WriteAll(stream, header, sizeof header); Failed(hr)) {
        return hr;
    }
    for (const SavedProperty& property : SavedProperties) {
        VARIANT value;
        DISPPARAMS none;
        if (Failed(control.Invoke(property.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                  &none, &value, nullptr, nullptr)) ||
            !IsRecordType(value.vt)) {
            VariantClear(&value);
            return E_FAIL;
        }
        const HResult hr = WriteRecord(stream, value);
        VariantClear(&value);
        if (Failed(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HResult LoadControlState(IDispatch& control, ControlExtent& extent, IStream& stream) {
    uint8_t word[4];
    if (const HResult hr = ReadAll(stream, word, 4); Failed(hr)) {
        return hr;
    }
    // Older and equal versions are read with the same layout; only a newer one is refused.
    if (ReadLe32(word) > SavedStateVersion) {
        return E_FAIL;
    }
    // The extent is stored before any property is read, so a later failure still leaves the new
    // extent in place.
    for (int32_t* dimension : {&extent.width, &extent.height}) {
        if (const HResult hr = ReadAll(stream, word, 4); Failed(hr)) {
            return hr;
        }
        *dimension = static_cast<int32_t>(ReadLe32(word));
    }
    for (const SavedProperty& property : SavedProperties) {
        VARIANT value;
        const HResult read = ReadRecord(stream, value);
        if (read == DISP_E_BADVARTYPE) {
            // A type the record format refuses becomes E_FAIL, the same as a value the control
            // refuses.
            return E_FAIL;  // a value no property takes
        }
        if (Failed(read)) {
            return read;
        }
        DISPID named = DISPID_PROPERTYPUT;
        // A property put requires its single argument to be named DISPID_PROPERTYPUT.
        DISPPARAMS params{&value, &named, 1, 1};
        if (Failed(control.Invoke(property.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                  &params, nullptr, nullptr, nullptr))) {
            // A setter's refusal stops the load, and the properties set before it keep their new
            // values.
            return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace kora486
