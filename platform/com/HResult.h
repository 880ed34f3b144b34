/*
 * Status codes are plain signed 32-bit integers, so success and failure are told apart only by the
 * sign. The failure constants are written as unsigned hex literals with the top bit set and cast,
 * which makes each of them negative. HResultText turns any code into the eight-digit hex text used
 * to quote it.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kora486 {

/// A COM status code: negative values are failures. The values are COM's own, so that a host
/// that knows them reads ours.
using HResult = int32_t;
using HRESULT = HResult;

inline constexpr HResult S_OK = 0;
// S_FALSE also succeeds, because only the sign is tested, so a caller that must tell it from S_OK
// compares against S_OK directly.
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_POINTER = static_cast<HResult>(0x80004003u);
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_UNEXPECTED = static_cast<HResult>(0x8000FFFFu);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057u);
inline constexpr HResult CLASS_E_NOAGGREGATION = static_cast<HResult>(0x80040110u);
inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111u);
inline constexpr HResult CONNECT_E_NOCONNECTION = static_cast<HResult>(0x80040200u);
inline constexpr HResult CONNECT_E_ADVISELIMIT = static_cast<HResult>(0x80040201u);
inline constexpr HResult CONNECT_E_CANNOTCONNECT = static_cast<HResult>(0x80040202u);
inline constexpr HResult DISP_E_UNKNOWNINTERFACE = static_cast<HResult>(0x80020001u);
inline constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003u);
inline constexpr HResult DISP_E_PARAMNOTFOUND = static_cast<HResult>(0x80020004u);
inline constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005u);
inline constexpr HResult DISP_E_UNKNOWNNAME = static_cast<HResult>(0x80020006u);
inline constexpr HResult DISP_E_NONAMEDARGS = static_cast<HResult>(0x80020007u);
inline constexpr HResult DISP_E_BADVARTYPE = static_cast<HResult>(0x80020008u);
inline constexpr HResult DISP_E_EXCEPTION = static_cast<HResult>(0x80020009u);
inline constexpr HResult DISP_E_OVERFLOW = static_cast<HResult>(0x8002000Au);
inline constexpr HResult DISP_E_BADINDEX = static_cast<HResult>(0x8002000Bu);
inline constexpr HResult DISP_E_BADPARAMCOUNT = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult DISP_E_PARAMNOTOPTIONAL = static_cast<HResult>(0x8002000Fu);
inline constexpr HResult TYPE_E_ELEMENTNOTFOUND = static_cast<HResult>(0x8002802Bu);

// Zero and every positive code count as success, S_FALSE included; Failed is exactly the opposite
// test.
inline constexpr bool Succeeded(HResult result) {
    return result >= 0;
}
inline constexpr bool Failed(HResult result) {
    return result < 0;
}

/// A status code as people quote it: "0x80070005".
inline std::string HResultText(HResult hr) {
    // "0x", eight digits and the NUL need 11 bytes, so 16 never truncates.
    char text[16];
    // The unsigned cast suits %X and keeps the bit pattern: E_FAIL prints as "0x80004005", and
    // S_FALSE, padded to eight digits, as "0x00000001".
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hr));
    return text;
}

}  // namespace kora486
