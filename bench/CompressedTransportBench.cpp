// Compressed recording and playback through the control against the command lines a user would
// reach for, side by side in one run: ten minutes of 44100 Hz stereo recorded into MP3 at
// 128 kbit/s (virtual input, fast clock) against `lame` encoding the same samples from a WAV file;
// the same recorded into IMA ADPCM against `sox` converting that WAV file; and both recordings
// played through the control (virtual output discarding) against `sox` decoding the same
// streams. The ratio is the baseline's time over ours: above 1 means faster than the baseline.
//
//   compressed_transport_bench [--seconds N] [--repeat N] [--dir PATH]
//
// Each side runs --repeat times (1) and the best time counts.

#include <stdlib.h>
#include <unistd.h>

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
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/Mp3Driver.h"
#include "format/SampleFormat.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "sound/virtual/PcmWavFile.h"
#include "sound/virtual/VirtualDevices.h"
#include "sound/virtual/VirtualSinks.h"
#include "sound/virtual/VirtualSources.h"
#include "surface/Kora486Ctrl.h"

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

// Gives the device the samples in order, from the start again after the last; a copy, as cheap
// as an input gets.
class SamplesSource final : public InputSource {
public:
    explicit SamplesSource(const std::vector<int16_t>& samples)
        : bytes_(reinterpret_cast<const uint8_t*>(samples.data())), size_(samples.size() * 2) {}

    void Fill(uint8_t* data, uint32_t bytes, const WaveFormatEx&) override {
        for (uint32_t done = 0; done < bytes;) {
            const size_t n = std::min<size_t>(bytes - done, size_ - at_);
            std::memcpy(data + done, bytes_ + at_, n);
            at_ = (at_ + n) % size_;
            done += static_cast<uint32_t>(n);
        }
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The baseline's best time over `repeats` runs of the command; -1 when it fails.
double TimeCommand(const std::string& command, int repeats) {
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        sync();
        const auto start = Clock::now();
        if (Run(command) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            return -1;
        }
        best = std::min(best, Seconds(start));
    }
    return best;
}

// The "data" body of a RIFF file; empty when it has none.
std::vector<uint8_t> DataChunk(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> riff{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    for (size_t at = 12; at + 8 <= riff.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &riff[at + 4], 4);
        if (std::memcmp(&riff[at], "data", 4) == 0) {
            const size_t end = std::min<size_t>(riff.size(), at + 8 + size);
            return {riff.begin() + long(at) + 8, riff.begin() + long(end)};
        }
        at += 8 + size + size % 2;
    }
    return {};
}

class Bench {
public:
    Bench(const std::vector<int16_t>& samples, int seconds, int repeats)
        : samples_(samples),
          seconds_(seconds),
          repeats_(repeats),
          devices_(Config()),
          ctrl_(devices_) {
        ctrl_.Reset();
    }

    // Records the samples into a new file in the compressed format; the best seconds taken, or
    // -1 when the control refused.
    double Record(const fs::path& path, const FormatRecord& format) {
        double best = 1e9;
        for (int r = 0; r < repeats_; ++r) {
            const std::vector<uint8_t> bytes = format.Bytes();
            VARIANT v;
            v.vt = VT_ARRAY | VT_UI1;
            v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(bytes.size()));
            std::memcpy(v.parray->pvData, bytes.data(), bytes.size());
            ctrl_.PutAcmFormat(v);
            VariantClear(&v);
            ctrl_.PutBitsPerSample(FormatCompressed);
            if (const int16_t error = ctrl_.OpenNewFile(path); error != ErrNone) {
                std::fprintf(stderr, "the control did not open %s: error %d\n", path.c_str(),
                             error);
                return -1;
            }
            ctrl_.PutRecordLimit(seconds_ * static_cast<int32_t>(Rate));
            sync();
            const auto start = Clock::now();
            if (const int16_t error = ctrl_.StartRecording(); error != ErrNone) {
                std::fprintf(stderr, "the recording did not start: error %d\n", error);
                return -1;
            }
            WaitUntilIdle();
            best = std::min(best, Seconds(start));
            ctrl_.FinishRecordingFile();
            ctrl_.PutRecordLimit(0);
            ctrl_.Reset();
        }
        return best;
    }

