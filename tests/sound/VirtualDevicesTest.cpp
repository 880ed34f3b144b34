/*
 * Tests VirtualDevices, a SoundDeviceService whose wave-in and wave-out devices run under one of
 * three clocks: real time, fast, or manual, where the test completes buffers itself. A device is
 * opened with a MessageQueue; headers are prepared and queued, the device is started or restarted,
 * and each buffer comes back as a done message carrying the device's address and the header's
 * address. The Device wrapper puts both directions behind one set of verbs, Buffers makes
 * recognisable data, and ConfigFor routes output into a shared MemoryRecording. The tests also
 * cover reset, pause, formats, device numbers, names, destruction, threads, and ChooseSoundDevices
 * picking a backend.
 */
#include "sound/virtual/VirtualDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "VirtualTestSupport.h"
#include "sound/SoundDevices.h"

namespace kora486 {
namespace {

using namespace std::chrono_literals;
using test::NextMessage;
using test::Pcm;

// 8000 Hz 8-bit mono: 80 bytes are 10 ms, short enough for real-time tests.
const WaveFormatEx Format8k = Pcm(8000, 1, 8);
// 8000 one-byte samples per second times 0.01 s gives 80 bytes.
constexpr uint32_t TenMs = 80;
constexpr auto Patience = 5s;  // only reached when something is broken

// Picks which half of Device the parameterised tests open.
enum class Dir { Input, Output };

// One open device of either direction behind the same verbs, so each behaviour is tested once.
struct Device {
    // OpenDevice sets exactly one of these; each verb below uses `in` when it is set and `out`
    // otherwise.
    std::unique_ptr<WaveInDevice> in;
    std::unique_ptr<WaveOutDevice> out;

