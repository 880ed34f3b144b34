#pragma once

#include "platform/com/Unknown.h"

namespace kora486::testing {

/// The one class of the fake class server (libkora486_fake_class_server.so).
inline constexpr Guid CLSID_FakeThing{0x3C0FFEE0, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr Guid IID_IFakeThing{0x3C0FFEE0, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

class IFakeThing : public IUnknown {
public:
    virtual int Answer() = 0;

protected:
    ~IFakeThing() = default;
};

}  // namespace kora486::testing
