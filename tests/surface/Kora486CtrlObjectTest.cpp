/*
 * Drives the control's COM surface the way a host reaches it: DllGetClassObject for the class
 * object, then IClassFactory::CreateInstance for each instance. The fixture points the audio at
 * the virtual devices and leaves every test holding one factory reference. The unload test
 * releases and refills that reference to watch DllCanUnloadNow. The other tests check COM identity
 * across every interface the object answers, its two connection points, creation inside an outer
 * unknown, and the type information describing the coclass and its event interface.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ComPtr.h"
#include "platform/com/OleControl.h"
#include "support/OuterUnknown.h"

namespace kora486 {
namespace {

// The control made as a host makes it: the library's class object, then its factory.
class Kora486CtrlObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No recording here; the process's devices are the virtual ones.
        setenv("KORA486_AUDIO", "virtual", 0);
        // A fatal failure here skips the test body, so every test may use factory without checking
        // it.
        ASSERT_EQ(DllGetClassObject(CLSID_KORA486Ctrl, IID_IClassFactory, factory.PutVoid()), S_OK);
    }

    // Released with the fixture; ClassObjectsAndUnloading resets and refills it to change what
    // DllCanUnloadNow sees.
    ComPtr<IClassFactory> factory;
};

TEST_F(Kora486CtrlObjectTest, ClassObjectsAndUnloading) {
    ComPtr<IUnknown> none;
    // An interface IID is not a class id, so no class object is found and the out pointer stays
    // empty.
    EXPECT_EQ(DllGetClassObject(IID_IKORA486Ctrl, IID_IClassFactory, none.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(none);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the factory is held";

    ComPtr<IUnknown> unanswered;
    // The object is made, fails the query for ITypeInfo and goes again inside the call; the S_OK
    // at the end of this test shows it left nothing alive.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITypeInfo, unanswered.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(unanswered) << "and the object made for it is gone again";

    ComPtr<IKORA486Ctrl> ctl;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKORA486Ctrl, ctl.PutVoid()), S_OK);
    // Dropping the factory leaves the control as the only thing keeping the module loaded.
    factory.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a control is alive";
    ctl.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    ASSERT_EQ(DllGetClassObject(CLSID_KORA486Ctrl, IID_IClassFactory, factory.PutVoid()), S_OK);
    // A server lock counts apart from references: it keeps the module loaded after the factory
    // pointer goes.
    factory->LockServer(true);
    factory.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the server is locked";
    ASSERT_EQ(DllGetClassObject(CLSID_KORA486Ctrl, IID_IUnknown, factory.PutVoid()), S_OK);
    factory->LockServer(false);
    factory.Reset();
    // Both the lock and the last reference are gone, so unloading is allowed again.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Kora486CtrlObjectTest, AnswersItsInterfacesWithOneIdentity) {
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, unknown.PutVoid()), S_OK);
    const IID interfaces[] = {
        IID_IKORA486Ctrl,
        IID_IDispatch,
        IID_IViewObjectEx,
        IID_IViewObject2,
        IID_IViewObject,
        IID_IOleInPlaceObjectWindowless,
        IID_IOleInPlaceObject,
        IID_IOleWindow,
        IID_IOleInPlaceActiveObject,
        IID_IOleControl,
        IID_IOleObject,
        IID_IPersistStreamInit,
        IID_IPersist,
        IID_ISupportErrorInfo,
        IID_IConnectionPointContainer,
        IID_ISpecifyPropertyPages,
        IID_IQuickActivate,
        IID_IPersistStorage,
        IID_IDataObject,
        IID_IProvideClassInfo,
        IID_IProvideClassInfo2,
    };
    // For each interface, its IUnknown must be the object's own pointer. Asking it for its own IID
    // again must give back the same pointer.
    for (const IID& iid : interfaces) {
        SCOPED_TRACE(GuidToString(iid));
        ComPtr<IUnknown> answer;
        ASSERT_EQ(unknown->QueryInterface(iid, answer.PutVoid()), S_OK);
        ComPtr<IUnknown> identity;
        ASSERT_EQ(answer->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), unknown.Get());
        ComPtr<IUnknown> again;
        ASSERT_EQ(answer->QueryInterface(iid, again.PutVoid()), S_OK);
        EXPECT_EQ(again.Get(), answer.Get());
    }
    ComPtr<IUnknown> missing;
    EXPECT_EQ(unknown->QueryInterface(IID_ITypeInfo, missing.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(missing);

    ComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(unknown->QueryInterface(IID_ISupportErrorInfo, errors.PutVoid()), S_OK);
    // Error info is claimed for the control's own interface only; IDispatch gets S_FALSE.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IKORA486Ctrl), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    // Two connection points: the events, and property notifications that are never sent.
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(unknown->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
    // Each point must report the IID it was found under and lead back to this same container.
    for (const IID& outgoing : {DIID__IKORA486CtrlEvents, IID_IPropertyNotifySink}) {
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(outgoing, point.Put()), S_OK);
        IID answered;
        ASSERT_EQ(point->GetConnectionInterface(&answered), S_OK);
        EXPECT_EQ(answered, outgoing);
        ComPtr<IConnectionPointContainer> back;
        ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
        EXPECT_EQ(back.Get(), container.Get());
    }
    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, none.Put()), CONNECT_E_NOCONNECTION);

    // What has no meaning here is answered, and not done.
    ComPtr<IDataObject> data;
    ASSERT_EQ(unknown->QueryInterface(IID_IDataObject, data.PutVoid()), S_OK);
    EXPECT_EQ(data->QueryGetData(1), E_NOTIMPL);
    ComPtr<IOleObject> ole;
    ASSERT_EQ(unknown->QueryInterface(IID_IOleObject, ole.PutVoid()), S_OK);
    EXPECT_EQ(ole->Close(0), E_NOTIMPL);
}

TEST_F(Kora486CtrlObjectTest, LivesInsideAnOuterObject) {
    kora486::testing::OuterUnknown outer;
    ComPtr<IUnknown> refused;
    // An aggregated object may be asked only for IUnknown; any other IID is refused and nothing is
    // returned.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IKORA486Ctrl, refused.PutVoid()),
              CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(refused);

    // The inner unknown is stored in outer.inner, which the outer object keeps until the last line
    // of this test.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    ASSERT_NE(outer.inner, nullptr);
    IKORA486Ctrl* ctl = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IKORA486Ctrl, reinterpret_cast<void**>(&ctl)), S_OK);
    EXPECT_EQ(outer.references, 2u) << "the control's references are the outer object's";
    IUnknown* identity = nullptr;
    ASSERT_EQ(ctl->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // The control's IUnknown query answers with the outer object, not itself: identity belongs to
    // the aggregate.
    EXPECT_EQ(identity, &outer);
    identity->Release();
    int16_t segments = 0;
    EXPECT_EQ(ctl->get_NumSegments(&segments), S_OK);
    // 8 is the default segment count, the same value a new control saves.
    EXPECT_EQ(segments, 8);
    ctl->Release();
    // Releasing the control's interface lowered the outer object's count from 2 to 1.
    EXPECT_EQ(outer.references, 1u);
    EXPECT_EQ(outer.inner->Release(), 0u) << "the inner unknown counts the object's own life";
}

TEST_F(Kora486CtrlObjectTest, DescribesItsClassInterfacesAndEvents) {
    ComPtr<IProvideClassInfo2> classInfo;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IProvideClassInfo2, classInfo.PutVoid()), S_OK);
    Guid events;
    ASSERT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_EQ(events, DIID__IKORA486CtrlEvents);

    ComPtr<ITypeInfo> type;
    ASSERT_EQ(classInfo->GetClassInfo(type.Put()), S_OK);
    TYPEATTR attr;
    ASSERT_EQ(type->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr.guid, CLSID_KORA486Ctrl);
    EXPECT_EQ(attr.typekind, TKIND_COCLASS);
    // Exactly two implemented types; the loop below reads both by index.
    ASSERT_EQ(attr.cImplTypes, 2);
    struct Implemented {
        Guid guid;
        int32_t flags;
        const char* name;
        const char* help;
    };
    const Implemented implemented[] = {
        {IID_IKORA486Ctrl, IMPLTYPEFLAG_FDEFAULT, "IKORA486Ctrl", "IKORA486Ctrl Interface"},
        {DIID__IKORA486CtrlEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE,
         "_IKORA486CtrlEvents", "_IKORA486CtrlEvents Interface"},
    };
    // Index 0 is the control's default interface and index 1 the default source. Each is checked
    // for GUID, flags, name and help string.
    for (uint32_t i = 0; i < 2; ++i) {
        ComPtr<ITypeInfo> face;
        ASSERT_EQ(type->GetImplTypeInfo(i, face.Put()), S_OK);
        TYPEATTR faceAttr;
        face->GetTypeAttr(&faceAttr);
        EXPECT_EQ(faceAttr.guid, implemented[i].guid);
        int32_t flags = 0;
        type->GetImplTypeFlags(i, &flags);
        EXPECT_EQ(flags, implemented[i].flags);
        BSTR name = nullptr;
        BSTR help = nullptr;
        // DISPID_UNKNOWN asks for the documentation of the type itself rather than of a member;
        // the returned BSTRs are the caller's to free.
        ASSERT_EQ(face->GetDocumentation(DISPID_UNKNOWN, &name, &help), S_OK);
        EXPECT_EQ(BstrToString(name), implemented[i].name);
        EXPECT_EQ(BstrToString(help), implemented[i].help);
        SysFreeString(name);
        SysFreeString(help);
    }

    // The events: four methods with their arguments.
    ComPtr<ITypeInfo> eventsType;
    ASSERT_EQ(type->GetImplTypeInfo(1, eventsType.Put()), S_OK);
    FUNCDESC levels;
    // Function descriptions are looked up by index, here 2, while the documentation call below
    // goes by member id.
    ASSERT_EQ(eventsType->GetFuncDesc(2, &levels), S_OK);
    EXPECT_EQ(levels.memid, DISPID_NewLevelValues);
    ASSERT_EQ(levels.cParams, 4);
    EXPECT_EQ(levels.paramTypes[0], VT_R4);
    EXPECT_EQ(levels.paramTypes[1], VT_I2);
    BSTR help = nullptr;
    ASSERT_EQ(eventsType->GetDocumentation(DISPID_NewVoxState, nullptr, &help), S_OK);
    EXPECT_EQ(BstrToString(help), "method NewVoxState");
    SysFreeString(help);
    // Index 4 is past the end, so the event interface has four methods at indices 0 to 3.
    EXPECT_EQ(eventsType->GetFuncDesc(4, &levels), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
}  // namespace kora486
