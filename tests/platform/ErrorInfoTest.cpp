/*
 * Tests the thread's error object: CreateErrorInfo makes one object that answers both
 * ICreateErrorInfo and IErrorInfo, so what is set through one is read through the other, and
 * SetErrorInfo and GetErrorInfo keep, hand over and release the current object. TearDown clears it
 * so nothing set in one test is seen by the next. WatchedErrorInfo marks its own destruction to
 * show when the stored object is released.
 */
#include "platform/com/ErrorInfo.h"

#include <gtest/gtest.h>

#include "platform/com/ComPtr.h"
#include "support/RefCounted.h"

namespace kora486 {
namespace {

// An error object that tells when its last reference goes.
class WatchedErrorInfo final : public testing::RefCounted<IErrorInfo> {
public:
    explicit WatchedErrorInfo(bool* destroyed) : destroyed_(destroyed) {}
    HResult QueryInterface(const IID&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HResult GetGUID(Guid*) override { return E_NOTIMPL; }
    HResult GetSource(BSTR*) override { return E_NOTIMPL; }
    HResult GetDescription(BSTR*) override { return E_NOTIMPL; }
    HResult GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HResult GetHelpContext(uint32_t*) override { return E_NOTIMPL; }

private:
    // Private, so the object goes only through its last Release.
    ~WatchedErrorInfo() override { *destroyed_ = true; }
    bool* destroyed_;
};

class ErrorInfoTest : public ::testing::Test {
protected:
    // Clears the stored object, releasing whatever a test left behind.
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, WhatIsSetIsReadBack) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    const Guid iid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(create->SetGUID(iid), S_OK);
    EXPECT_EQ(create->SetSource("KORA486.KORA486Ctrl.1"), S_OK);
    EXPECT_EQ(create->SetDescription("KORA486 NumSegments must be in the range 1 to 20"), S_OK);
    // A null help file reads back as an empty string.
    EXPECT_EQ(create->SetHelpFile(nullptr), S_OK);

    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    Guid read;
    EXPECT_EQ(info->GetGUID(&read), S_OK);
    EXPECT_EQ(read, iid);
    BSTR text = nullptr;
    EXPECT_EQ(info->GetSource(&text), S_OK);
    EXPECT_EQ(TakeBstr(text), "KORA486.KORA486Ctrl.1");
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    EXPECT_EQ(TakeBstr(text), "KORA486 NumSegments must be in the range 1 to 20");
    EXPECT_EQ(info->GetHelpFile(&text), S_OK);
    EXPECT_EQ(TakeBstr(text), "");
    uint32_t context = 99;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    // Help context was never set, so it reads 0, replacing 99.
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(info->GetSource(nullptr), E_POINTER);
}

TEST_F(ErrorInfoTest, OneIdentityBehindBothInterfaces) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    ComPtr<IUnknown> fromCreate;
    ComPtr<IUnknown> fromInfo;
    ASSERT_EQ(create->QueryInterface(IID_IUnknown, fromCreate.PutVoid()), S_OK);
    ASSERT_EQ(info->QueryInterface(IID_IUnknown, fromInfo.PutVoid()), S_OK);
    // Both interfaces give the same IUnknown, so they are one object.
    EXPECT_EQ(fromCreate.Get(), fromInfo.Get());
    ComPtr<ICreateErrorInfo> back;
    EXPECT_EQ(info->QueryInterface(IID_ICreateErrorInfo, back.PutVoid()), S_OK);
    EXPECT_EQ(back.Get(), create.Get());

    void* other = &other;
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    // A failed query nulls the out pointer.
    EXPECT_EQ(other, nullptr);
    // A null out pointer is refused.
    EXPECT_EQ(info->QueryInterface(IID_IErrorInfo, nullptr), E_POINTER);
}

TEST_F(ErrorInfoTest, GetHandsOverAndClears) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    create->SetDescription("first");
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    // The stored object takes its own reference; `info` keeps the test's.
    EXPECT_EQ(SetErrorInfo(0, info.Get()), S_OK);

    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
    ComPtr<IErrorInfo> got;
    EXPECT_EQ(GetErrorInfo(0, got.Put()), S_OK);
    // GetErrorInfo hands the stored reference over to `got` and empties the store.
    EXPECT_EQ(got.Get(), info.Get());
    BSTR text = nullptr;
    got->GetDescription(&text);
    EXPECT_EQ(TakeBstr(text), "first");

    IErrorInfo* again = info.Get();
    // Already taken, so S_FALSE, and the out pointer is set to null.
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
}

TEST_F(ErrorInfoTest, ReplacedAndClearedObjectsAreReleased) {
    bool firstGone = false;
    bool secondGone = false;
    auto* first = new WatchedErrorInfo(&firstGone);
    auto* second = new WatchedErrorInfo(&secondGone);
    SetErrorInfo(0, first);
    first->Release();
    // The store's reference keeps the object alive after the test's is released.
    EXPECT_FALSE(firstGone);
    SetErrorInfo(0, second);
    second->Release();
    // Replacing the stored object releases the old one.
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    SetErrorInfo(0, nullptr);
    // Clearing releases the last one.
    EXPECT_TRUE(secondGone);
    IErrorInfo* none = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
}

TEST_F(ErrorInfoTest, ReservedMustBeZero) {
    IErrorInfo* none = nullptr;
    // A nonzero reserved argument is refused by both calls.
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(1, &none), E_INVALIDARG);
    EXPECT_EQ(CreateErrorInfo(nullptr), E_POINTER);
}

}  // namespace
}  // namespace kora486
