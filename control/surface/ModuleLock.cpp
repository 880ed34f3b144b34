/*
 * Keeps one process-wide atomic count of module locks, which LockModule raises, UnlockModule
 * lowers and ModuleLockCount reads from any thread.
 */
#include "surface/ModuleLock.h"

#include <atomic>

namespace kora486 {

namespace {

std::atomic<uint32_t> moduleLocks{0};

}  // namespace

void LockModule() {
    moduleLocks.fetch_add(1, std::memory_order_relaxed);
}

void UnlockModule() {
    moduleLocks.fetch_sub(1, std::memory_order_acq_rel);
}

uint32_t ModuleLockCount() {
    return moduleLocks.load(std::memory_order_acquire);
}

}  // namespace kora486
