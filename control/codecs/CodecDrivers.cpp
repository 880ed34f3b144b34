#include "codecs/CodecDrivers.h"

#include "codecs/drivers/G711Driver.h"
#include "codecs/drivers/GsmDriver.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/Mp3Driver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "codecs/drivers/PcmConverterDriver.h"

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