    // Plays the file from its start to its end; the best seconds taken, or -1 when the control
    // refused.
    double Play(const fs::path& path) {
        double best = 1e9;
        for (int r = 0; r < repeats_; ++r) {
            if (const int16_t error = ctrl_.OpenExistingOrNewFile(path); error != ErrNone) {
                std::fprintf(stderr, "the control did not open %s: error %d\n", path.c_str(),
                             error);
                return -1;
            }
            ctrl_.PutCurrentSamplePosition(0);
            const auto start = Clock::now();
            if (const int16_t error = ctrl_.StartPlayback(); error != ErrNone) {
                std::fprintf(stderr, "the playback did not start: error %d\n", error);
                return -1;
            }
            WaitUntilIdle();
            best = std::min(best, Seconds(start));
            ctrl_.Reset();
        }
        return best;
    }

private:
    // Waits as a host's event loop would: taking the engine's notifications as they come.
    void WaitUntilIdle() {
        while (ctrl_.Status() != StatusFileOpen) {
            ctrl_.DispatchNotifications();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ctrl_.DispatchNotifications();
    }

    VirtualDeviceConfig Config() {
        VirtualDeviceConfig config;
        config.clock = VirtualClock::Fast;
        config.makeSource = [this] { return std::make_unique<SamplesSource>(samples_); };
        config.makeSink = [] { return MakeDiscardSink(); };
        return config;
    }

    const std::vector<int16_t>& samples_;
    int seconds_;
    int repeats_;
    VirtualDevices devices_;
    Kora486Ctrl ctrl_;
};

int RunBench(const fs::path& dir, int seconds, int repeats) {
    const size_t frames = size_t(seconds) * Rate;
    const std::vector<int16_t> samples = bench::MakeMusicSamples(frames, Rate, Channels);
    const fs::path source = dir / "source.wav";
    {
        const WaveFormatEx pcm{WaveFormatPcm, Channels, Rate, Rate * 2 * Channels,
                               2 * Channels,  16,       0};
        const auto header = PcmWavHeader(pcm, static_cast<uint32_t>(samples.size() * 2));
        std::ofstream out(source, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out.write(reinterpret_cast<const char*>(samples.data()),
                  std::streamsize(samples.size() * 2));
        if (!out.good()) {
            std::fprintf(stderr, "cannot write %s\n", source.c_str());
            return 1;
        }
    }
    const bool haveSox = HaveTool("sox");
    const bool haveLame = HaveTool("lame");
    Bench bench(samples, seconds, repeats);

    // MP3: the control's recording against lame with the same settings (constant bit rate, joint
    // stereo, no tag frame).
    const fs::path mp3Wav = dir / "control-mp3.wav";
    const double mp3Record =
        bench.Record(mp3Wav, Mp3Driver::MakeFormat(Rate, Channels, KbitPerSec));
    if (mp3Record < 0) {
        return 1;
    }
    const double lame =
        haveLame ? TimeCommand("lame --quiet --cbr -b " + std::to_string(KbitPerSec) + " -m j -t " +
                                   Quoted(source) + " " + Quoted(dir / "lame.mp3"),
                               repeats)
                 : -1;
    Report("record MP3 128 kbit/s", mp3Record, lame, "lame", seconds, 0.9);

    // IMA ADPCM: the control's recording against sox converting the same samples.
    const fs::path imaWav = dir / "control-ima.wav";
    const double imaRecord = bench.Record(imaWav, ImaAdpcmDriver::Format(Channels, Rate, 2048));
    if (imaRecord < 0) {
        return 1;
    }
    const double soxIma = haveSox ? TimeCommand("sox -q " + Quoted(source) + " -e ima-adpcm " +
                                                    Quoted(dir / "sox-ima.wav"),
                                                repeats)
                                  : -1;
    Report("record IMA ADPCM", imaRecord, soxIma, "sox", seconds, 10);

    // Playback of both recordings against sox decoding the same streams; sox reads MP3 as a bare
    // stream, so it gets the data of the control's file.
    const fs::path mp3Stream = dir / "control.mp3";
    {
        const std::vector<uint8_t> stream = DataChunk(mp3Wav);
        std::ofstream(mp3Stream, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    const double mp3Play = bench.Play(mp3Wav);
    const double imaPlay = bench.Play(imaWav);
    if (mp3Play < 0 || imaPlay < 0) {
        return 1;
    }
    const std::string toNothing = " -t raw -e signed -b 16 /dev/null";
    const double soxMp3 =
        haveSox ? TimeCommand("sox -q " + Quoted(mp3Stream) + toNothing, repeats) : -1;
    Report("play MP3", mp3Play, soxMp3, "sox", seconds, 1);
    const double soxImaDecode =
        haveSox ? TimeCommand("sox -q " + Quoted(imaWav) + toNothing, repeats) : -1;
    Report("play IMA ADPCM", imaPlay, soxImaDecode, "sox", seconds, 1);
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
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--repeat N] [--dir PATH]\n", argv[0]);
            return 2;
        }
    }
    const kora486::bench::WorkFolder folder(dir, "kora486-bench");
    if (!folder.Ok()) {
        return 1;
    }
    const std::filesystem::path& work = folder.Path();
    std::printf("%d s of 44100 Hz 16-bit stereo, best of %d; files in %s\n", seconds, repeats,
                work.c_str());
    const int result = kora486::RunBench(work, seconds, repeats);
    return result;
}
