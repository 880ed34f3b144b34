/*
 * Carries out IDispatch::Invoke over the member table. It turns the dispatch flags into invoke
 * kinds, maps each DISPPARAMS argument to a parameter, and converts the arguments into a
 * CallFrame, whose VARIANTs the table's call thunk reads. For an out parameter, frame.args holds a
 * reference into frame.outs. The thunk writes there, and HandOut then moves the value to the
 * caller's by-reference argument, or into result for the retval. The CallFrame clears both arrays
 * on every return, so any value not handed on is released.
 */
#include "surface/MemberDispatch.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"

namespace kora486 {

namespace {

// For example, VT_BYREF | VT_I4 gives VT_I4.
constexpr VARTYPE BaseType(VARTYPE type) {
    return static_cast<VARTYPE>(type & ~VT_BYREF);
}

// Where a by-reference argument points, null when it points nowhere.
bool PointsSomewhere(const VARIANT& argument) {
    return argument.byref != nullptr;
}

// An out argument is a reference to the parameter's type or to a variant.
bool AcceptsOut(const VARIANT& argument, VARTYPE base) {
    // For example, a float out parameter accepts VT_BYREF | VT_R4 or VT_BYREF | VT_VARIANT, and
    // only with a non-null pointer.
    return (argument.vt == (VT_BYREF | base) || argument.vt == (VT_BYREF | VT_VARIANT)) &&
           PointsSomewhere(argument);
}

// Moves `value` (of the parameter's base type) to where the caller's out argument points.
void HandOut(VARIANT& value, const VARIANT& argument) {
    // The caller's variant is cleared and takes the value whole. The source is reset so the
    // frame's destructor does not free what the caller now owns.
    if (argument.vt == (VT_BYREF | VT_VARIANT)) {
        VariantClear(argument.pvarVal);
        *argument.pvarVal = value;
        VariantInit(&value);
        return;
    }
    switch (value.vt) {
        case VT_BSTR:
            // The caller's old string is freed, and the new one passes to the caller.
            SysFreeString(*argument.pbstrVal);
            *argument.pbstrVal = value.bstrVal;
            VariantInit(&value);
            return;
        case VT_I2:
            *argument.piVal = value.iVal;
            return;
        case VT_I4:
            *argument.plVal = value.lVal;
            return;
        case VT_UI4:
            *argument.pulVal = value.ulVal;
            return;
        case VT_R4:
            *argument.pfltVal = value.fltVal;
            return;
        case VT_R8:
            *argument.pdblVal = value.dblVal;
            return;
        // A type with no case here is freed and nothing is written back.
        default:
            VariantClear(&value);
            return;
    }
}

// The arguments of one call: converted in values, and where out values are collected.
class CallFrame {
public:
    CallFrame() = default;
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
    // A by-reference entry in args only drops its reference. Values moved out of outs were reset
    // to empty, so only what was never handed on is freed here.
    ~CallFrame() {
        for (VARIANT& argument : args) {
            VariantClear(&argument);
        }
        for (VARIANT& out : outs) {
            VariantClear(&out);
        }
    }

    VARIANT args[MaxMemberParameters];
    VARIANT outs[MaxMemberParameters];
};

// The member's HRESULT goes in scode. Source and description come from the thread's error object,
// if the member set one.
void FillException(EXCEPINFO* exception, HResult failure) {
    if (!exception) {
        return;
    }
    *exception = EXCEPINFO{};
    exception->scode = failure;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        info->GetSource(&exception->bstrSource);
        info->GetDescription(&exception->bstrDescription);
    }
}

}  // namespace

