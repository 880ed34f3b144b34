#pragma once

#include <cstdint>
#include <string>

namespace sonvale {

/// What the Info box and the status bar's tip say about the open file, as the control tells it.
struct FileFacts {
    std::string FileName;
    bool Temporary = false;
    bool PlayOnly = false;
    int BitsPerSample = 16;  ///< 8, 16, 100 (compressed), 106 (A-law), 107 (µ-law)
    bool DataOnly = false;
    std::string CompressedFormat;  ///< the codec's own words, for code 100
    int32_t SampleRate = 0;
    int Channels = 0;
};

/// The file's summary, one fact a line: its name, what kind of file it is, then its format.
std::string ComposeFileInfo(const FileFacts& facts);

}  // namespace sonvale
