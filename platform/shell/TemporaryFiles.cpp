/*
 * Makes uniquely named empty files, in $TMPDIR or /tmp or a given folder, and answers their paths
 * for the caller to open and remove.
 */
#include "platform/shell/TemporaryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kora486 {

std::string TemporaryDirectory() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
}

std::optional<std::string> CreateUniqueTemporaryFile(const std::string& prefix,
                                                     const std::string& suffix) {
    return CreateUniqueFileIn(TemporaryDirectory(), prefix, suffix);
}

std::optional<std::string> CreateUniqueFileIn(const std::string& directory,
                                              const std::string& prefix,
                                              const std::string& suffix) {
    std::string folder = directory.empty() ? "." : directory;
    if (folder.back() != '/') {
        folder += '/';
    }
    // Prefix "log" in "/tmp" gives "/tmp/logXXXXXX.tmp". mkostemps replaces the six X just before
    // the suffix, whose length it is told, and creates the file exclusively.
    const std::string pattern = folder + prefix + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Only the path is answered; the file stays on disk.
    close(fd);
    return std::string(name.data());
}

}  // namespace kora486
