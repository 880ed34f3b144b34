#pragma once

#include <string>

#include "ScriptValue.h"

namespace kora486 {

/// A value as the container prints it, in the script's own notation where there is one, so that
/// a printed value can be written back: integers in decimal, reals with the shortest digits that
/// read back the same (and a ".0" when they have no fraction), strings in double quotes with the
/// script's escapes, byte vectors as bytes(0x55 0x00). Nothing prints as (empty), a variant of
/// another type as (variant type 0xNNNN).
std::string FormatValue(const ScriptValue& value);

}  // namespace kora486
