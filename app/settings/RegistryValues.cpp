/*
 * Reads and writes single values of the settings key. RegistryKeyHandle owns an open key and
 * closes it when it is replaced or destroyed, and the free functions convert between registry
 * bytes and numbers in little-endian order. Number reads accept only the exact type and size. The
 * byte-vector read goes through a fixed MaxFormatBytes buffer and pads the result to a minimum
 * length.
 */
#include "app/settings/RegistryValues.h"

#include <algorithm>
#include <array>
#include <bit>

#include "app/settings/AppSettings.h"

namespace sonvale {

using namespace kora486;

RegistryKeyHandle& RegistryKeyHandle::operator=(RegistryKeyHandle&& other) noexcept {
    // The guard keeps self-assignment from closing the key and then copying a null handle; the
    // source is cleared, so only one object closes the key.
    if (this != &other) {
        Close();
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}

void RegistryKeyHandle::Close() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

// Any key already held is closed first, so reopening does not leave the old handle open.
LSTATUS RegistryKeyHandle::OpenToRead(const char* path) {
    Close();
    return RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key_);
}

LSTATUS RegistryKeyHandle::CreateToWrite(const char* path) {
    Close();
    return RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
}

namespace {

// The value's bytes when it has this type and exactly this size.
template <size_t Size>
std::optional<std::array<uint8_t, Size>> ReadExactly(HKEY key, const char* name,
                                                     uint32_t wantedType) {
    std::array<uint8_t, Size> data{};
    uint32_t type = REG_NONE;
    // size goes in as the buffer's capacity and comes back as the value's length: a longer value
    // fails the query and a shorter one fails the size test, so a 4-byte REG_BINARY is refused
    // where REG_DWORD is wanted.
    uint32_t size = Size;
    if (RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
        type != wantedType || size != Size) {
        return std::nullopt;
    }
    return data;
}

uint64_t LittleEndian(std::span<const uint8_t> bytes) {
    uint64_t number = 0;
    // Walks from the last byte to the first, so bytes[0] ends lowest: {0x01, 0x02, 0, 0} gives
    // 0x0201, that is 513.
    for (size_t i = bytes.size(); i-- > 0;) {
        number = number << 8 | bytes[i];
    }
    return number;
}

template <size_t Size>
std::array<uint8_t, Size> LittleEndianBytes(uint64_t number) {
    std::array<uint8_t, Size> bytes{};
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(number);
        number >>= 8;
    }
    return bytes;
}

}  // namespace

std::optional<int32_t> ReadDword(HKEY key, const char* name) {
    const auto data = ReadExactly<4>(key, name, REG_DWORD);
    if (!data) {
        return std::nullopt;
    }
    // Going through uint32_t keeps the bit pattern: 0xFFFFFFFF reads back as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(*data)));
}

std::optional<double> ReadDouble(HKEY key, const char* name) {
    const auto data = ReadExactly<8>(key, name, REG_BINARY);
    if (!data) {
        return std::nullopt;
    }
    return std::bit_cast<double>(LittleEndian(*data));
}

std::vector<uint8_t> ReadByteVector(HKEY key, const char* name, size_t minimum) {
    std::vector<uint8_t> buffer(MaxFormatBytes, 0);
    uint32_t type = REG_NONE;
    auto size = static_cast<uint32_t>(buffer.size());
    const LSTATUS status = RegQueryValueEx(key, name, nullptr, &type, buffer.data(), &size);
    // A refused value is one zero byte, whatever the query left in the buffer.
    const bool refused =
        status == ERROR_MORE_DATA ||
        (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD));
    size_t length = 0;
    // Example: a missing MP3Format keeps length 0 and becomes 32 zeros, while a 600-byte value
    // gives ERROR_MORE_DATA, one zero byte, then padding to 32 zeros.
    if (refused) {
        length = 1;
        buffer[0] = 0;
    } else if (status == ERROR_SUCCESS) {
        length = std::min<size_t>(size, buffer.size());
    }
    // Zeros the tail past the kept length, since the query may have written there; a 10-byte value
    // with minimum 32 then becomes 32 bytes, the last 22 zero.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end(), uint8_t{0});
    buffer.resize(std::max(length, minimum));
    return buffer;
}

LSTATUS WriteDword(HKEY key, const char* name, int32_t value) {
    // -1 goes out as FF FF FF FF, which ReadDword turns back into -1.
    const auto bytes = LittleEndianBytes<4>(static_cast<uint32_t>(value));
    return RegSetValueEx(key, name, 0, REG_DWORD, bytes.data(), 4);
}

LSTATUS WriteDouble(HKEY key, const char* name, double value) {
    const auto bytes = LittleEndianBytes<8>(std::bit_cast<uint64_t>(value));
    return RegSetValueEx(key, name, 0, REG_BINARY, bytes.data(), 8);
}

LSTATUS WriteBinary(HKEY key, const char* name, std::span<const uint8_t> bytes) {
    if (bytes.size() > UINT32_MAX) {
        return ERROR_INVALID_PARAMETER;
    }
    return RegSetValueEx(key, name, 0, REG_BINARY, bytes.data(),
                         static_cast<uint32_t>(bytes.size()));
}

}  // namespace sonvale
