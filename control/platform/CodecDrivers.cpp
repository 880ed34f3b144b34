#include "platform/CodecDrivers.h"

#include "platform/G711Driver.h"
#include "platform/GsmDriver.h"
#include "platform/ImaAdpcmDriver.h"
#include "platform/Mp3Driver.h"
#include "platform/MsAdpcmDriver.h"
#include "platform/PcmConverterDriver.h"

namespace kora486 {

std::vector<std::unique_ptr<CodecDriver>> MakeCodecDrivers() {
    std::vector<std::unique_ptr<CodecDriver>> drivers;
    // Asked in this order; the PCM converter comes first so that PCM to PCM stays with it.
    drivers.push_back(std::make_unique<PcmConverterDriver>());
    drivers.push_back(std::make_unique<G711Driver>());
    drivers.push_back(std::make_unique<ImaAdpcmDriver>());
    drivers.push_back(std::make_unique<MsAdpcmDriver>());
    drivers.push_back(std::make_unique<GsmDriver>());
    drivers.push_back(std::make_unique<Mp3Driver>());
    return drivers;
}

}  // namespace kora486
