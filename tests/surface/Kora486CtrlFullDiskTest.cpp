// A disk that really fills up: a small tmpfs of its own, mounted in a private mount namespace
// by a forked child, which records through its own control on the fast clock until the system
// answers ENOSPC. The parent then opens what the child left as any host would.
//
// Mounting needs CAP_SYS_ADMIN (the test machines run as root); without it the test is skipped.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/drivers/ImaAdpcmDriver.h"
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

namespace fs = std::filesystem;
using testing::Le32At;
using testing::ReadAll;
using testing::WavBuilder;

struct FullDiskCase {
    const char* name;
    int64_t diskBytes;
    int16_t bitsPerSample;           // FormatCompressed for a codec's format
    std::vector<uint8_t> acmFormat;  // the codec's record, or empty
    uint32_t blockAlign;
    float preTone;          // seconds of opening tone
    int64_t existingBytes;  // > 0: a recording of this much sound, and an insert at its start
};

// What the child saw, in memory it shares with the parent.
struct Outcome {
    int mounted = 0;
    int finished = 0;  // the recording ended by itself within the time allowed
    int16_t stopError = 0;
    int16_t lastError = 0;
    int32_t numSamples = 0;
    int filesOnDisk = 0;
};

constexpr uint32_t Rate = 8000;

void UseFormat(Kora486Ctrl& ctrl, const FullDiskCase& c) {
    if (!c.acmFormat.empty()) {
        testing::PutAcmFormat(ctrl, c.acmFormat);
    } else {
        ctrl.PutNumChannels(2);
        ctrl.PutSampleRate(Rate);
    }
    ctrl.PutBitsPerSample(c.bitsPerSample);
}

VirtualDeviceConfig FastSine() {
    VirtualDeviceConfig config;
    config.clock = VirtualClock::Fast;
    config.makeSource = [] { return MakeSineSource(440.0, -12.0); };
    return config;
}

// The child: mounts the small disk over `disk`, records onto it until the recording stops, and
// copies the result out to `copy`.
[[noreturn]] void RecordOntoAFullDisk(const FullDiskCase& c, const fs::path& disk,
                                      const fs::path& copy, Outcome* out) {
    const std::string size = "size=" + std::to_string(c.diskBytes);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()) != 0) {
        _exit(0);
    }
    out->mounted = 1;
    // The insert file lies beside the disk, in the test's folder, and is found there afterwards.
    setenv("TMPDIR", disk.parent_path().c_str(), 1);
    const std::string path = (disk / "full.wav").string();
    VirtualDevices devices(FastSine());
    Kora486Ctrl ctrl(devices);
    UseFormat(ctrl, c);
    int16_t opened;
    if (c.existingBytes > 0) {
        testing::WriteAll(
            path, WavBuilder()
                      .Riff()
                      .Chunk("fmt ", WavBuilder::Format(1, 2, Rate, 16))
                      .Chunk("data", std::vector<uint8_t>(static_cast<size_t>(c.existingBytes), 7))
                      .Bytes());
        opened = ctrl.OpenExistingOrNewFile(path);
        ctrl.PutInsert(1);
        ctrl.PutCurrentSamplePosition(0);
        ctrl.PutRecordLimit(Rate / 2);
    } else {
        opened = ctrl.OpenNewFile(path);
    }
    ctrl.PutPreToneDuration(c.preTone);
    if (opened != ErrNone || ctrl.StartRecording() != ErrNone) {
        _exit(3);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ctrl.Status() != StatusFileOpen && std::chrono::steady_clock::now() < deadline) {
        ctrl.DispatchNotifications();  // the host merges an insert when it hears of the stop
    }
    out->finished = ctrl.Status() == StatusFileOpen ? 1 : 0;
    ctrl.DispatchNotifications();
    out->stopError = ctrl.State().StopError.load();
    out->lastError = ctrl.LastError();
    out->numSamples = ctrl.NumSamples();
    ctrl.Reset();
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(disk)) {
        ++out->filesOnDisk;
    }
    std::error_code error;
    fs::copy_file(path, copy, error);
    _exit(error ? 4 : 0);
}

