/*
 * Holds a fixed table of 76 MPEG Layer-3 formats, stereo rows first and then mono, and makes the
 * chooser's text for a row. BuildMp3Format packs a row and its flags into a little-endian wave
 * format record of 30 bytes. StoreMp3Format builds that record afresh and copies it into the
 * settings.
 */
#include "app/options/Mp3Formats.h"

#include <cstdio>

namespace sonvale {

namespace {

// clang-format off
constexpr Mp3Format Table[] = {
    {320, 48000, 2}, {256, 48000, 2}, {224, 48000, 2}, {192, 48000, 2},
    {160, 48000, 2}, {128, 48000, 2}, {112, 48000, 2}, {96, 48000, 2},
    {320, 44100, 2}, {256, 44100, 2}, {224, 44100, 2}, {192, 44100, 2},
    {160, 44100, 2}, {128, 44100, 2}, {112, 44100, 2}, {96, 44100, 2},
    {320, 32000, 2}, {256, 32000, 2}, {224, 32000, 2}, {192, 32000, 2},
    {160, 32000, 2}, {128, 32000, 2}, {112, 32000, 2}, {96, 32000, 2},
    {64, 24000, 2},  {56, 24000, 2},  {48, 24000, 2},
    // 40 kbit/s at 22050 Hz comes twice, first and last of its group.
    {40, 22050, 2},  {64, 22050, 2},  {56, 22050, 2},  {48, 22050, 2}, {40, 22050, 2},
    {56, 16000, 2},  {48, 16000, 2},  {40, 16000, 2},  {32, 16000, 2},
    {32, 12000, 2},  {24, 12000, 2},  {20, 12000, 2},  {18, 12000, 2},
    {32, 11025, 2},  {24, 11025, 2},  {20, 11025, 2},  {18, 11025, 2},
    {32, 8000, 2},   {24, 8000, 2},   {20, 8000, 2},   {18, 8000, 2},
    {64, 48000, 1},  {56, 48000, 1},  {48, 48000, 1},
    {64, 44100, 1},  {56, 44100, 1},  {48, 44100, 1},
    {64, 32000, 1},  {56, 32000, 1},  {48, 32000, 1},
    {32, 24000, 1},  {24, 24000, 1},
    {32, 22050, 1},  {24, 22050, 1},
    {32, 16000, 1},  {24, 16000, 1},  {20, 16000, 1},  {18, 16000, 1}, {16, 16000, 1},
    {20, 12000, 1},  {18, 12000, 1},  {16, 12000, 1},  {8, 12000, 1},
    {20, 11025, 1},  {18, 11025, 1},  {16, 11025, 1},  {8, 11025, 1},
    {16, 8000, 1},   {8, 8000, 1},
};
// clang-format on
static_assert(std::size(Table) == 76);

// Writes the low 16 bits of value, low byte first; any higher bits are dropped.
void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, so 40000 (0x9C40) is written as the bytes 0x40, 0x9C, 0x00, 0x00.
void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

}  // namespace

std::span<const Mp3Format> Mp3FormatTable() {
    return Table;
}

// Example: {40, 22050, 2} gives "40kbps, 22.050 kHz, Stereo, 5.0 kbyte/s"; any channel count but 2
// reads as Mono, and snprintf cuts text longer than the 80-byte buffer.
std::string Mp3FormatText(const Mp3Format& format) {
    char text[80];
    std::snprintf(text, sizeof text, "%dkbps, %0.3f kHz, %s, %0.1f kbyte/s", format.BitRate,
                  format.SampleRate / 1000.0, format.Channels == 2 ? "Stereo" : "Mono",
                  format.BitRate / 8.0);
    return text;
}

std::optional<std::array<uint8_t, Mp3FormatRecordBytes>> BuildMp3Format(int32_t row,
                                                                        uint32_t flags) {
    // Rows count from 1 as in the chooser, so 0, negatives and 77 give no record.
    if (row < 1 || row > static_cast<int32_t>(std::size(Table))) {
        return std::nullopt;
    }
    const Mp3Format& format = Table[row - 1];
    const auto bitRate = static_cast<uint32_t>(format.BitRate);
    const auto rate = static_cast<uint32_t>(format.SampleRate);
    // MPEG-1 frames hold 1152 samples, the lower rates' MPEG-2 frames 576.
    const uint32_t blockSize = bitRate >= 32 ? bitRate * 144000 / rate : bitRate * 72000 / rate;
    std::array<uint8_t, Mp3FormatRecordBytes> record{};
    uint8_t* at = record.data();
    Put16(at + 0, 0x0055);  // MPEG Layer-3
    Put16(at + 2, static_cast<uint32_t>(format.Channels));
    Put32(at + 4, rate);
    // Average bytes per second: 320 kbit/s gives 40000.
    Put32(at + 8, bitRate * 1000 / 8);
    Put16(at + 12, 1);   // nBlockAlign
    Put16(at + 14, 0);   // wBitsPerSample
    Put16(at + 16, 12);  // cbSize: the five fields below
    Put16(at + 18, 1);   // wID: MPEG
    Put32(at + 20, flags);
    // Only the low 16 bits are written; the table's largest value here, 320 kbit/s at 32000 Hz, is
    // 1440.
    Put16(at + 24, blockSize);
    Put16(at + 26, 1);     // nFramesPerBlock
    Put16(at + 28, 1393);  // nCodecDelay
    return record;
}

bool StoreMp3Format(AppSettings& settings, int32_t row, uint32_t flags) {
    const auto record = BuildMp3Format(row, flags);
    if (!record) {
        return false;
    }
    // assign drops whatever the setting held before, so the result is always the record plus two
    // zeros.
    settings.MP3Format.assign(record->begin(), record->end());
    settings.MP3Format.push_back(0);
    settings.MP3Format.push_back(0);
    return true;
}

}  // namespace sonvale
