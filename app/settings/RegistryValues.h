#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/registry/Registry.h"

namespace sonvale {

using kora486::HKEY;
using kora486::LSTATUS;

/// An open registry key, closed when the object goes.
class RegistryKeyHandle {
public:
    RegistryKeyHandle() = default;
    RegistryKeyHandle(RegistryKeyHandle&& other) noexcept : key_(other.key_) {
        other.key_ = nullptr;
    }
    RegistryKeyHandle& operator=(RegistryKeyHandle&& other) noexcept;
    RegistryKeyHandle(const RegistryKeyHandle&) = delete;
    RegistryKeyHandle& operator=(const RegistryKeyHandle&) = delete;
    ~RegistryKeyHandle() { Close(); }

    HKEY Get() const { return key_; }
    void Close();

    /// Opens a key of HKEY_CURRENT_USER to read only.
    LSTATUS OpenToRead(const char* path);
    /// Opens a key of HKEY_CURRENT_USER to write, creating it and the keys above it as needed.
    LSTATUS CreateToWrite(const char* path);

private:
    HKEY key_ = nullptr;
};

// Reads answer nothing when the value is missing, of another type or of another size.

/// A REG_DWORD value, as a signed number.
std::optional<int32_t> ReadDword(HKEY key, const char* name);
/// A REG_BINARY value of exactly 8 bytes: an IEEE 754 double, little-endian.
std::optional<double> ReadDouble(HKEY key, const char* name);
/// A byte vector read through a buffer of MaxFormatBytes zeros: a missing value gives no bytes,
/// a text or number value (REG_SZ, REG_EXPAND_SZ, REG_DWORD) or one too long for the buffer one
/// zero byte, any other its bytes; then zeros up to `minimum` bytes.
std::vector<uint8_t> ReadByteVector(HKEY key, const char* name, size_t minimum);

LSTATUS WriteDword(HKEY key, const char* name, int32_t value);
LSTATUS WriteDouble(HKEY key, const char* name, double value);
/// As REG_BINARY of exactly these bytes.
LSTATUS WriteBinary(HKEY key, const char* name, std::span<const uint8_t> bytes);

}  // namespace sonvale
