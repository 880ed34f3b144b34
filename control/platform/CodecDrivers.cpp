#include "platform/CodecDrivers.h"

namespace kora486 {

std::vector<std::unique_ptr<CodecDriver>> MakeCodecDrivers() {
    std::vector<std::unique_ptr<CodecDriver>> drivers;
    // One line per driver, asked in this order.
    return drivers;
}

}  // namespace kora486
