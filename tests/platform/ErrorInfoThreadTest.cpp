#include <gtest/gtest.h>

#include <thread>

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"

namespace kora486 {
namespace {

// Each thread has its own error object, and a thread's object goes when the thread ends.
TEST(ErrorInfoThreads, EachThreadKeepsItsOwn) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    create.Reset();

    HResult seenByOther = S_OK;
    std::thread other([&] {
        IErrorInfo* none = nullptr;
        seenByOther = GetErrorInfo(0, &none);
        SetErrorInfo(0, info.Get());
    });
    other.join();
    EXPECT_EQ(seenByOther, S_FALSE);

    // Only our reference is left: the ended thread released its own.
    EXPECT_EQ(info->AddRef(), 2u);
    info->Release();
    IErrorInfo* mine = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &mine), S_FALSE);
}

}  // namespace
}  // namespace kora486
