// The hive text reader over any bytes: it reads a hive or stops at a fault with a line number,
// and whatever it read, whole or in part, is written out and read back as the same hive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/HiveText.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kora486;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedHive parsed = ParseHive(text, "HKEY_CURRENT_USER");
    if (parsed.fault) {
        const auto lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        Check(parsed.fault->line >= 1 && parsed.fault->line <= lines + 1);
        Check(!parsed.fault->what.empty());
    }
    const std::string formatted = FormatHive(parsed.hive, "HKEY_CURRENT_USER");
    const ParsedHive again = ParseHive(formatted, "HKEY_CURRENT_USER");
    Check(!again.fault);
    Check(again.hive == parsed.hive);
    Check(FormatHive(again.hive, "HKEY_CURRENT_USER") == formatted);
    return 0;
}