    MmResult Prepare(WaveHeader& h) { return in ? in->PrepareHeader(h) : out->PrepareHeader(h); }
    MmResult Unprepare(WaveHeader& h) {
        return in ? in->UnprepareHeader(h) : out->UnprepareHeader(h);
    }
    // Queueing is AddBuffer for an input and Write for an output.
    MmResult Queue(WaveHeader& h) { return in ? in->AddBuffer(h) : out->Write(h); }
    // Start for an input, Restart for an output.
    MmResult Run() { return in ? in->Start() : out->Restart(); }
    MmResult Reset() { return in ? in->Reset() : out->Reset(); }
    MmResult Close() { return in ? in->Close() : out->Close(); }
    // The device object's address serves as its id, and ExpectReturned expects it as the wParam of
    // every done message.
    uintptr_t Id() const {
        return in ? reinterpret_cast<uintptr_t>(in.get()) : reinterpret_cast<uintptr_t>(out.get());
    }
    // Inputs report filled buffers with MmWimData, and outputs report played ones with MmWomDone.
    uint32_t DoneMessage() const { return in ? MmWimData : MmWomDone; }
    // Drops the device without Close, so that the tests can check what destruction alone returns.
    void Destroy() {
        in.reset();
        out.reset();
    }
};

// Always opens device number 0. A failure is recorded with EXPECT, not ASSERT, so the calling test
// keeps running.
Device OpenDevice(VirtualDevices& devices, Dir dir, MessageQueue& queue,
                  const WaveFormatEx& format = Format8k) {
    Device d;
    const MmResult r = dir == Dir::Input ? devices.OpenInput(0, format, queue, d.in)
                                         : devices.OpenOutput(0, format, queue, d.out);
    EXPECT_EQ(r, MmNoError);
    return d;
}

// Under the manual clock, this completes up to n queued buffers and returns how many it completed.
// With 4 queued, asking for 3 gives 3, and a further request for 5 gives the 1 that is left.
size_t Complete(VirtualDevices& devices, Dir dir, size_t n) {
    return dir == Dir::Input ? devices.CompleteInputBuffers(n) : devices.CompleteOutputBuffers(n);
}

// Buffers whose bytes are i + 1, so an output's recording shows which buffer played where.
struct Buffers {
    // Buffer i is filled with the byte i + 1, and its header points into that vector. The vectors
    // are sized once here and never resized, so the pointers stay valid.
    Buffers(size_t count, uint32_t bytes) : data(count), headers(count) {
        for (size_t i = 0; i < count; ++i) {
            data[i].assign(bytes, static_cast<uint8_t>(i + 1));
            headers[i].data = data[i].data();
            headers[i].bufferLength = bytes;
        }
    }
    std::vector<std::vector<uint8_t>> data;
    std::vector<WaveHeader> headers;
};

// Any other setting keeps the config's defaults. With a recording, the sink factory captures the
// shared pointer, so whatever an output device plays lands in a recording the test still holds
// after the device is closed.
VirtualDeviceConfig ConfigFor(VirtualClock clock, std::shared_ptr<MemoryRecording> recording) {
    VirtualDeviceConfig config;
    config.clock = clock;
    if (recording) {
        config.makeSink = [recording] { return MakeMemorySink(recording); };
    }
    return config;
}

// Takes `count` buffer-done messages and checks they return these headers in this order.
void ExpectReturned(MessageQueue& queue, const Device& device, std::vector<WaveHeader*> expected) {
    for (WaveHeader* h : expected) {
        const auto message = NextMessage(queue, Patience);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->id, device.DoneMessage());
        EXPECT_EQ(message->wParam, device.Id());
        EXPECT_EQ(message->lParam, reinterpret_cast<intptr_t>(h));
        // A returned header must be marked done and still prepared, but no longer in the queue.
        EXPECT_EQ(h->flags & (WhdrDone | WhdrInQueue | WhdrPrepared), WhdrDone | WhdrPrepared);
    }
}

// Gives readable names to the parameterised tests; the final return is reached only for a value
// outside the three enumerators.
const char* ClockName(VirtualClock clock) {
    switch (clock) {
        case VirtualClock::RealTime:
            return "RealTime";
        case VirtualClock::Fast:
            return "Fast";
        case VirtualClock::Manual:
            return "Manual";
    }
    return "?";
}

class EveryClock : public testing::TestWithParam<VirtualClock> {};
// Runs each EveryClock test once per clock, named RealTime, Fast and Manual.
INSTANTIATE_TEST_SUITE_P(Clocks, EveryClock,
                         testing::Values(VirtualClock::RealTime, VirtualClock::Fast,
                                         VirtualClock::Manual),
                         [](const auto& info) { return ClockName(info.param); });

class EveryClockAndDirection : public testing::TestWithParam<std::tuple<VirtualClock, Dir>> {};
// Runs each test for all six pairs of clock and direction, with names such as FastOutput.
INSTANTIATE_TEST_SUITE_P(Clocks, EveryClockAndDirection,
                         testing::Combine(testing::Values(VirtualClock::RealTime,
                                                          VirtualClock::Fast, VirtualClock::Manual),
                                          testing::Values(Dir::Input, Dir::Output)),
                         [](const auto& info) {
                             return std::string(ClockName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == Dir::Input ? "Input" : "Output");
                         });

TEST_P(EveryClockAndDirection, EveryBufferComesBackOnceInQueueOrder) {
    const auto [clock, dir] = GetParam();
    auto recording = std::make_shared<MemoryRecording>();
    VirtualDevices devices(ConfigFor(clock, recording));
    MessageQueue queue;
    Device device = OpenDevice(devices, dir, queue);
    Buffers buffers(4, TenMs);
    std::vector<WaveHeader*> order;
    for (WaveHeader& h : buffers.headers) {
        ASSERT_EQ(device.Prepare(h), MmNoError);
        order.push_back(&h);
    }

    // Two rounds: the second queues the returned headers again, as an engine does.
    for (int round = 0; round < 2; ++round) {
        for (WaveHeader& h : buffers.headers) {
            // Headers returned in the first round still carry WhdrDone; it is cleared before they
            // are queued again.
            h.flags &= ~WhdrDone;
            ASSERT_EQ(device.Queue(h), MmNoError);
        }
        ASSERT_EQ(device.Run(), MmNoError);
        if (clock == VirtualClock::Manual) {
            // Four buffers are queued, so the first call completes 3, and the second asks for 5
            // but finds only 1.
            EXPECT_EQ(Complete(devices, dir, 3), 3u);
            EXPECT_EQ(Complete(devices, dir, 5), 1u);
        }
        ExpectReturned(queue, device, order);
        for (const WaveHeader& h : buffers.headers) {
            if (dir == Dir::Input) {
                EXPECT_EQ(h.bytesRecorded, TenMs);
                // The default 1000 Hz sine at -12 dBFS: 8-bit samples swing about 32 around 128.
                const auto [low, high] = std::minmax_element(h.data, h.data + TenMs);
                EXPECT_LT(*low, 100);
                EXPECT_GT(*high, 156);
            }
        }
    }
    // No further message in 30 ms shows that each buffer came back only once per round.
    EXPECT_FALSE(NextMessage(queue, 30ms));

    // The recording must hold the four buffers, 80 bytes each of 1, 2, 3 and 4, in queue order and
    // twice over, in the format the device was opened with.
    if (dir == Dir::Output) {
        std::vector<uint8_t> played;
        for (int round = 0; round < 2; ++round) {
            for (const auto& block : buffers.data) {
                played.insert(played.end(), block.begin(), block.end());
            }
        }
        EXPECT_EQ(recording->Bytes(), played);
        EXPECT_EQ(recording->Format(), Format8k);
    }
    // Unpreparing clears WhdrPrepared, and closing the output device also closes its sink's
    // recording.
    for (WaveHeader& h : buffers.headers) {
        EXPECT_EQ(device.Unprepare(h), MmNoError);
        EXPECT_EQ(h.flags & WhdrPrepared, 0u);
    }
    EXPECT_EQ(device.Close(), MmNoError);
    EXPECT_FALSE(recording->IsOpen());
}

// Uses 16-bit stereo, where a frame is 4 bytes and a second is 32000 bytes. After about 50 ms,
// roughly 1600 bytes are captured into the first 64000-byte buffer, far from full.
TEST(VirtualInput, RealTimeResetReturnsWhatWasCapturedInWholeFramesAndStops) {
    VirtualDevices devices;
    MessageQueue queue;
    const WaveFormatEx stereo16 = Pcm(8000, 2, 16);
    Device device = OpenDevice(devices, Dir::Input, queue, stereo16);
    // Two seconds each: the reset comes long before the first one is full.
    Buffers buffers(3, 2 * stereo16.avgBytesPerSec);
    for (WaveHeader& h : buffers.headers) {
        ASSERT_EQ(device.Prepare(h), MmNoError);
        ASSERT_EQ(device.Queue(h), MmNoError);
    }
    ASSERT_EQ(device.Run(), MmNoError);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(device.Reset(), MmNoError);

    // Reset hands back all three in queue order: the first partly filled, cut to whole frames, and
    // the other two empty.
    ExpectReturned(queue, device, {&buffers.headers[0], &buffers.headers[1], &buffers.headers[2]});
    const uint32_t captured = buffers.headers[0].bytesRecorded;
    EXPECT_GT(captured, 0u);
    EXPECT_LT(captured, buffers.headers[0].bufferLength);
    EXPECT_EQ(captured % stereo16.blockAlign, 0u);
    EXPECT_EQ(buffers.headers[1].bytesRecorded, 0u);
    EXPECT_EQ(buffers.headers[2].bytesRecorded, 0u);

    // Stopped: a buffer of 10 ms stays queued until the next Start.
    WaveHeader& again = buffers.headers[1];
    // 80 bytes are 20 stereo frames, and the buffer must stay queued until Run, then come back
    // completely filled.
    again.bufferLength = 80;
    again.flags &= ~WhdrDone;
    ASSERT_EQ(device.Queue(again), MmNoError);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(devices.QueuedInputBuffers(), 1u);
    ASSERT_EQ(device.Run(), MmNoError);
    ExpectReturned(queue, device, {&again});
    EXPECT_EQ(again.bytesRecorded, 80u);
    EXPECT_EQ(device.Close(), MmNoError);
}

TEST_P(EveryClock, InputResetReturnsEveryBufferAndTheDeviceMustBeStartedAgain) {
    const VirtualClock clock = GetParam();
    VirtualDevices devices(ConfigFor(clock, nullptr));
    MessageQueue queue;
    Device device = OpenDevice(devices, Dir::Input, queue);
    // Long buffers, so that under the real-time clock none is full when the reset comes.
    Buffers buffers(3, 8000);
    for (WaveHeader& h : buffers.headers) {
        ASSERT_EQ(device.Prepare(h), MmNoError);
        ASSERT_EQ(device.Queue(h), MmNoError);
    }
    // The fast clock would complete every buffer at Start; it is reset before it starts.
    if (clock != VirtualClock::Fast) {
        ASSERT_EQ(device.Run(), MmNoError);
    }
    ASSERT_EQ(device.Reset(), MmNoError);
    ExpectReturned(queue, device, {&buffers.headers[0], &buffers.headers[1], &buffers.headers[2]});
    EXPECT_EQ(devices.QueuedInputBuffers(), 0u);
    // Under real time some audio may already be captured before the reset, so the byte count is
    // checked only for the manual clock, which was started but never driven, and for the fast
    // clock, which never started.
    if (clock != VirtualClock::RealTime) {
        EXPECT_EQ(buffers.headers[0].bytesRecorded, 0u);
    }

    WaveHeader& again = buffers.headers[0];
    again.bufferLength = TenMs;
    again.flags &= ~WhdrDone;
    ASSERT_EQ(device.Queue(again), MmNoError);
    // After the reset the input is stopped, so even a manual completion finds nothing to complete
    // and the buffer stays queued.
    EXPECT_EQ(devices.CompleteInputBuffers(1), 0u);
    EXPECT_EQ(devices.QueuedInputBuffers(), 1u);
    ASSERT_EQ(device.Run(), MmNoError);
    if (clock == VirtualClock::Manual) {
        EXPECT_EQ(devices.CompleteInputBuffers(1), 1u);
    }
    ExpectReturned(queue, device, {&again});
    // Once started again, the buffer is filled completely under every clock.
    EXPECT_EQ(again.bytesRecorded, TenMs);
}

TEST_P(EveryClock, OutputResetReturnsEveryBufferUnplayedAndLeavesTheDeviceRunning) {
    const VirtualClock clock = GetParam();
    auto recording = std::make_shared<MemoryRecording>();
    VirtualDevices devices(ConfigFor(clock, recording));
    MessageQueue queue;
    Device device = OpenDevice(devices, Dir::Output, queue);
    Buffers buffers(3, TenMs);
    // Pausing first keeps every clock from playing anything, so the reset must return all three
    // buffers unplayed and leave the recording empty.
    ASSERT_EQ(device.out->Pause(), MmNoError);
    for (WaveHeader& h : buffers.headers) {
        ASSERT_EQ(device.Prepare(h), MmNoError);
        ASSERT_EQ(device.Queue(h), MmNoError);
    }
    ASSERT_EQ(device.Reset(), MmNoError);
    ExpectReturned(queue, device, {&buffers.headers[0], &buffers.headers[1], &buffers.headers[2]});
    EXPECT_EQ(recording->Size(), 0u);

    // No Restart: the reset left it running.
    WaveHeader& again = buffers.headers[2];
    again.flags &= ~WhdrDone;
    ASSERT_EQ(device.Queue(again), MmNoError);
    // The fast and real-time clocks play the requeued buffer without help; the manual clock needs
    // one completion.
    if (clock == VirtualClock::Manual) {
        EXPECT_EQ(devices.CompleteOutputBuffers(1), 1u);
    }
    ExpectReturned(queue, device, {&again});
    // Only the third buffer, filled with the byte 3, was ever played.
    EXPECT_EQ(recording->Bytes(), buffers.data[2]);
}

TEST_P(EveryClock, PausedOutputKeepsItsQueueUntilRestart) {
    const VirtualClock clock = GetParam();
    auto recording = std::make_shared<MemoryRecording>();
    VirtualDevices devices(ConfigFor(clock, recording));
    MessageQueue queue;
    Device device = OpenDevice(devices, Dir::Output, queue);
    Buffers buffers(2, TenMs);
    ASSERT_EQ(device.out->Pause(), MmNoError);
    for (WaveHeader& h : buffers.headers) {
        ASSERT_EQ(device.Prepare(h), MmNoError);
        ASSERT_EQ(device.Queue(h), MmNoError);
    }
    // While paused, nothing completes, not even by hand, no message arrives, and both buffers stay
    // queued.
    EXPECT_EQ(devices.CompleteOutputBuffers(2), 0u);
    EXPECT_FALSE(NextMessage(queue, 50ms));
    EXPECT_EQ(devices.QueuedOutputBuffers(), 2u);

    ASSERT_EQ(device.out->Restart(), MmNoError);
    if (clock == VirtualClock::Fast) {
        // Completed inside Restart.
        EXPECT_EQ(queue.Size(), 2u);
    }
    if (clock == VirtualClock::Manual) {
        EXPECT_EQ(devices.CompleteOutputBuffers(2), 2u);
    }
    // After Restart, both buffers come back in order and play into the recording as buffer 0's
    // bytes followed by buffer 1's.
    ExpectReturned(queue, device, {&buffers.headers[0], &buffers.headers[1]});
    std::vector<uint8_t> played = buffers.data[0];
    played.insert(played.end(), buffers.data[1].begin(), buffers.data[1].end());
    EXPECT_EQ(recording->Bytes(), played);
}

TEST(VirtualOutput, RealTimePauseHoldsTheHeadBufferPartWayThrough) {
    VirtualDevices devices;
    MessageQueue queue;
    Device device = OpenDevice(devices, Dir::Output, queue);
    // 150 ms, paused after about 50 ms, then held 150 ms: it must still be queued.
    Buffers buffers(1, 1200);
    WaveHeader& h = buffers.headers[0];
    ASSERT_EQ(device.Prepare(h), MmNoError);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(device.Queue(h), MmNoError);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(device.out->Pause(), MmNoError);
    // On a slow machine the buffer may already be done before Pause; then there is nothing held to
    // check, so the timing checks below are skipped.
    const bool finishedBeforePause = queue.Size() > 0;
    std::this_thread::sleep_for(150ms);
    if (!finishedBeforePause) {
        EXPECT_EQ(queue.Size(), 0u);
        EXPECT_EQ(devices.QueuedOutputBuffers(), 1u);
    }
    ASSERT_EQ(device.out->Restart(), MmNoError);
    ExpectReturned(queue, device, {&h});
    if (!finishedBeforePause) {
        // About 50 ms played before the pause, 150 ms held, and the remaining 100 ms played after
        // Restart add up to at least 300 ms since the queueing.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    }
}

struct FormatCase {
    const char* what;
    WaveFormatEx format;
};

TEST(VirtualDevices, RefusesFormatsOutsideTheDefaultRule) {
    // Starts from valid 44100 Hz 16-bit stereo and changes a single field, so each refused case
    // breaks one rule at a time.
    auto with = [](auto change) {
        WaveFormatEx f = Pcm(44100, 2, 16);
        change(f);
        return f;
    };
    const FormatCase refused[] = {
        {"A-law tag", with([](WaveFormatEx& f) { f.formatTag = WaveFormatALaw; })},
        {"3 channels", Pcm(44100, 3, 16)},
        {"no channels", with([](WaveFormatEx& f) { f.channels = 0; })},
        {"24 bits", Pcm(44100, 2, 24)},
        {"block align", with([](WaveFormatEx& f) { f.blockAlign = 2; })},
        {"average bytes", with([](WaveFormatEx& f) { f.avgBytesPerSec += 1; })},
        {"rate 999", Pcm(999, 1, 8)},
        {"rate 384001", Pcm(384001, 1, 8)},
    };
    VirtualDevices devices;
    MessageQueue queue;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<WaveInDevice> in;
        std::unique_ptr<WaveOutDevice> out;
        // Query and open refuse alike, for the mapper as for device 0, and a refused open leaves
        // the device pointer empty.
        EXPECT_EQ(devices.QueryInputFormat(0, c.format), WaveBadFormat);
        EXPECT_EQ(devices.QueryOutputFormat(WaveMapper, c.format), WaveBadFormat);
        EXPECT_EQ(devices.OpenInput(0, c.format, queue, in), WaveBadFormat);
        EXPECT_EQ(devices.OpenOutput(0, c.format, queue, out), WaveBadFormat);
        EXPECT_FALSE(in);
        EXPECT_FALSE(out);
    }
    // Together with the refused 999 and 384001, these show that rates from 1000 to 384000
    // inclusive are accepted, with 8-bit or 16-bit samples.
    for (const auto& f : {Pcm(1000, 1, 8), Pcm(384000, 2, 16), Pcm(44100, 2, 8)}) {
        EXPECT_EQ(devices.QueryInputFormat(WaveMapper, f), MmNoError);
        EXPECT_EQ(devices.QueryOutputFormat(0, f), MmNoError);
    }
}

TEST(VirtualDevices, AnswersBadDeviceIdForNumbersItDoesNotHave) {
    VirtualDeviceConfig config;
    // Two inputs and no outputs, so valid input numbers are 0 and 1 only.
    config.inputs = {{"A", {}}, {"B", {}}};
    config.outputs = {};
    VirtualDevices devices(config);
    EXPECT_EQ(devices.InputDeviceCount(), 2u);
    EXPECT_EQ(devices.OutputDeviceCount(), 0u);
    MessageQueue queue;
    std::string name;
    // Negative numbers and numbers past the end all answer MmBadDeviceId for names, queries and
    // opens.
    for (int bad : {-2, 2, 1000}) {
        SCOPED_TRACE(bad);
        std::unique_ptr<WaveInDevice> in;
        EXPECT_EQ(devices.InputDeviceName(bad, name), MmBadDeviceId);
        EXPECT_EQ(devices.QueryInputFormat(bad, Format8k), MmBadDeviceId);
        EXPECT_EQ(devices.OpenInput(bad, Format8k, queue, in), MmBadDeviceId);
    }
    // No outputs at all: even the default device is missing.
    std::unique_ptr<WaveOutDevice> out;
    EXPECT_EQ(devices.OutputDeviceName(WaveMapper, name), MmBadDeviceId);
    EXPECT_EQ(devices.OpenOutput(WaveMapper, Format8k, queue, out), MmBadDeviceId);
    // Names are looked up by index, so device 1 is the second entry, B.
    ASSERT_EQ(devices.InputDeviceName(1, name), MmNoError);
    EXPECT_EQ(name, "B");
}

TEST(VirtualDevices, OpensEachDeviceOnceAndTheMapperIsDeviceZero) {
    VirtualDeviceConfig config;
    config.inputs = {{"A", {}}, {"B", {}}};
    // Device B only takes 8-bit mono.
    config.inputs[1].accepts = [](const WaveFormatEx& f) { return f == Format8k; };
    VirtualDevices devices(config);
    MessageQueue queue;
    std::unique_ptr<WaveInDevice> first, second, third;
    // Opening through the mapper takes device 0, so a second open of device 0 answers MmAllocated.
    ASSERT_EQ(devices.OpenInput(WaveMapper, Format8k, queue, first), MmNoError);
    EXPECT_EQ(devices.OpenInput(0, Format8k, queue, second), MmAllocated);
    // Device B's own accepts rule refuses stereo even though the default rule would take it.
    EXPECT_EQ(devices.QueryInputFormat(1, Pcm(8000, 2, 8)), WaveBadFormat);
    EXPECT_EQ(devices.QueryInputFormat(1, Format8k), MmNoError);
    ASSERT_EQ(devices.OpenInput(1, Format8k, queue, second), MmNoError);
    ASSERT_EQ(first->Close(), MmNoError);
    // A device closes once; a second Close answers MmInvalidHandle, and device 0 is free to open
    // again.
    EXPECT_EQ(first->Close(), MmInvalidHandle);
    EXPECT_EQ(devices.OpenInput(0, Format8k, queue, third), MmNoError);
}

TEST(VirtualDevices, RefusesHeadersThatBreakTheRules) {
    VirtualDeviceConfig config;
    // The manual clock with no Run means nothing completes by itself, so the header stays queued
    // for the checks below.
    config.clock = VirtualClock::Manual;
    VirtualDevices devices(config);
    MessageQueue queue;
    Device device = OpenDevice(devices, Dir::Input, queue);
    Buffers buffers(1, TenMs);
    WaveHeader& h = buffers.headers[0];

    // Prepare refuses a header with no data or with zero length.
    WaveHeader noData{nullptr, 80, 0, 0};
    WaveHeader noLength{h.data, 0, 0, 0};
    EXPECT_EQ(device.Prepare(noData), MmInvalidParameter);
    EXPECT_EQ(device.Prepare(noLength), MmInvalidParameter);
    // Queueing requires a prepared header, and preparing sets only WhdrPrepared.
    EXPECT_EQ(device.Queue(h), WaveUnprepared);
    ASSERT_EQ(device.Prepare(h), MmNoError);
    EXPECT_EQ(h.flags, WhdrPrepared);
    ASSERT_EQ(device.Queue(h), MmNoError);
    EXPECT_EQ(h.flags, WhdrPrepared | WhdrInQueue);
    // While a header is queued, queueing it again, unpreparing it, or closing the device all
    // answer WaveStillPlaying.
    EXPECT_EQ(device.Queue(h), WaveStillPlaying);
    EXPECT_EQ(device.Unprepare(h), WaveStillPlaying);
    EXPECT_EQ(device.Close(), WaveStillPlaying);
    EXPECT_EQ(devices.QueuedInputBuffers(), 1u);

    ASSERT_EQ(device.Reset(), MmNoError);
    ExpectReturned(queue, device, {&h});
    EXPECT_EQ(device.Unprepare(h), MmNoError);
    ASSERT_EQ(device.Close(), MmNoError);
    // Elements of a braced list are evaluated left to right, so the four calls run in this order
    // on the closed device, and each answers MmInvalidHandle.
    for (MmResult r : {device.Prepare(h), device.Queue(h), device.Run(), device.Reset()}) {
        EXPECT_EQ(r, MmInvalidHandle);
    }
    EXPECT_EQ(devices.QueuedInputBuffers(), 0u);
    // Closing left nothing queued in the service, so a manual completion finds nothing to
    // complete.
    EXPECT_EQ(devices.CompleteInputBuffers(1), 0u);
}

TEST(VirtualDevices, CutsNamesTo31BytesBetweenCharacters) {
    // A name of up to 31 bytes is handed out whole; longer names are cut to 31 bytes or fewer.
    const std::string thirtyOne(31, 'n');
    const struct {
        std::string name;
        std::string handedOut;
    } cases[] = {
        {"Virtual Input", "Virtual Input"},
        {thirtyOne, thirtyOne},
        {thirtyOne + "xyz", thirtyOne},
        // "é" is two bytes; starting at byte 30 it would straddle the cut, so it goes whole.
        {std::string(30, 'n') + "\xC3\xA9" + "z", std::string(30, 'n')},
    };
    for (const auto& c : cases) {
        VirtualDeviceConfig config;
        config.inputs = {{c.name, {}}};
        config.outputs = {{c.name, {}}};
        // Each case sets one name on both an input and an output, and reads it through the mapper
        // and through device 0.
        VirtualDevices devices(config);
        std::string in, out;
        ASSERT_EQ(devices.InputDeviceName(WaveMapper, in), MmNoError);
        ASSERT_EQ(devices.OutputDeviceName(0, out), MmNoError);
        EXPECT_EQ(in, c.handedOut);
        EXPECT_EQ(out, c.handedOut);
    }
}

TEST_P(EveryClockAndDirection, DestroyingAnOpenDeviceReturnsItsBuffersOnce) {
    const auto [clock, dir] = GetParam();
    auto recording = std::make_shared<MemoryRecording>();
    MessageQueue queue;
    Buffers buffers(2, 8000);
    Device device;
    uintptr_t id = 0;
    {
        VirtualDevices devices(ConfigFor(clock, recording));
        device = OpenDevice(devices, dir, queue);
        // The id is saved now because Destroy resets the pointers, after which Id would no longer
        // give the device's address.
        id = device.Id();
        if (dir == Dir::Output) {
            // Paused, so that the fast clock keeps them queued too.
            ASSERT_EQ(device.out->Pause(), MmNoError);
        }
        for (WaveHeader& h : buffers.headers) {
            ASSERT_EQ(device.Prepare(h), MmNoError);
            ASSERT_EQ(device.Queue(h), MmNoError);
        }
        // The service goes first; the device must not depend on it.
    }
    // Destroying the device without Close must close the recording and post one message per queued
    // buffer, in queue order, with the saved id.
    device.Destroy();
    EXPECT_FALSE(recording->IsOpen());
    for (WaveHeader& h : buffers.headers) {
        // Peek takes a message off the queue here, since each call yields the next header and the
        // queue ends empty.
        const auto message = queue.Peek();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->wParam, id);
        EXPECT_EQ(message->lParam, reinterpret_cast<intptr_t>(&h));
    }
    EXPECT_EQ(queue.Size(), 0u);
}