HResult InvokeMember(const InterfaceInfo& info, IKORA486Ctrl& control, DISPID id, uint16_t flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                     uint32_t* argumentError) {
    // The flags may combine. For example, DISPATCH_METHOD | DISPATCH_PROPERTYGET lets FindMember
    // take an entry of either kind.
    uint16_t kinds = 0;
    if (flags & DISPATCH_METHOD) {
        kinds |= INVOKE_FUNC;
    }
    if (flags & DISPATCH_PROPERTYGET) {
        kinds |= INVOKE_PROPERTYGET;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
        kinds |= INVOKE_PROPERTYPUT;
    }
    const MemberInfo* member = FindMember(info, id, kinds);
    // An entry without a call thunk cannot be invoked.
    if (!member || !member->call) {
        return DISP_E_MEMBERNOTFOUND;
    }
    DISPPARAMS none;
    if (!params) {
        params = &none;
    }
    if ((params->cArgs > 0 && !params->rgvarg) || params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs > 0 && !params->rgdispidNamedArgs)) {
        return E_INVALIDARG;
    }
    const uint16_t given = member->CallerParameters();
    // There are no optional parameters, so the count must match exactly.
    if (params->cArgs != given) {
        return DISP_E_BADPARAMCOUNT;
    }

    // Which argument of rgvarg each parameter takes.
    const VARIANT* arguments[MaxMemberParameters] = {};
    uint32_t slots[MaxMemberParameters] = {};
    // Positional arguments sit in rgvarg in reverse order, after the named ones. With three
    // positional arguments, parameter 0 takes rgvarg[2] and parameter 2 takes rgvarg[0].
    const uint32_t positional = params->cArgs - params->cNamedArgs;
    for (uint32_t i = 0; i < positional; ++i) {
        slots[i] = params->cArgs - 1 - i;
        arguments[i] = &params->rgvarg[slots[i]];
    }
    for (uint32_t j = 0; j < params->cNamedArgs; ++j) {
        const DISPID name = params->rgdispidNamedArgs[j];
        int32_t parameter = -1;
        // For a property put, DISPID_PROPERTYPUT names the last caller parameter, the new value.
        if (name == DISPID_PROPERTYPUT && member->kind == INVOKE_PROPERTYPUT) {
            parameter = given - 1;
        } else if (name >= 0 && name < given) {
            parameter = name;
        }
        // This covers an unknown name, or a parameter already filled by position or by an earlier
        // name. argumentError gets the named argument's index j.
        if (parameter < 0 || arguments[parameter]) {
            if (argumentError) {
                *argumentError = j;
            }
            return DISP_E_PARAMNOTFOUND;
        }
        slots[parameter] = j;
        arguments[parameter] = &params->rgvarg[j];
    }

    const MemberSignature& signature = *member->signature;
    CallFrame frame;
    for (uint16_t i = 0; i < signature.count; ++i) {
        const VARTYPE type = signature.types[i];
        const VARTYPE base = BaseType(type);
        HResult converted = S_OK;
        if (signature.flags[i] & PARAMFLAG_FOUT) {
            // Only caller parameters have an argument to check; the retval (i >= given) has none.
            if (i < given && !AcceptsOut(*arguments[i], base)) {
                converted = DISP_E_TYPEMISMATCH;
            } else if (base == VT_VARIANT) {
                // A variant out parameter hands the callee a variant reference straight into
                // outs[i].
                frame.args[i].vt = type;
                frame.args[i].pvarVal = &frame.outs[i];
            } else {
                // outs[i] carries the base type so HandOut knows which field to copy, and args[i]
                // points at its storage.
                frame.outs[i].vt = base;
                frame.args[i].vt = type;
                frame.args[i].byref = &frame.outs[i].raw;
            }
        } else if (type == VT_VARIANT) {
            // A variant in parameter is passed as a reference to the caller's own argument, not a
            // copy.
            frame.args[i].vt = VT_BYREF | VT_VARIANT;
            frame.args[i].pvarVal = const_cast<VARIANT*>(arguments[i]);
        } else if (BaseType(arguments[i]->vt) == type) {
            // The types match, so the argument is copied, following a by-reference argument to its
            // value.
            converted = VariantCopyInd(&frame.args[i], arguments[i]);
        } else {
            // Otherwise it is converted, so, for example, a VT_BSTR "5" becomes a VT_I4 of 5.
            converted = VariantChangeType(&frame.args[i], arguments[i], 0, type);
        }
        if (Failed(converted)) {
            if (argumentError) {
                *argumentError = slots[i];
            }
            // Apart from running out of memory, every conversion failure reports as a type
            // mismatch.
            return converted == E_OUTOFMEMORY ? E_OUTOFMEMORY : DISP_E_TYPEMISMATCH;
        }
    }

    // A failure must not come with an error object left from an earlier call.
    SetErrorInfo(0, nullptr);
    const HResult called = member->call(control, frame.args);
    if (Failed(called)) {
        FillException(exception, called);
        // The member's own HRESULT reaches the caller only through the exception.
        return DISP_E_EXCEPTION;
    }
    if (result) {
        // result is initialised only once the member has succeeded.
        VariantInit(result);
    }
    for (uint16_t i = 0; i < signature.count; ++i) {
        if (!(signature.flags[i] & PARAMFLAG_FOUT)) {
            continue;
        }
        // An out parameter the caller passed goes back through its reference; one beyond the
        // caller's parameters is the retval.
        if (i < given) {
            HandOut(frame.outs[i], *arguments[i]);
        } else if (result) {
            *result = frame.outs[i];
            // The retval is reset after the move so the frame does not free it. When result is
            // null, the frame frees the retval instead.
            VariantInit(&frame.outs[i]);
        }
    }
    return S_OK;
}

}  // namespace kora486
