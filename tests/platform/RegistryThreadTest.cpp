/*
 * Checks that registry handles work from four threads at once. The shared key is created first and
 * stays open across all threads, while each thread creates and closes its own subkey. Each thread
 * writes 50 uniquely named DWORD values into the shared key, overwrites a "Last" value in its own
 * key, and reads every shared value back. Afterwards, enumerating the shared key must count
 * exactly four times 50 values.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "support/TempRegistry.h"

namespace kora486 {
namespace {

// Threads that open, change, read and close keys of one hive at once all get their way.
TEST(RegistryThreadTest, HandlesServeSeveralThreadsAtOnce) {
    testing::TempRegistry registry;
    HKEY shared = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Threads", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &shared, nullptr),
              ERROR_SUCCESS);
    constexpr int Threads = 4;
    constexpr uint32_t Count = 50;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the vector needs no lock, and a nonzero slot points
    // at the thread that failed.
    std::vector<int> failures(Threads, 0);
    for (int t = 0; t < Threads; ++t) {
        // The index is captured by value so each thread keeps its own; the rest is captured by
        // reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            HKEY own = nullptr;
            const std::string path = "Software\\Threads\\T" + std::to_string(t);
            failures[t] += RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &own, nullptr) != ERROR_SUCCESS;
            for (uint32_t i = 0; i < Count; ++i) {
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                // Names differ per thread and per round, so no two writes to the shared key
                // collide, and the final count shows whether any write was lost.
                failures[t] += RegSetValueEx(shared, name.c_str(), 0, REG_DWORD,
                                             reinterpret_cast<const uint8_t*>(&i), 4) != 0;
                failures[t] += RegSetValueEx(own, "Last", 0, REG_DWORD,
                                             reinterpret_cast<const uint8_t*>(&i), 4) != 0;
                uint32_t back = 0;
                uint32_t size = sizeof back;
                // A failed query and a wrong value together add one failure, since the || yields a
                // single bool.
                failures[t] += RegQueryValueEx(shared, name.c_str(), nullptr, nullptr,
                                               reinterpret_cast<uint8_t*>(&back), &size) != 0 ||
                               back != i;
            }
            failures[t] += RegCloseKey(own) != ERROR_SUCCESS;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(Threads, 0));
    uint32_t index = 0;
    char name[32];
    uint32_t nameSize = sizeof name;
    while (RegEnumValue(shared, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS) {
        ++index;
        // The size is reset each round so every call is offered the whole 32-byte buffer again.
        nameSize = sizeof name;
    }
    // 4 threads times 50 names gives 200.
    EXPECT_EQ(index, Threads * Count);
    EXPECT_EQ(RegCloseKey(shared), ERROR_SUCCESS);
}

}  // namespace
}  // namespace kora486
