#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/FileBytes.h"

namespace kora486::testing {

/// A fresh folder of its own under the system's temporary folder ($TMPDIR, else /tmp), removed
/// with everything in it when the object goes. The prefix names the folder, so that one left by
/// a crashed test tells where it came from.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "kora486-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        dir_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }

    /// The path of a file in the folder.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    /// Writes a file of these bytes in the folder, replacing one of that name; answers its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = Path(name);
        WriteAll(path, bytes);
        return path;
    }

    /// The bytes of a file in the folder; none when it cannot be read.
    std::vector<uint8_t> Read(const std::string& name) const { return ReadAll(Path(name)); }

private:
    std::filesystem::path dir_;
};

/// Points TMPDIR at a folder for the life of the object, then puts back what was there.
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) {
            saved_ = old;
        }
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpDir() {
        if (saved_) {
            setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    ScopedTmpDir(const ScopedTmpDir&) = delete;
    ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace kora486::testing
