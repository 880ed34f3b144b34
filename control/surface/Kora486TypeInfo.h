#pragma once

#include "platform/com/TypeInfo.h"
#include "surface/Kora486Members.h"
#include "surface/ModuleLock.h"

namespace kora486 {

/// The type description of an interface or class of the control, answered from its member
/// table. The three instances live as long as the library; their references keep it loaded.
class Kora486TypeInfo final : public ModuleLifetime<SingleInterface<ITypeInfo, IID_ITypeInfo>> {
public:
    /// IKORA486Ctrl.
    static Kora486TypeInfo& Control();
    /// _IKORA486CtrlEvents.
    static Kora486TypeInfo& Events();
    /// The class KORA486Ctrl, whose interfaces are the two above.
    static Kora486TypeInfo& Class();

    HResult GetTypeAttr(TYPEATTR* attr) override;
    HResult GetFuncDesc(uint32_t index, FUNCDESC* desc) override;
    HResult GetNames(DISPID memid, BSTR* names, uint32_t maxNames, uint32_t* count) override;
    HResult GetDocumentation(DISPID memid, BSTR* name, BSTR* docString) override;
    HResult GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) override;
    HResult GetImplTypeInfo(uint32_t index, ITypeInfo** info) override;
    HResult GetImplTypeFlags(uint32_t index, int32_t* flags) override;

private:
    explicit Kora486TypeInfo(const InterfaceInfo& info) : info_(info) {}
    ~Kora486TypeInfo() = default;

    const InterfaceInfo& info_;
};

/// Answers ids for `names` as IDispatch::GetIDsOfNames does: the member of names[0] (any case),
/// then its parameters; DISP_E_UNKNOWNNAME with DISPID_UNKNOWN for a name not known.
HResult IdsOfNames(const InterfaceInfo& info, const char* const* names, uint32_t count,
                   DISPID* ids);

}  // namespace kora486
