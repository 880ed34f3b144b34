#pragma once

#include "platform/com/Dispatch.h"
#include "surface/Kora486Members.h"

namespace kora486 {

/// IDispatch::Invoke for the control, driven by its member table: picks the entry for `id` and
/// the kind of call, matches the arguments to its parameters (positional ones last first, named
/// ones by parameter index or DISPID_PROPERTYPUT), converts them to the parameter types, calls
/// the vtable member and hands back its retval in `result` and its out values through the
/// caller's by-reference arguments. A member that fails answers DISP_E_EXCEPTION with its
/// HRESULT and the thread's error object in `exception`.
HResult InvokeMember(const InterfaceInfo& info, IKORA486Ctrl& control, DISPID id, uint16_t flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                     uint32_t* argumentError);

}  // namespace kora486
