/*
 * Test fixtures for driving the control through its COM surface. EventSink turns each fired event
 * into a text line in a log the test owns, checking the variant types of the arguments as it goes.
 * ComControlTest makes the control with the class factory over manual-clock devices and resets it
 * before each test. Connect and Disconnect reach the events through the connection point
 * container, and Invoke, Get and Call wrap IDispatch::Invoke. I2 through Ref build the argument
 * variants those helpers take.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineProtocol.h"
#include "kora486/ControlCodes.h"
#include "kora486/IKora486Ctrl.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/messaging/ThreadWindows.h"
#include "sound/virtual/VirtualDevices.h"
#include "support/FakeDispatch.h"
#include "surface/ControlFixture.h"
#include "surface/Kora486ClassFactory.h"

namespace kora486::testing {

/// An events sink: answers _IKORA486CtrlEvents and keeps each event as a line of text, with the
/// variant types of its arguments checked. Heap-made with one reference, which its maker holds.
class EventSink final : public DispatchBase {
public:
    // The log is held by reference, so it must outlive the sink and every event fired at it.
    explicit EventSink(std::vector<std::string>& log, std::string tag = "")
        : log_(log), tag_(std::move(tag)) {
        // Setting extraIid makes DispatchBase::QueryInterface answer the events interface while
        // `answers` stays true.
        extraIid = DIID__IKORA486CtrlEvents;
    }

    HResult Invoke(DISPID id, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT*,
                   EXCEPINFO*, uint32_t*) override {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        // With this reversed order, a[3] of NewLevelValues is the first argument. Arguments
        // (-12.4f, 3, -5.6f, 1) log as "NewLevelValues -12 3 -6 1".
        const VARIANT* a = params->rgvarg;  // last argument first
        std::string line = tag_;
        switch (id) {
            case DISPID_RecordingStopped:
            case DISPID_PlaybackStopped:
                EXPECT_EQ(params->cArgs, 1u);
                EXPECT_EQ(a[0].vt, VT_I2);
                line += std::string(id == DISPID_RecordingStopped ? "RecordingStopped "
                                                                  : "PlaybackStopped ") +
                        std::to_string(a[0].iVal);
                break;
            case DISPID_NewLevelValues:
                EXPECT_EQ(params->cArgs, 4u);
                EXPECT_EQ(a[3].vt, VT_R4);
                EXPECT_EQ(a[2].vt, VT_I2);
                EXPECT_EQ(a[1].vt, VT_R4);
                EXPECT_EQ(a[0].vt, VT_I2);
                line += "NewLevelValues " + Level(a[3].fltVal) + " " + std::to_string(a[2].iVal) +
                        " " + Level(a[1].fltVal) + " " + std::to_string(a[0].iVal);
                break;
            // Unlike the other events, the argument count is not checked here; only a[0] is read.
            case DISPID_NewVoxState:
                EXPECT_EQ(a[0].vt, VT_I2);
                line += "NewVoxState " + std::to_string(a[0].iVal);
                break;
            default:
                line += "unknown event " + std::to_string(id);
        }
        log_.push_back(line);
        // The hook runs after the line is pushed, so a hook that reads the log already sees this
        // event.
        if (onEvent) {
            onEvent();
        }
        return result;
    }

    // std::lround rounds halves away from zero, so -2.5 dB logs as "-3".
    static std::string Level(float db) { return std::to_string(static_cast<int>(std::lround(db))); }

    /// Runs inside each event, after it is logged.
    std::function<void()> onEvent;
    /// What Invoke answers.
    HResult result = S_OK;

private:
    ~EventSink() override = default;

    std::vector<std::string>& log_;
    std::string tag_;
};

/// A control made by the class factory over the devices, reset; helpers that go through
/// IDispatch::Invoke.
class ComControlTest : public ControlDevicesTest {
protected:
    // The factory reaches the devices through a lambda that captures this fixture, so it must not
    // be used after the fixture is gone. The base class builds the devices before this member.
    ComControlTest()
        : ControlDevicesTest(VirtualClock::Manual),
          factory([this]() -> SoundDeviceService& { return devices; }) {}

    void SetUp() override {
        // There is no outer unknown. Each test starts from a control whose Reset answered ErrNone.
        ASSERT_EQ(factory.CreateInstance(nullptr, IID_IKORA486Ctrl, ctl.PutVoid()), S_OK);
        int16_t code = -1;
        ASSERT_EQ(ctl->Reset(&code), S_OK);
        ASSERT_EQ(code, ErrNone);
    }

    void TearDown() override {
        // The control is released before the thread's messages are dispatched. Clearing the error
        // info afterwards keeps it from carrying over into the next test.
        ctl.Reset();
        DispatchThreadMessages();
        SetErrorInfo(0, nullptr);
    }

    /// Connects a new sink to the events; answers its cookie.
    uint32_t Connect(IUnknown* sink) {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(ctl->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(DIID__IKORA486CtrlEvents, point.Put()), S_OK);
        uint32_t cookie = 0;
        EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
        return cookie;
    }

    void Disconnect(uint32_t cookie) {
        ComPtr<IConnectionPointContainer> container;
        // Only Unadvise's result is checked here; the lookups are taken as given.
        ctl->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
        ComPtr<IConnectionPoint> point;
        container->FindConnectionPoint(DIID__IKORA486CtrlEvents, point.Put());
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
    }

    /// Invoke with the arguments first first (their strings are freed afterwards); a property
    /// put's value goes as the named argument DISPID_PROPERTYPUT.
    HResult Invoke(DISPID id, uint16_t flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
                   EXCEPINFO* exception = nullptr, uint32_t* argumentError = nullptr) {
        // DISPPARAMS wants the last argument first, so args {a, b} go out as rgvarg {b, a}.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params;
        params.rgvarg = reversed.data();
        params.cArgs = static_cast<uint32_t>(reversed.size());
        // Only a property put names its single argument, as DISPID_PROPERTYPUT.
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        const HResult answer = ctl->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                           result, exception, argumentError);
        // The arguments are cleared whatever Invoke answered, which frees any BSTR made by Str.
        for (VARIANT& arg : reversed) {
            VariantClear(&arg);
        }
        return answer;
    }

    /// A property's value through Invoke.
    VARIANT Get(DISPID id) {
        VARIANT result;
        EXPECT_EQ(Invoke(id, DISPATCH_PROPERTYGET, {}, &result), S_OK) << "DISPID " << id;
        return result;
    }

    /// A method's errorCode through Invoke.
    int16_t Call(DISPID id, std::vector<VARIANT> args = {}) {
        VARIANT result;
        EXPECT_EQ(Invoke(id, DISPATCH_METHOD, std::move(args), &result), S_OK) << "DISPID " << id;
        // Every method is expected to answer its error code as a VT_I2.
        EXPECT_EQ(result.vt, VT_I2);
        return result.iVal;
    }

    int16_t Status() override {
        int16_t status = -1;
        // The HRESULT is ignored; -1 stays when get_Status writes nothing.
        ctl->get_Status(&status);
        return status;
    }

    Kora486ClassFactory factory;
    // Declared after the factory, so the control pointer is destroyed first.
    ComPtr<IKORA486Ctrl> ctl;
};

// Only vt and the matching member are set; the rest of the variant is left as it was.
inline VARIANT I2(int16_t value) {
    VARIANT v;
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}

inline VARIANT I4(int32_t value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

inline VARIANT R4(float value) {
    VARIANT v;
    v.vt = VT_R4;
    v.fltVal = value;
    return v;
}

inline VARIANT R8(double value) {
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

/// A string variant; the test frees it with VariantClear.
inline VARIANT Str(const char* text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

/// A variant that refers to `target` (VT_BYREF | vt).
template <typename T>
VARIANT Ref(VARTYPE vt, T* target) {
    // No copy is made: `target` must stay alive for as long as the callee may read or write
    // through the variant.
    VARIANT v;
    v.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    v.byref = target;
    return v;
}

}  // namespace kora486::testing
