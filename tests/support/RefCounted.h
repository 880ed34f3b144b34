#pragma once

#include <cstdint>

namespace kora486::testing {

/// AddRef and Release for an object a test makes on the heap: it starts with one reference, which
/// its maker holds, and the last Release deletes it (a destructor may note that it went).
template <typename Interface>
class RefCounted : public Interface {
public:
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    uint32_t References() const { return references_; }

protected:
    virtual ~RefCounted() = default;

private:
    uint32_t references_ = 1;
};

}  // namespace kora486::testing
