#pragma once

#include <memory>
#include <vector>

#include "codecs/CodecDriver.h"

namespace kora486 {

/// The table of drivers the system's codec manager offers, in the order they are asked.
std::vector<std::unique_ptr<CodecDriver>> MakeCodecDrivers();

}  // namespace kora486
