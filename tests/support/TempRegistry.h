#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/TempFolder.h"

namespace kora486::testing {

/// Points the registry (KORA486_REGISTRY) at a fresh folder for the life of the object, then
/// puts back what was there. The folder itself is not made: the registry makes it on its first
/// change.
class TempRegistry {
public:
    TempRegistry() : folder_("kora486-registry") {
        if (const char* old = std::getenv("KORA486_REGISTRY")) {
            saved_ = old;
        }
        Use(folder_.Path("registry"));
    }
    ~TempRegistry() {
        if (saved_) {
            setenv("KORA486_REGISTRY", saved_->c_str(), 1);
        } else {
            unsetenv("KORA486_REGISTRY");
        }
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    /// Where the registry is now.
    const std::string& Dir() const { return dir_; }
    /// The path of a hive's file, by root name ("HKEY_CURRENT_USER").
    std::string HivePath(const std::string& root = "HKEY_CURRENT_USER") const {
        return dir_ + "/" + root + ".reg";
    }
    /// Points the registry at another folder under this one's (made when needed), which the
    /// registry has not read before.
    void Use(const std::string& dir) {
        dir_ = dir;
        setenv("KORA486_REGISTRY", dir_.c_str(), 1);
    }
    const TempFolder& Folder() const { return folder_; }

private:
    TempFolder folder_;
    std::optional<std::string> saved_;
    std::string dir_;
};

}  // namespace kora486::testing
