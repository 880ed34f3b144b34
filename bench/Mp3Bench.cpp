// MPEG Layer-3 throughput of our driver against the command lines a user would reach for: ten
// minutes of 44100 Hz stereo encoded at 128 kbit/s against `lame` encoding the same samples from
// a WAV file with the same settings (constant bit rate, joint stereo, LAME's default quality, no
// tag frame), then our encoded stream decoded through our driver against `sox` decoding the same
// file. Prints one line per comparison; the ratio is the baseline's time over ours, so above 1
// means faster than the baseline.
//
//   mp3_bench [--seconds N] [--repeat N] [--dir PATH]
//
// Each side runs --repeat times (1) and the best time counts. Our side converts through a stream
// of the codec manager 100 ms at a time, as the engine does.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "codecs/CodecManager.h"
#include "codecs/drivers/Mp3Driver.h"
#include "sound/virtual/PcmWavFile.h"

namespace kora486 {
namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::HaveTool;
using bench::Report;
using bench::Run;
using bench::Seconds;

constexpr uint32_t Rate = 44100;
constexpr uint16_t Channels = 2;
constexpr uint32_t KbitPerSec = 128;

bool WriteFile(const fs::path& path, const uint8_t* data, size_t size,
               const uint8_t* header = nullptr, size_t headerSize = 0) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), std::streamsize(headerSize));
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return out.good();
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs input through a stream 100 ms of PCM at a time, the way the engine records and plays:
// unused source carried over, the start flag first, the end flag at the end until nothing more
// comes. Answers false when the stream cannot be made or a conversion fails.
bool Convert(const FormatRecord& from, const FormatRecord& to, const uint8_t* input,
             size_t inputBytes, std::vector<uint8_t>& out) {
    std::unique_ptr<CodecStream> stream;
    if (CodecManager::System().OpenStream(from.Bytes(), to.Bytes(), stream) != CodecResult::Ok) {
        return false;
    }
    const bool encoding = from.header.formatTag == WaveFormatPcm;
    const uint32_t pcmBytes = Rate / 10 * Channels * 2;
    uint32_t otherBytes = 0;
    if ((encoding ? stream->SizeBySource(pcmBytes, otherBytes)
                  : stream->SizeByDestination(pcmBytes, otherBytes)) != CodecResult::Ok) {
        return false;
    }
    ConversionHeader header;
    header.source.resize(encoding ? pcmBytes : otherBytes);
    header.destination.resize(encoding ? otherBytes : pcmBytes);
    if (stream->Prepare(header) != CodecResult::Ok) {
        return false;
    }
    out.clear();
    size_t offset = 0;
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    for (;;) {
        const size_t leftover = header.sourceLength - header.sourceUsed;
        std::memmove(header.source.data(), header.source.data() + header.sourceUsed, leftover);
        const size_t take = std::min(header.source.size() - leftover, inputBytes - offset);
        std::memcpy(header.source.data() + leftover, input + offset, take);
        offset += take;
        const bool last = offset == inputBytes;
        header.sourceLength = static_cast<uint32_t>(leftover + take);
        header.destinationLength = static_cast<uint32_t>(header.destination.size());
        if (stream->Convert(header, last ? flags | ConvertEnd : flags) != CodecResult::Ok) {
            return false;
        }
        out.insert(out.end(), header.destination.begin(),
                   header.destination.begin() + header.destinationUsed);
        flags = ConvertWholeBlocks;
        if (last && header.sourceUsed == 0 && header.destinationUsed == 0) {
            break;
        }
    }
    return stream->Unprepare(header) == CodecResult::Ok;
}

int Main(int seconds, int repeats, const fs::path& dir) {
    const size_t frames = size_t(seconds) * Rate;
    std::printf("%d s of 44100 Hz 16-bit stereo at %u kbit/s; files in %s\n", seconds, KbitPerSec,
                dir.c_str());
    const std::vector<int16_t> samples = bench::MakeMusicSamples(frames, Rate, Channels);
    const auto* pcm = reinterpret_cast<const uint8_t*>(samples.data());
    const size_t pcmBytes = samples.size() * 2;
    const FormatRecord pcmFormat = FormatRecord::Pcm(Channels, Rate, 16);
    const FormatRecord mp3Format = Mp3Driver::MakeFormat(Rate, Channels, KbitPerSec);
    const auto wavHeader = PcmWavHeader(pcmFormat.header, static_cast<uint32_t>(pcmBytes));
    if (!WriteFile(dir / "source.wav", pcm, pcmBytes, wavHeader.data(), wavHeader.size())) {
        std::fprintf(stderr, "cannot write %s\n", (dir / "source.wav").c_str());
        return 1;
    }

    std::vector<uint8_t> encoded;
    encoded.reserve(pcmBytes / 8);
    double ours = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        if (!Convert(pcmFormat, mp3Format, pcm, pcmBytes, encoded) ||
            !WriteFile(dir / "ours.mp3", encoded.data(), encoded.size())) {
            std::fprintf(stderr, "encoding through the driver failed\n");
            return 1;
        }
        ours = std::min(ours, Seconds(start));
    }
    double lame = -1;
    if (HaveTool("lame")) {
        lame = 1e9;
        for (int r = 0; r < repeats; ++r) {
            const auto start = Clock::now();
            if (Run("lame --quiet --cbr -b " + std::to_string(KbitPerSec) + " -m j -t '" +
                    (dir / "source.wav").string() + "' '" + (dir / "lame.mp3").string() + "'") !=
                0) {
                lame = -1;
                break;
            }
            lame = std::min(lame, Seconds(start));
        }
    }
    Report("encode, driver vs lame", ours, lame, "lame", seconds);
    if (lame > 0) {
        std::printf("%-30s ours %zu bytes, lame %ju bytes\n", "", encoded.size(),
                    static_cast<uintmax_t>(fs::file_size(dir / "lame.mp3")));
    }

    std::vector<uint8_t> decoded;
    decoded.reserve(pcmBytes + (size_t{1} << 20));
    ours = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        const std::vector<uint8_t> stream = ReadFile(dir / "ours.mp3");
        if (!Convert(mp3Format, pcmFormat, stream.data(), stream.size(), decoded)) {
            std::fprintf(stderr, "decoding through the driver failed\n");
            return 1;
        }
        ours = std::min(ours, Seconds(start));
    }
    double sox = -1;
    if (HaveTool("sox")) {
        sox = 1e9;
        for (int r = 0; r < repeats; ++r) {
            const auto start = Clock::now();
            if (Run("sox -q '" + (dir / "ours.mp3").string() +
                    "' -t raw -e signed -b 16 /dev/null") != 0) {
                sox = -1;
                break;
            }
            sox = std::min(sox, Seconds(start));
        }
    }
    Report("decode, driver vs sox", ours, sox, "sox", seconds);
    std::printf("%-30s %zu frames decoded from %zu\n", "", decoded.size() / 4, frames);
    return 0;
}

}  // namespace
}  // namespace kora486

int main(int argc, char** argv) {
    int seconds = 600;
    int repeats = 1;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeats = std::atoi(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--repeat N] [--dir PATH]\n", argv[0]);
            return 2;
        }
    }
    if (seconds < 1 || repeats < 1) {
        std::fprintf(stderr, "--seconds and --repeat must be at least 1\n");
        return 2;
    }
    const kora486::bench::WorkFolder folder(dir, "kora486-mp3");
    if (!folder.Ok()) {
        return 1;
    }
    const std::filesystem::path& work = folder.Path();
    const int status = kora486::Main(seconds, repeats, work);
    return status;
}
