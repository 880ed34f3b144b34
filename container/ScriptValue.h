#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kora486 {

/// A byte vector, the way a script writes one: bytes(0x55 0x00 ...).
struct ByteVector {
    std::vector<uint8_t> bytes;

    friend bool operator==(const ByteVector&, const ByteVector&) = default;
};

/// A variant of a type the script has no words for; it is shown, never written.
struct OpaqueValue {
    uint16_t vt = 0;

    friend bool operator==(const OpaqueValue&, const OpaqueValue&) = default;
};

/// One value as the container reads and prints it: nothing, an integer, a real (single precision
/// kept apart so that it prints with the digits it has), a string or a byte vector.
using ScriptValue =
    std::variant<std::monostate, int64_t, double, float, std::string, ByteVector, OpaqueValue>;

}  // namespace kora486
