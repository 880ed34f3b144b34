#pragma once

#include <cstdint>

#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

namespace kora486 {

/// Where a class's server runs; only in-process servers (shared libraries) exist here.
inline constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr uint32_t CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr uint32_t CLSCTX_ALL = 0x17;

inline constexpr HResult REGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154u);
inline constexpr HResult CO_E_CLASSSTRING = static_cast<HResult>(0x800401F3u);
/// The registered module is not there (ERROR_MOD_NOT_FOUND).
inline constexpr HResult HRESULT_MOD_NOT_FOUND = static_cast<HResult>(0x8007007Eu);
/// The module has no DllGetClassObject (ERROR_PROC_NOT_FOUND).
inline constexpr HResult HRESULT_PROC_NOT_FOUND = static_cast<HResult>(0x8007007Fu);
/// The module is there but the loader refused it (ERROR_BAD_EXE_FORMAT).
inline constexpr HResult HRESULT_BAD_EXE_FORMAT = static_cast<HResult>(0x800700C1u);

/// A Win32 error code as an HRESULT of the FACILITY_WIN32 kind; 0 stays 0.
constexpr HResult HResultFromWin32(int32_t code) {
    return code <= 0 ? code
                     : static_cast<HResult>((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}

/// The class identifier registered for a ProgID (`HKEY_CLASSES_ROOT\<progId>\CLSID`), after its
/// `CurVer` when it names a current version. CO_E_CLASSSTRING when the ProgID is not registered
/// or its CLSID is not a class identifier; E_INVALIDARG for null arguments.
HResult CLSIDFromProgID(const char* progId, CLSID* clsid);

/// The class factory (or whatever `iid` asks of it) of a registered class: its module is the
/// path in `HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32`, loaded once for the process, and
/// its DllGetClassObject answers. REGDB_E_CLASSNOTREG when the class or its module is not
/// registered; HRESULT_MOD_NOT_FOUND, HRESULT_BAD_EXE_FORMAT or HRESULT_PROC_NOT_FOUND when the
/// module will not load, with the loader's own words in the thread's error object.
HResult CoGetClassObject(const CLSID& clsid, uint32_t context, void* reserved, const IID& iid,
                         void** object);

/// A new object of a registered class, aggregated in `outer` when given: CoGetClassObject, then
/// the factory's CreateInstance, whose result it answers.
HResult CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                         void** object);

/// Unloads every module loaded by CoGetClassObject whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

}  // namespace kora486
