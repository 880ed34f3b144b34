/*
 * Keeps one process-wide list of injected file faults, each keyed by a normalized absolute path.
 * InjectFileFault and ScopedFileFault add entries; ClearFileFaults and the ScopedFileFault
 * destructor remove them. File operations ask fault_seam::FaultFor with their own key, operation,
 * position and byte count. A fault matches when the key and operation agree and Fires finds the
 * range reaching its byte, and a once-only fault is removed when it fires. The armed count is kept
 * equal to the list size, so when no fault is armed a query reads one atomic and takes no lock.
 */
#include "platform/files/FileFaults.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace kora486 {

namespace {

struct Entry {
    // A unique id lets a ScopedFileFault remove only its own entry, even when the same path and
    // fault were injected twice.
    uint64_t id;
    std::string key;
    FileFault fault;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;  // in injection order: the first that fires decides
    uint64_t nextId = 1;
    // Lets every file call skip the lock while no fault is armed, which is always in production.
    std::atomic<size_t> armed{0};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

uint64_t Inject(const std::string& path, FileFault fault) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const uint64_t id = registry.nextId++;
    // Callers pass keys made by this same KeyOfPath, so different spellings of one path match.
    registry.entries.push_back({id, fault_seam::KeyOfPath(path), fault});
    registry.armed.store(registry.entries.size(), std::memory_order_release);
    return id;
}

void Remove(uint64_t id) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.entries, [id](const Entry& entry) { return entry.id == id; });
    registry.armed.store(registry.entries.size(), std::memory_order_release);
}

bool Fires(const FileFault& fault, FileOperation operation, int64_t position, int64_t count) {
    if (fault.operation != operation) {
        return false;
    }
    switch (operation) {
        case FileOperation::Read:
        case FileOperation::Write:
            // Compared as a difference: position + count may not fit.
            return count > 0 && count > fault.atByte - position;
        case FileOperation::Seek:
            return position >= fault.atByte;
        case FileOperation::Open:
        case FileOperation::Close:
        case FileOperation::Shorten:
            return true;
    }
    // Reached only by a value outside the listed operations.
    return false;
}

}  // namespace

void InjectFileFault(const std::string& path, FileFault fault) {
    Inject(path, fault);
}

void ClearFileFaults() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.entries.clear();
    registry.armed.store(0, std::memory_order_release);
}

ScopedFileFault::ScopedFileFault(const std::string& path, FileFault fault)
    : id_(Inject(path, fault)) {}

ScopedFileFault::~ScopedFileFault() {
    Remove(id_);
}

namespace fault_seam {

// An absolute path is preferred, resolved as far as it exists; if that fails, the plain path is
// normalized lexically.
std::string KeyOfPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return std::filesystem::path(path).lexically_normal().string();
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : resolved).string();
}

std::optional<Effect> FaultFor(const std::string& key, FileOperation operation, int64_t position,
                               int64_t count) {
    Registry& registry = TheRegistry();
    // This acquire load pairs with the release stores; a stale nonzero value only costs a lock and
    // a scan.
    if (registry.armed.load(std::memory_order_acquire) == 0) {
        return std::nullopt;
    }
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.entries.begin(); it != registry.entries.end(); ++it) {
        if (it->key != key || !Fires(it->fault, operation, position, count)) {
            continue;
        }
        const Effect effect{it->fault.kind, it->fault.atByte};
        if (it->fault.once) {
            // The function returns right after the erase, so the invalidated iterator is never
            // used again.
            registry.entries.erase(it);
            registry.armed.store(registry.entries.size(), std::memory_order_release);
        }
        return effect;
    }
    return std::nullopt;
}

}  // namespace fault_seam

}  // namespace kora486