// The manual clock driven from the test's thread while an engine thread requeues every buffer.
TEST(VirtualInput, ManualClockAgainstAnEngineThread) {
    VirtualDeviceConfig config;
    config.clock = VirtualClock::Manual;
    // The source alternates between -6 and -20 dB, one level per 10 ms buffer, as the engine's
    // peak check shows.
    config.makeSource = [] { return MakeLevelsSource({-6.0f, -20.0f}); };
    VirtualDevices devices(config);
    constexpr int Rounds = 30;

    // The engine thread owns the device, its queue and its buffers. The test thread only waits and
    // completes through the service.
    std::thread engine([&] {
        MessageQueue queue;
        Device device = OpenDevice(devices, Dir::Input, queue);
        Buffers buffers(3, TenMs);
        // Started first, so that every buffer the test sees queued can complete.
        ASSERT_EQ(device.Run(), MmNoError);
        for (WaveHeader& h : buffers.headers) {
            ASSERT_EQ(device.Prepare(h), MmNoError);
            ASSERT_EQ(device.Queue(h), MmNoError);
        }
        for (int i = 0; i < Rounds; ++i) {
            // Get blocks until the next done message, and buffers must come back round-robin in
            // the order they were queued.
            const Message m = queue.Get();
            auto* h = reinterpret_cast<WaveHeader*>(m.lParam);
            ASSERT_EQ(h, &buffers.headers[i % 3]);
            ASSERT_EQ(h->bytesRecorded, TenMs);
            // -6 dB and -20 dB in turn: 8-bit peaks of 64 and 13 around 128.
            EXPECT_EQ(*std::max_element(h->data, h->data + TenMs), i % 2 == 0 ? 192 : 141);
            h->flags &= ~WhdrDone;
            ASSERT_EQ(device.Queue(*h), MmNoError);
        }
        // The engine requeued every buffer it received, so three are still queued and the reset
        // returns all three.
        ASSERT_EQ(device.Reset(), MmNoError);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(queue.Get().id, MmWimData);
        }
        EXPECT_EQ(device.Close(), MmNoError);
    });
    // Each round waits until a buffer is queued and then completes exactly one, matching the
    // engine's 30 Get calls.
    for (int i = 0; i < Rounds; ++i) {
        ASSERT_TRUE(devices.WaitForQueuedInputBuffers(1, Patience));
        ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);
    }
    engine.join();
    // With the engine's device closed, no buffer is queued, so the wait times out and answers
    // false.
    EXPECT_FALSE(devices.WaitForQueuedInputBuffers(1, 10ms));
}

