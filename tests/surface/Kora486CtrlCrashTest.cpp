// A recording killed at any moment leaves a file that opens with all but its last second.
//
// Each try forks a child that records through its own control on the fast clock and keeps
// telling the parent how many frames it has; the parent kills it with SIGKILL at a random
// moment, then opens the file as any host would and checks what is in it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <thread>

#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/Mp3Driver.h"
#include "format/SampleFormat.h"
#include "sound/virtual/VirtualDevices.h"
#include "sound/virtual/VirtualSources.h"
#include "support/ByteVector.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"
#include "surface/Kora486Ctrl.h"

namespace kora486 {
namespace {

struct RecordingCase {
    const char* name;
    int16_t bitsPerSample;           // FormatCompressed for a codec's format
    std::vector<uint8_t> acmFormat;  // the codec's record, or empty
    int16_t dataOnly;                // 2: a bare MP3 stream
    uint32_t rate;
    uint32_t blockAlign;  // the data size is a whole number of these; 0: not checked (MP3)

    friend std::ostream& operator<<(std::ostream& out, const RecordingCase& c) {
        return out << c.name;
    }
};

std::vector<RecordingCase> Cases() {
    return {
        {"Pcm16", FormatPcm16, {}, 0, 8000, 2},
        {"ALaw", FormatALaw, {}, 0, 8000, 1},
        {"ImaAdpcm", FormatCompressed, ImaAdpcmDriver::Format(1, 8000, 256).Bytes(), 0, 8000, 256},
        {"Mp3InWav", FormatCompressed, Mp3Driver::MakeFormat(22050, 1, 64).Bytes(), 0, 22050, 0},
        {"BareMp3", FormatCompressed, Mp3Driver::MakeFormat(22050, 1, 64).Bytes(), 2, 22050, 0},
    };
}

void UseFormat(Kora486Ctrl& ctrl, const RecordingCase& c) {
    if (!c.acmFormat.empty()) {
        testing::PutAcmFormat(ctrl, c.acmFormat);
    } else {
        ctrl.PutNumChannels(1);
        ctrl.PutSampleRate(static_cast<int32_t>(c.rate));
    }
    ctrl.PutBitsPerSample(c.bitsPerSample);
    ctrl.PutDataOnly(c.dataOnly);
}

VirtualDeviceConfig FastSine() {
    VirtualDeviceConfig config;
    config.clock = VirtualClock::Fast;
    config.makeSource = [] { return MakeSineSource(440.0, -12.0); };
    return config;
}

// The child: records until it is killed, publishing the frames it has after every dispatch (-1
// until its recording has started).
[[noreturn]] void RecordUntilKilled(const RecordingCase& c, const std::string& path,
                                    std::atomic<int32_t>* frames) {
    VirtualDevices devices(FastSine());
    Kora486Ctrl ctrl(devices);
    UseFormat(ctrl, c);
    if (ctrl.Reset() != ErrNone || ctrl.OpenNewFile(path) != ErrNone ||
        ctrl.StartRecording() != ErrNone) {
        _exit(3);
    }
    for (;;) {
        frames->store(ctrl.State().NumSamples.load());
        ctrl.DispatchNotifications();
    }
}

class Kora486CtrlCrashTest : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(Kora486CtrlCrashTest, AKilledRecordingOpensWithAllButItsLastSecond) {
    const RecordingCase& c = GetParam();
    testing::TempFolder folder("kora486-crash");
    const std::string path = folder.Path(c.dataOnly == 2 ? "killed.mp3" : "killed.wav");
    auto* frames = static_cast<std::atomic<int32_t>*>(mmap(nullptr, sizeof(std::atomic<int32_t>),
                                                           PROT_READ | PROT_WRITE,
                                                           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(frames, MAP_FAILED);
    std::mt19937 random(20261213);
    const bool mp3 = c.dataOnly == 2 || c.blockAlign == 0;
    // MP3 is encoded about a hundred times faster than real time; the others far faster still.
    std::uniform_int_distribution<int> killAfterMs(mp3 ? 100 : 2, mp3 ? 600 : 40);
    constexpr int Tries = 12;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        new (frames) std::atomic<int32_t>(-1);  // until the child records
        std::filesystem::remove(path);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordUntilKilled(c, path, frames);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (frames->load() < 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        const int32_t recorded = frames->load();

        VirtualDevices devices(FastSine());
        Kora486Ctrl reader(devices);
        UseFormat(reader, c);
        ASSERT_EQ(reader.PutPlayOnly(1), S_OK);
        ASSERT_EQ(reader.OpenExistingOrNewFile(path), ErrNone) << "the file opens again";
        const int32_t kept = reader.NumSamples();
        EXPECT_GE(kept, recorded - static_cast<int32_t>(c.rate) - (mp3 ? 1152 * 2 : 0))
            << "at most the last second is lost";
        if (c.dataOnly == 0) {
            const std::vector<uint8_t> bytes = testing::ReadAll(path);
            const size_t dataAt = testing::ChunkAt(bytes, "data").value_or(0);
            ASSERT_NE(dataAt, 0u);
            const uint32_t claimed = testing::Le32At(bytes, dataAt + 4);
            EXPECT_LE(claimed, bytes.size() - dataAt - 8) << "the sizes claim only bytes on disk";
            if (c.blockAlign != 0) {
                EXPECT_EQ(claimed % c.blockAlign, 0u) << "whole frames or blocks";
            }
            EXPECT_GE(testing::Le32At(bytes, 4) + 8, dataAt + 8 + claimed) << "the RIFF holds it";
        }
        reader.Reset();
    }
    munmap(frames, sizeof(std::atomic<int32_t>));
}

// The child of the merge test: inserts a second of sound at the start of the recording on the
// fast clock, then merges it as a host does when it hears of the stop. `phase` says how far it
// has come: 0 starting, 1 recording or merging, 2 merged.
[[noreturn]] void InsertUntilKilled(const std::string& path, std::atomic<int32_t>* phase) {
    VirtualDevices devices(FastSine());
    Kora486Ctrl ctrl(devices);
    if (ctrl.Reset() != ErrNone || ctrl.OpenExistingOrNewFile(path) != ErrNone) {
        _exit(3);
    }
    ctrl.PutInsert(1);
    ctrl.PutCurrentSamplePosition(0);
    ctrl.PutRecordLimit(44100);
    phase->store(1);
    if (ctrl.StartRecording() != ErrNone) {
        _exit(4);
    }
    while (ctrl.Status() != StatusFileOpen) {
        std::this_thread::yield();
    }
    ctrl.FinishRecordingFile();
    phase->store(2);
    for (;;) {
        pause();
    }
}

// However an insert ends (killed while it records, while it merges, or after), the recording
// holds either its old sound or the old sound with the insert, never a mix of the two.
TEST(Kora486CtrlInsertCrashTest, AKilledInsertLeavesTheOldRecordingOrTheNewOne) {
    testing::TempFolder folder("kora486-insert-crash");
    const std::string path = folder.Path("recording.wav");
    std::vector<uint8_t> old(32u << 20);
    for (size_t i = 0; i < old.size(); ++i) {
        old[i] = static_cast<uint8_t>(i * 13 + i / 4099);
    }
    const std::vector<uint8_t> original =
        testing::WavBuilder()
            .Riff()
            .Chunk("fmt ", testing::WavBuilder::Format(1, 2, 44100, 16))
            .Chunk("data", old)
            .Bytes();
    const size_t insertBytes = 44100 * 4;  // one second of 16-bit stereo
    auto* phase = static_cast<std::atomic<int32_t>*>(mmap(nullptr, sizeof(std::atomic<int32_t>),
                                                          PROT_READ | PROT_WRITE,
                                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(phase, MAP_FAILED);
    std::mt19937 random(1213);
    // A child inserting into a fresh copy of the recording, once it has begun.
    const auto startChild = [&]() -> pid_t {
        testing::WriteAll(path, original);
        new (phase) std::atomic<int32_t>(0);
        const pid_t child = fork();
        if (child == 0) {
            ::setenv("TMPDIR", folder.Dir().c_str(), 1);
            InsertUntilKilled(path, phase);
        }
        while (child > 0 && phase->load() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return child;
    };
    // The kills fall within the time a whole insert takes here, measured by a first run.
    int64_t insertUs = 0;
    {
        const pid_t child = startChild();
        ASSERT_GT(child, 0);
        const auto start = std::chrono::steady_clock::now();
        while (phase->load() == 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        insertUs = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_EQ(testing::ChunkBody(testing::ReadAll(path), "data").size(), old.size() + 44100 * 4)
            << "an insert left to finish goes in";
    }
    std::uniform_int_distribution<int64_t> killAfterUs(0, insertUs);
    int killedWhileWorking = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        const pid_t child = startChild();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(random)));
        killedWhileWorking += phase->load() == 1;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const std::vector<uint8_t> bytes = testing::ReadAll(path);
        const std::vector<uint8_t> data = testing::ChunkBody(bytes, "data");
        if (data.size() == old.size()) {
            EXPECT_TRUE(data == old) << "the old recording, whole";
        } else {
            ASSERT_EQ(data.size(), old.size() + insertBytes) << "the old recording or the new one";
            EXPECT_TRUE(std::equal(old.begin(), old.end(), data.begin() + insertBytes))
                << "the old sound whole behind the insert";
        }
        EXPECT_EQ(bytes.size(), testing::ChunkAt(bytes, "data").value_or(0) + 8 + data.size())
            << "nothing left behind the data";
        for (const auto& entry : std::filesystem::directory_iterator(folder.Dir())) {
            const std::string name = entry.path().filename().string();
            if (name != "recording.wav") {
                std::filesystem::remove(entry.path());  // the insert file or an unfinished copy
            }
        }
    }
    EXPECT_GT(killedWhileWorking, 0) << "some tries ended in the middle of the insert";
    munmap(phase, sizeof(std::atomic<int32_t>));
}

INSTANTIATE_TEST_SUITE_P(Formats, Kora486CtrlCrashTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kora486
