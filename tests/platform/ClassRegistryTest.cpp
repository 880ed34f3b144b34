/*
 * Tests in-process class activation against a registry of the fixture's own: a ProgID leads to a
 * class identifier, either directly or through CurVer. CoCreateInstance then loads the module
 * registered under InprocServer32 and asks it for an object. Each way it can fail gives its own
 * HRESULT, and some also leave a description in the thread's error object. Other tests check
 * aggregation inside an outer object, and check that CoFreeUnusedLibraries unloads a module only
 * once no object of it is alive.
 */
#include "platform/com/ClassRegistry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FakeClassServer.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registrar.h"
#include "support/FileBytes.h"
#include "support/OuterUnknown.h"
#include "support/TempRegistry.h"

namespace kora486 {
namespace {

using testing::CLSID_FakeThing;
using testing::IFakeThing;
using testing::IID_IFakeThing;

const std::string FakeServer = KORA486_FAKE_CLASS_SERVER;
// A library, but not a class server: it has no DllGetClassObject.
const std::string NoServer = KORA486_PLATFORM_LIBRARY;

// Registered with the fake server as its module, although that server does not make this class.
constexpr Guid OtherClass{0x3C0FFEE0, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

// The description the thread's error object holds, taken from it.
std::string ThreadErrorDescription() {
    // With no description held, this gives an empty string.
    return TakeErrorDescription().value_or("");
}

bool ModuleIsLoaded(const std::string& path) {
    // RTLD_NOLOAD returns a handle only when the module is already loaded and never loads it, and
    // the dlclose drops the reference the probe took, so checking does not keep the module alive.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// A registry of its own, with the fake server registered as "Fake.Thing" (through CurVer) and
// classes whose servers are missing, not servers at all, or not libraries.
class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A file that exists but is no shared object, used as a module path that fails with
        // HRESULT_BAD_EXE_FORMAT.
        testing::WriteAll(Path("not-a-library.so"), {'n', 'o', 't', '\n'});
        RegistrarScript script;
        // "Fake.Thing" has no CLSID of its own and only reaches one through CurVer, and
        // "Bad.Thing" has a CLSID value that cannot be parsed.
        script.entries = {
            {"Fake.Thing.1\\CLSID", "", GuidToString(CLSID_FakeThing)},
            {"Fake.Thing\\CurVer", "", "Fake.Thing.1"},
            {"Bad.Thing\\CLSID", "", "{not a class identifier}"},
            {Server(CLSID_FakeThing), "", FakeServer},
            {Server(OtherClass), "", FakeServer},
        };
        ASSERT_EQ(RegisterScript(script), S_OK);
    }

    // Unloads modules that no object still holds, so a loaded server does not carry into the next
    // test.
    void TearDown() override { CoFreeUnusedLibraries(); }

    static std::string Server(const CLSID& clsid) {
        return "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    }

    void RegisterServer(const CLSID& clsid, const std::string& path) {
        // A script with this single entry, added on top of the ones from SetUp.
        ASSERT_EQ(RegisterScript({{{Server(clsid), "", path}}, {}, {}}), S_OK);
    }

    std::string Path(const std::string& name) const { return registry.Folder().Path(name); }

    testing::TempRegistry registry;
};

TEST_F(ClassRegistryTest, AProgIdLeadsThroughItsCurrentVersionToAWorkingObject) {
    // "FAKE.thing" shows that ProgID lookup ignores case.
    for (const char* progId : {"Fake.Thing", "Fake.Thing.1", "FAKE.thing"}) {
        SCOPED_TRACE(progId);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_FakeThing);
        ComPtr<IFakeThing> thing;
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFakeThing, thing.PutVoid()),
            S_OK);
        EXPECT_EQ(thing->Answer(), 42);
    }
}

TEST_F(ClassRegistryTest, WhatCannotBeFoundOrLoadedIsSaidPrecisely) {
    const Guid missing{0x3C0FFEE0, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
    const Guid gone{0x3C0FFEE0, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
    const Guid notServer{0x3C0FFEE0, 0x0006, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};
    const Guid notLibrary{0x3C0FFEE0, 0x0007, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};
    RegisterServer(gone, Path("gone.so"));
    RegisterServer(notServer, NoServer);
    RegisterServer(notLibrary, Path("not-a-library.so"));

    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID("No.Such.Thing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID("Bad.Thing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);

    struct Case {
        const char* name;
        Guid clsid;
        HResult expected;
        std::string said;  // in the thread's error object
    };
    const Case cases[] = {
        {"not registered", missing, REGDB_E_CLASSNOTREG, ""},
        {"its module is gone", gone, HRESULT_MOD_NOT_FOUND, "gone.so"},
        {"its module serves no classes", notServer, HRESULT_PROC_NOT_FOUND, "DllGetClassObject"},
        {"its module is no library", notLibrary, HRESULT_BAD_EXE_FORMAT, "not-a-library.so"},
        {"its module does not serve it", OtherClass, CLASS_E_CLASSNOTAVAILABLE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the thread's error object, so a description left by an earlier case cannot
        // satisfy this case's check.
        SetErrorInfo(0, nullptr);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   object.PutVoid()),
                  c.expected);
        // On every failure the out pointer is left null.
        EXPECT_EQ(object.Get(), nullptr);
        // Cases with no expected text do not check the error object.
        if (!c.said.empty()) {
            EXPECT_NE(ThreadErrorDescription().find(c.said), std::string::npos);
        }
    }
}

TEST_F(ClassRegistryTest, AnObjectMadeInsideAnOuterOneAnswersAsIt) {
    testing::OuterUnknown outer;
    ComPtr<IUnknown> refused;
    EXPECT_EQ(CoCreateInstance(CLSID_FakeThing, &outer, CLSCTX_INPROC_SERVER, IID_IFakeThing,
                               refused.PutVoid()),
              CLASS_E_NOAGGREGATION)
        << "the factory's own answer";
    // Inside an outer object only IID_IUnknown may be asked for, and the inner object's own
    // IUnknown goes into outer.inner.
    ASSERT_EQ(CoCreateInstance(CLSID_FakeThing, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    IFakeThing* thing = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IFakeThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->Answer(), 42);
    IUnknown* identity = nullptr;
    ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // The inner object's QueryInterface for IUnknown answers with the outer object, so both share
    // one identity.
    EXPECT_EQ(identity, &outer);
    identity->Release();
    thing->Release();
    // After the references taken through the outer object are released, dropping outer.inner's
    // reference leaves the inner object with none.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(ClassRegistryTest, AModuleIsUnloadedOnlyOnceNothingOfItLives) {
    ComPtr<IFakeThing> thing;
    ASSERT_EQ(CoCreateInstance(CLSID_FakeThing, nullptr, CLSCTX_INPROC_SERVER, IID_IFakeThing,
                               thing.PutVoid()),
              S_OK);
    // The object is still alive, so this call must leave the module loaded.
    CoFreeUnusedLibraries();
    ASSERT_TRUE(ModuleIsLoaded(FakeServer)) << "an object of it is alive";
    EXPECT_EQ(thing->Answer(), 42);
    thing.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleIsLoaded(FakeServer));
}

}  // namespace
}  // namespace kora486