// What the choice takes for PortAudio: virtual devices under another name, with or without any
// device, so the choice is tested without a sound server.
std::unique_ptr<SoundDeviceService> StandInPortAudio(bool hasDevices) {
    VirtualDeviceConfig config;
    config.inputs = {{"Stand-in PortAudio", {}}};
    config.outputs.clear();
    if (!hasDevices) {
        config.inputs.clear();
    }
    return std::make_unique<VirtualDevices>(std::move(config));
}

// Unset or empty KORA486_AUDIO picks PortAudio when it has a device and falls back to the virtual
// devices otherwise. Naming a backend picks it outright. An unknown backend or a bad virtual
// setting refuses, and the virtual settings are checked even when PortAudio is named.
TEST(SystemSoundDevices, ChoosesTheBackendOrRefusesWithTheReason) {
    enum Expect { Virtual, PortAudio, Refusing };
    const struct {
        const char* audio;
        const char* input;
        const char* clock;
        bool portAudioHasDevices;
        Expect expect;
        const char* errorHas;  // for Refusing
    } cases[] = {
        {nullptr, nullptr, nullptr, true, PortAudio, nullptr},
        {nullptr, nullptr, nullptr, false, Virtual, nullptr},
        {"", nullptr, nullptr, true, PortAudio, nullptr},
        {"", nullptr, nullptr, false, Virtual, nullptr},
        {"virtual", "silence", "fast", true, Virtual, nullptr},
        // Asked for by name, PortAudio is used even with nothing to open.
        {"portaudio", nullptr, nullptr, true, PortAudio, nullptr},
        {"portaudio", nullptr, nullptr, false, PortAudio, nullptr},
        {"alsa", nullptr, nullptr, true, Refusing, "KORA486_AUDIO=\"alsa\""},
        {"virtual", "noise", nullptr, true, Refusing, "KORA486_VIRTUAL_INPUT=\"noise\""},
        {"virtual", nullptr, "slow", true, Refusing, "KORA486_VIRTUAL_CLOCK=\"slow\""},
        {"portaudio", "noise", nullptr, true, Refusing, "KORA486_VIRTUAL_INPUT=\"noise\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.audio ? c.audio : "(unset)") +
                     (c.portAudioHasDevices ? ", PortAudio has devices" : ", no PortAudio device"));
        std::optional<std::string> error;
        auto service = ChooseSoundDevices(
            c.audio, c.input, nullptr, c.clock,
            [&] { return StandInPortAudio(c.portAudioHasDevices); }, &error);
        // A service is returned even when refusing, so callers never get null.
        ASSERT_TRUE(service);
        MessageQueue queue;
        std::unique_ptr<WaveInDevice> in;
        std::unique_ptr<WaveOutDevice> out;
        std::string name;
        switch (c.expect) {
            case Virtual:
                EXPECT_FALSE(error);
                ASSERT_EQ(service->InputDeviceName(0, name), MmNoError);
                EXPECT_EQ(name, "Virtual Input");
                EXPECT_EQ(service->OpenInput(WaveMapper, Format8k, queue, in), MmNoError);
                break;
            case PortAudio:
                EXPECT_FALSE(error);
                EXPECT_EQ(service->InputDeviceCount(), c.portAudioHasDevices ? 1u : 0u);
                if (c.portAudioHasDevices) {
                    ASSERT_EQ(service->InputDeviceName(0, name), MmNoError);
                    EXPECT_EQ(name, "Stand-in PortAudio");
                }
                break;
            case Refusing:
                ASSERT_TRUE(error);
                EXPECT_NE(error->find(c.errorHas), std::string::npos) << *error;
                // A refusing service answers MmInvalidParameter to every query and open, in both
                // directions.
                EXPECT_EQ(service->QueryInputFormat(WaveMapper, Format8k), MmInvalidParameter);
                EXPECT_EQ(service->QueryOutputFormat(0, Format8k), MmInvalidParameter);
                EXPECT_EQ(service->OpenInput(WaveMapper, Format8k, queue, in), MmInvalidParameter);
                EXPECT_EQ(service->OpenOutput(0, Format8k, queue, out), MmInvalidParameter);
                break;
        }
    }
}

}  // namespace
}  // namespace kora486
