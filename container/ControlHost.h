#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ControlLibrary.h"
#include "DispatchMembers.h"
#include "EventSink.h"
#include "InPlaceSite.h"
#include "ScriptValue.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoints.h"
#include "platform/com/Dispatch.h"
#include "platform/graphics/PixelSurface.h"

namespace kora486 {

/// Why a member command failed.
struct MemberError {
    std::string message;
    /// The control refused with a description of its own, which is shown as it stands.
    bool fromControl = false;
};

/// What a member command gave back.
struct MemberOutcome {
    /// `name = value` pairs in order: the result under the member's name, then the out
    /// parameters under theirs.
    std::vector<std::pair<std::string, ScriptValue>> values;
    std::optional<MemberError> error;
};

/// One recording control hosted the way a script host holds it: created through a class
/// factory, driven by name through IDispatch with the control's type information, its
/// events arriving at an EventSink. Everything happens on the thread that created it, which
/// also dispatches the control's notifications.
class ControlHost {
public:
    /// Where the classes of the control's library come from: the library's own class objects,
    /// or the class registry's.
    using ClassObjects = std::function<HResult(const CLSID& clsid, IClassFactory** factory)>;

    /// Creates the control through the class object of KORA486Ctrl that `classObjects` gives and
    /// connects `onEvent` to its events; the error says which step failed. The classes' module
    /// must stay loaded while the host lives.
    static std::variant<std::unique_ptr<ControlHost>, std::string> Create(
        ClassObjects classObjects, EventSink::Handler onEvent);

    /// The class object of another class of the control's library, such as its property page.
    HResult GetClassObject(const CLSID& clsid, IClassFactory** factory) const {
        return classObjects_(clsid, factory);
    }

    /// Deactivates the control if it is active in place, disconnects the sink and releases the
    /// control.
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    /// Reads a property, or calls a method that takes no argument.
    MemberOutcome Read(const std::string& name);
    /// Writes a property.
    MemberOutcome Write(const std::string& name, const ScriptValue& value);
    /// Calls a method, or reads a property that takes arguments.
    MemberOutcome Call(const std::string& name, const std::vector<ScriptValue>& arguments);

    /// Another interface of the control, such as IPersistStreamInit.
    HResult QueryControl(const IID& iid, void** object) const {
        return control_->QueryInterface(iid, object);
    }

    /// The name of event `id`, or "#id" for one the events interface does not describe.
    std::string EventName(DISPID id) const;
    /// The DISPID of the event named `name` (any case).
    std::optional<DISPID> EventId(std::string_view name) const;

    /// Draws the control through IViewObject::Draw with the bounds (0, 0, width, height) onto a
    /// white surface of width × height, as a window of that size paints itself.
    std::variant<PixelSurface, std::string> Draw(int32_t width, int32_t height);
    /// Activates the control in place in a window of width × height; once active, gives the
    /// window that size.
    std::optional<std::string> Activate(int32_t width, int32_t height);
    /// Where the control is active in place; null until Activate.
    const InPlaceSite* Site() const { return site_.get(); }

private:
    enum class Access { Read, Write, Call };

    /// How one command calls its member.
    struct CallPlan {
        DISPID id = DISPID_UNKNOWN;
        /// The member's own spelling when the type information gives it.
        std::string name;
        uint16_t flags = 0;
        /// Null without type information.
        const MemberCall* call = nullptr;
    };

    /// One parameter a call passes: the script's value for it, or null for an out parameter.
    struct ListedArgument {
        const ScriptValue* value = nullptr;
        /// Null without type information.
        const MemberParameter* parameter = nullptr;
    };

    ControlHost() = default;
    std::variant<CallPlan, std::string> Plan(const std::string& name, Access access) const;
    MemberOutcome Invoke(const std::string& name, Access access,
                         const std::vector<ScriptValue>& arguments);
    /// The message for a failed Invoke; `position` is the listed argument the control named,
    /// or past the end for none.
    static std::string DescribeFailure(HResult hr, const std::string& name, Access access,
                                       const std::vector<ListedArgument>& listed, size_t position);

    ClassObjects classObjects_;
    ComPtr<IDispatch> control_;
    std::unique_ptr<InPlaceSite> site_;
    ComPtr<IDispatch> sink_;
    ComPtr<IConnectionPoint> events_;
    uint32_t cookie_ = 0;
    /// Empty when the control offers no type information.
    DispatchMembers members_;
    DispatchMembers eventMembers_;
};

}  // namespace kora486
