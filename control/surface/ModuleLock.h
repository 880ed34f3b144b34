#pragma once

#include <cstdint>

namespace kora486 {

// What keeps the control library loaded: every live object, every reference to one of its class
// factories or type descriptions, and every LockServer(true) not yet undone. Any thread.

void LockModule();
void UnlockModule();
/// 0 when the library may be unloaded.
uint32_t ModuleLockCount();

}  // namespace kora486
