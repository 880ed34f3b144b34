#pragma once

#include <cstdint>

namespace kora486 {

// What keeps the control library loaded: every live object, every reference to one of its class
// factories or type descriptions, and every LockServer(true) not yet undone. Any thread.

void LockModule();
void UnlockModule();
/// 0 when the library may be unloaded.
uint32_t ModuleLockCount();

/// The reference count of an object that lives as long as the library (a class factory, a type
/// description): each reference is a lock on the module, and the fixed counts it answers are only
/// for show, as COM allows.
template <typename Base>
class ModuleLifetime : public Base {
public:
    uint32_t AddRef() override {
        LockModule();
        return 2;
    }
    uint32_t Release() override {
        UnlockModule();
        return 1;
    }

protected:
    ~ModuleLifetime() = default;
};

}  // namespace kora486