// A recording that meets a full disk, in its sound or in its opening tone, stops with 8 and
// leaves a file whose sizes claim the whole frames (or blocks) on the disk and nothing more; it
// opens with what the control said it had. An insert whose merge does not fit leaves the old
// recording as it was and its own sound in a WAV file beside.
TEST(Kora486CtrlFullDiskTest, AFullDiskStopsWith8AndTheFileOpensWithEveryWholeFrame) {
    const FullDiskCase cases[] = {
        {"16-bit stereo, in the sound", 96 * 1024, FormatPcm16, {}, 4, 0.0f, 0},
        {"16-bit stereo, in the opening tone", 64 * 1024, FormatPcm16, {}, 4, 4.0f, 0},
        {"IMA ADPCM, in the sound", 64 * 1024, FormatCompressed,
         ImaAdpcmDriver::Format(1, Rate, 256).Bytes(), 256, 0.0f, 0},
        {"16-bit stereo, in the insert merge", 128 * 1024, FormatPcm16, {}, 4, 0.0f, 80 * 1024},
    };
    auto* out = static_cast<Outcome*>(
        mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(out, MAP_FAILED);
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder("kora486-full");
        const fs::path disk = folder.Dir() / "disk";
        const fs::path copy = folder.Dir() / "result.wav";
        fs::create_directory(disk);
        *out = Outcome{};
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordOntoAFullDisk(c, disk, copy, out);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (out->mounted == 0) {
            munmap(out, sizeof(Outcome));
            GTEST_SKIP() << "no small disk of its own: mounting a tmpfs needs CAP_SYS_ADMIN";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(out->finished, 1) << "the recording stopped by itself";
        EXPECT_EQ(out->filesOnDisk, 1) << "no copy or other file is left on the disk";

        const std::vector<uint8_t> bytes = ReadAll(copy);
        ASSERT_GE(bytes.size(), 44u);
        VirtualDevices devices(FastSine());
        Kora486Ctrl reader(devices);
        UseFormat(reader, c);
        ASSERT_EQ(reader.PutPlayOnly(1), S_OK);
        ASSERT_EQ(reader.OpenExistingOrNewFile(copy.string()), ErrNone) << "the file opens";
        EXPECT_EQ(reader.NumSamples(), out->numSamples) << "with what the control had";

        if (c.existingBytes > 0) {
            EXPECT_EQ(out->lastError, ErrRecordWrite);
            EXPECT_EQ(reader.NumSamples(), c.existingBytes / 4) << "the old sound, as it was";
            std::vector<fs::path> inserts;
            for (const auto& entry : fs::directory_iterator(folder.Dir())) {
                if (entry.path().filename().string().starts_with("TVM")) {
                    inserts.push_back(entry.path());
                }
            }
            ASSERT_EQ(inserts.size(), 1u) << "the inserted sound is kept";
            const std::vector<uint8_t> insert = ReadAll(inserts[0]);
            EXPECT_EQ(testing::ChunkBody(insert, "data").size(), Rate / 2 * 4) << "all of it";
            continue;
        }
        EXPECT_EQ(out->stopError, ErrRecordWrite);
        EXPECT_GE(bytes.size() + 8 * 1024, static_cast<size_t>(c.diskBytes)) << "the disk filled";
        const std::optional<size_t> dataAt = testing::ChunkAt(bytes, "data");
        ASSERT_TRUE(dataAt.has_value());
        const uint32_t claimed = Le32At(bytes, *dataAt + 4);
        const size_t present = bytes.size() - *dataAt - 8;
        EXPECT_EQ(claimed % c.blockAlign, 0u) << "whole frames or blocks";
        EXPECT_LE(claimed, present) << "only bytes that are there";
        EXPECT_LT(present - claimed, c.blockAlign) << "every whole one that is there";
        EXPECT_EQ(Le32At(bytes, 4), *dataAt + claimed + claimed % 2) << "the RIFF holds them";
    }
    munmap(out, sizeof(Outcome));
}

}  // namespace
}  // namespace kora486
