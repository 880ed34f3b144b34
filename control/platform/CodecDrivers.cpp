#include "platform/CodecDrivers.h"

#include "platform/GsmDriver.h"
#include "platform/Mp3Driver.h"

namespace kora486 {

std::vector<std::unique_ptr<CodecDriver>> MakeCodecDrivers() {
    std::vector<std::unique_ptr<CodecDriver>> drivers;
    // One line per driver, asked in this order.
    drivers.push_back(std::make_unique<GsmDriver>());
    drivers.push_back(std::make_unique<Mp3Driver>());
    return drivers;
}

}  // namespace kora486
