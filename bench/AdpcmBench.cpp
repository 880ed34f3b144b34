// IMA ADPCM encoding of ten minutes of 44100 Hz stereo through the codec manager, the way the
// engine feeds it (100 ms of PCM per conversion, leftovers carried over), side by side with SoX
// converting the same WAV file to IMA ADPCM. Decoding and Microsoft ADPCM are measured too, for
// the record. After the Google Benchmark report a table of the ratios is printed.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "codecs/CodecDrivers.h"
#include "codecs/CodecManager.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {
namespace {

constexpr uint32_t Rate = 44100;
constexpr uint16_t Channels = 2;
// Ten minutes is 44100 × 600 = 26,460,000 frames, and Samples doubles that to 52,920,000 for two
// channels. Throughput is counted in samples, not frames.
constexpr uint32_t Frames = Rate * 600;
constexpr int64_t Samples = int64_t{Frames} * Channels;

// Two tones with noise, so that the step sizes keep moving.
std::vector<uint8_t> MakePcm() {
    // A fixed seed keeps the noise, and so the encoded bytes, the same on every run.
    std::mt19937 random(486);
    std::uniform_real_distribution<double> noise(-1500.0, 1500.0);
    std::vector<uint8_t> pcm(size_t{Frames} * Channels * 2);
    for (size_t i = 0; i < size_t{Frames} * Channels; ++i) {
        // i / 2 is the frame index because samples alternate left, right. Even i is the left
        // channel at 440 Hz and odd i the right channel at 554.37 Hz.
        const double t = static_cast<double>(i / 2) / Rate;
        const double hz = i % 2 == 0 ? 440.0 : 554.37;
        // Peaks stay within 12000 + 1500 = 13500, well inside the int16 range, so the narrowing
        // cast does not wrap.
        const double value = 12000.0 * std::sin(2.0 * std::numbers::pi * hz * t) + noise(random);
        WriteLe16(&pcm[2 * i], static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))));
    }
    return pcm;
}

const std::vector<uint8_t>& Pcm() {
    // The signal is built once on first use and shared by every benchmark, so generating it stays
    // out of the timed loops.
    static const std::vector<uint8_t> pcm = MakePcm();
    return pcm;
}

// Converts all of input in the engine's manner; answers the bytes produced.
size_t RunStream(CodecStream& stream, const std::vector<uint8_t>& input, uint32_t chunk,
                 ConversionHeader& header) {
    size_t produced = 0;
    size_t at = 0;
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    // Resetting the lengths drops whatever a previous timed pass left in the header, so each pass
    // starts again from the beginning of the input.
    header.sourceLength = header.sourceUsed = 0;
    for (bool ending = false; !ending;) {
        // Bytes the previous call left unconsumed, such as a tail short of a whole block under
        // ConvertWholeBlocks, are moved to the front. They are then topped up with fresh input, so
        // no call sees more than chunk bytes.
        const uint32_t leftover = header.sourceLength - header.sourceUsed;
        std::memmove(header.source.data(), header.source.data() + header.sourceUsed, leftover);
        const auto take =
            static_cast<uint32_t>(std::min<size_t>(chunk - leftover, input.size() - at));
        std::memcpy(header.source.data() + leftover, input.data() + at, take);
        at += take;
        // The call that takes the last input byte is the one marked ConvertEnd.
        ending = at == input.size();
        header.sourceLength = leftover + take;
        header.sourceUsed = 0;
        header.destinationLength = static_cast<uint32_t>(header.destination.size());
        header.destinationUsed = 0;
        // Any failed conversion answers 0 bytes for the pass instead of stopping the benchmark.
        if (stream.Convert(header, ending ? flags | ConvertEnd : flags) != CodecResult::Ok) {
            return 0;
        }
        // ConvertStart goes only with the first call of each pass.
        flags = ConvertWholeBlocks;
        produced += header.destinationUsed;
        benchmark::DoNotOptimize(header.destination.data());
    }
    return produced;
}

void Convert(benchmark::State& state, const FormatRecord& from, const FormatRecord& to,
             const std::vector<uint8_t>& input, uint32_t chunk, int64_t samples) {
    std::unique_ptr<CodecStream> stream;
    uint32_t room = 0;
    if (CodecManager::System().OpenStream(from.Bytes(), to.Bytes(), stream) != CodecResult::Ok ||
        stream->SizeBySource(chunk, room) != CodecResult::Ok) {
        state.SkipWithError("the stream does not open");
        return;
    }
    ConversionHeader header;
    header.source.resize(chunk);
    header.destination.resize(room);
    // The stream is prepared once, outside the timed loop, and the same header buffers are reused
    // by every pass.
    stream->Prepare(header);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunStream(*stream, input, chunk, header));
    }
    stream->Unprepare(header);
    // Counting samples instead of bytes lets the encode, decode and SoX rates be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * samples);
}

const FormatRecord PcmFormat = FormatRecord::Pcm(Channels, Rate, 16);
const FormatRecord ImaFormat =
    ImaAdpcmDriver::Format(Channels, Rate, ImaAdpcmDriver::StandardBlockAlign(Channels, Rate));
const FormatRecord MsFormat =
    MsAdpcmDriver::Format(Channels, Rate, MsAdpcmDriver::StandardBlockAlign(Channels, Rate));
// 100 ms of PCM, as the engine converts it.
constexpr uint32_t PcmChunk = Rate / 10 * Channels * 2;

std::vector<uint8_t> Encoded(const FormatRecord& format) {
    std::unique_ptr<CodecStream> stream;
    uint32_t room = 0;
    // The whole signal is encoded in one call marked both start and end, with room sized for all
    // of it. The trimmed result becomes the input of the decoding benchmark.
    CodecManager::System().OpenStream(PcmFormat.Bytes(), format.Bytes(), stream);
    stream->SizeBySource(static_cast<uint32_t>(Pcm().size()), room);
    ConversionHeader header;
    header.source = Pcm();
    header.sourceLength = static_cast<uint32_t>(header.source.size());
    header.destination.resize(room);
    header.destinationLength = room;
    stream->Prepare(header);
    stream->Convert(header, ConvertStart | ConvertEnd);
    header.destination.resize(header.destinationUsed);
    return header.destination;
}

void ImaEncodeOurs(benchmark::State& state) {
    Convert(state, PcmFormat, ImaFormat, Pcm(), PcmChunk, Samples);
}

void ImaDecodeOurs(benchmark::State& state) {
    // Encoded once and kept, so that encoding is never part of a decoding pass.
    static const std::vector<uint8_t> coded = Encoded(ImaFormat);
    // Decoding is fed four encoded blocks per call.
    Convert(state, ImaFormat, PcmFormat, coded, ImaFormat.header.blockAlign * 4u, Samples);
}

void MsEncodeOurs(benchmark::State& state) {
    Convert(state, PcmFormat, MsFormat, Pcm(), PcmChunk, Samples);
}

// The same ten minutes as a WAV file, and SoX turning it into IMA ADPCM; the process is timed.
void ImaEncodeSox(benchmark::State& state) {
    // command -v exits nonzero when sox is not on the PATH.
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        state.SkipWithError("sox is not installed (scripts/setup)");
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the folder name keeps runs that happen at the same time from sharing
    // files.
    const std::filesystem::path dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                                      ("adpcm-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path input = dir / "ten-minutes.wav";
    const std::filesystem::path output = dir / "sox-ima.wav";
    {
        // This is a 44-byte WAV header. The RIFF size is 36 plus the data size, the fmt chunk
        // holds the first 16 bytes of the PCM format record, and the data chunk is followed by the
        // raw samples.
        std::vector<uint8_t> header(44);
        std::memcpy(&header[0], "RIFF", 4);
        WriteLe32(&header[4], static_cast<uint32_t>(36 + Pcm().size()));
        std::memcpy(&header[8], "WAVEfmt ", 8);
        WriteLe32(&header[16], 16);
        const std::vector<uint8_t> format = PcmFormat.Bytes();
        std::memcpy(&header[20], format.data(), 16);
        std::memcpy(&header[36], "data", 4);
        WriteLe32(&header[40], static_cast<uint32_t>(Pcm().size()));
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), 44);
        out.write(reinterpret_cast<const char*>(Pcm().data()),
                  static_cast<std::streamsize>(Pcm().size()));
    }
    const std::string command =
        "sox -q '" + input.string() + "' -e ima-adpcm '" + output.string() + "'";
    // Each iteration times the whole sox process, start-up and file writing included. The time is
    // reported through SetIterationTime because this benchmark is registered with manual time.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (status != 0) {
            state.SkipWithError("sox failed");
            break;
        }
        state.SetIterationTime(took.count());
    }
    // The folder is removed after the loop, whether or not sox failed.
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * Samples);
}

void PrintRatios(const bench::RecordingReporter& reporter) {
    const double ours = reporter.MegaItemsPerSecond("ImaEncode/ours");
    const double sox = reporter.MegaItemsPerSecond("ImaEncode/sox");
    std::printf("\nTen minutes of 44100 Hz stereo, %lld samples, in Msamples/s:\n",
                static_cast<long long>(Samples));
    std::printf("%-22s %10.1f\n", "IMA encode, ours", ours);
    std::printf("%-22s %10.1f\n", "IMA encode, sox", sox);
    // The ratio line is printed only when both rates are positive.
    if (ours > 0.0 && sox > 0.0) {
        std::printf("%-22s %9.1fx\n", "ours / sox", ours / sox);
    }
    std::printf("%-22s %10.1f\n", "IMA decode, ours",
                reporter.MegaItemsPerSecond("ImaDecode/ours"));
    std::printf("%-22s %10.1f\n", "MS encode, ours", reporter.MegaItemsPerSecond("MsEncode/ours"));
}

}  // namespace
}  // namespace kora486

int main(int argc, char** argv) {
    using namespace kora486;
    // Wall-clock time throughout, as the SoX process can only be timed that way.
    benchmark::RegisterBenchmark("ImaEncode/ours", ImaEncodeOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Three fixed iterations, because each one runs an external process over the whole ten-minute
    // file.
    benchmark::RegisterBenchmark("ImaEncode/sox", ImaEncodeSox)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("ImaDecode/ours", ImaDecodeOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("MsEncode/ours", MsEncodeOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    return bench::RunWithRatios(argc, argv, PrintRatios);
}
