/*
 * Tests how the COM control's events reach the sinks connected to it. Each EventSink appends "tag
 * Event args" to the shared log. The events are queued during control methods and are handed out
 * only when DispatchThreadMessages pumps the thread. The tests cover delivery order across sinks,
 * a sink that fails, sinks connected or disconnected while an event fires, the control being
 * released inside an event, and which events VOX and playback raise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/SampleFormat.h"
#include "surface/ComControlFixture.h"

namespace kora486 {
namespace {

using testing::CaptureBuffers;
using testing::EventSink;

// Events reach the sinks only when the host's thread pumps its windows, here with
// DispatchThreadMessages as a host's event loop would.
class Kora486CtrlComEventsTest : public testing::ComControlTest {
protected:
    // Mono at 8000 Hz, so level events carry one live channel and a right channel at -9999.
    void SetUp() override {
        testing::ComControlTest::SetUp();
        ASSERT_EQ(ctl->put_BitsPerSample(FormatPcm16), S_OK);
        ASSERT_EQ(ctl->put_NumChannels(1), S_OK);
        ASSERT_EQ(ctl->put_SampleRate(8000), S_OK);
    }

    // The control is released first, then each sink once, then the base teardown.
    void TearDown() override {
        ctl.Reset();
        for (EventSink* sink : sinks) {
            sink->Release();
        }
        testing::ComControlTest::TearDown();
    }

    /// A new sink, connected after those before it.
    EventSink* AddSink(const std::string& tag) {
        // The cookie stored at the sink's index is the one Disconnect takes, as cookies[1] below.
        sinks.push_back(new EventSink(log, tag));
        cookies.push_back(Connect(sinks.back()));
        return sinks.back();
    }

    void OpenAndRecord(int buffers) {
        int16_t code = -1;
        // The HRESULT only says the call went through; the control's own error comes back in code.
        ASSERT_EQ(ctl->OpenNewFile(Path("events.wav").c_str(), &code), S_OK);
        ASSERT_EQ(code, ErrNone);
        ASSERT_EQ(ctl->StartRecording(&code), S_OK);
        ASSERT_EQ(code, ErrNone);
        CaptureBuffers(devices, buffers);
    }

    std::vector<std::string> log;
    std::vector<EventSink*> sinks;
    std::vector<uint32_t> cookies;
};

TEST_F(Kora486CtrlComEventsTest, StopIsFollowedByItsEventsInEverySinkInConnectionOrder) {
    source = [] { return MakeLevelsSource({-20}); };
    AddSink("A ");
    AddSink("B ");
    OpenAndRecord(1);
    // One captured buffer at -20 dB gives one level event, delivered to A and then to B.
    DispatchThreadMessages();
    const std::vector<std::string> recording = {
        "A NewLevelValues -20 0 -9999 0",  // one channel: the right one is silent
        "B NewLevelValues -20 0 -9999 0",
    };
    EXPECT_EQ(log, recording);
    log.clear();

    ASSERT_EQ(ctl->Stop(), S_OK);
    EXPECT_TRUE(log.empty()) << "nothing is delivered during a control method";
    // A zero wait reports that Stop's messages are already queued. Two messages give four log
    // lines, each event reaching every sink before the next event starts.
    EXPECT_TRUE(WaitThreadMessages(std::chrono::milliseconds(0)));
    EXPECT_EQ(DispatchThreadMessages(), 2u);
    const std::vector<std::string> stopped = {
        "A RecordingStopped 0",
        "B RecordingStopped 0",
        "A NewLevelValues -9999 0 -9999 0",
        "B NewLevelValues -9999 0 -9999 0",
    };
    EXPECT_EQ(log, stopped);
    // Nothing is left queued after the dispatch.
    EXPECT_FALSE(WaitThreadMessages(std::chrono::milliseconds(0)));
}

TEST_F(Kora486CtrlComEventsTest, AFailingSinkDoesNotStopTheOthers) {
    // A returns E_FAIL, yet all four deliveries still happen.
    AddSink("A ")->result = E_FAIL;
    AddSink("B ");
    OpenAndRecord(0);
    ctl->Stop();
    DispatchThreadMessages();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "B RecordingStopped 0");
}

TEST_F(Kora486CtrlComEventsTest, SinksChangedWhileFiring) {
    // During the first event A connects C, who hears only the next one; during the second A
    // disconnects B, who does not hear it.
    EventSink* a = AddSink("A ");
    AddSink("B ");
    int events = 0;
    a->onEvent = [&] {
        if (++events == 1) {
            AddSink("C ");
        } else if (events == 2) {
            // cookies[1] is B's connection.
            Disconnect(cookies[1]);
        }
    };
    OpenAndRecord(0);
    ctl->Stop();
    DispatchThreadMessages();
    const std::vector<std::string> expected = {
        "A RecordingStopped 0",
        "B RecordingStopped 0",
        "A NewLevelValues -9999 0 -9999 0",
        "C NewLevelValues -9999 0 -9999 0",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(Kora486CtrlComEventsTest, AHostMayLetTheControlGoInsideAnEvent) {
    AddSink("A ")->onEvent = [this] { ctl.Reset(); };
    AddSink("B ");
    OpenAndRecord(0);
    ctl->Stop();
    DispatchThreadMessages();
    // The control stays until every sink has had the event; its last notification goes with it.
    const std::vector<std::string> expected = {"A RecordingStopped 0", "B RecordingStopped 0"};
    EXPECT_EQ(log, expected);
    // The module may now be unloaded, so the control is gone once the dispatch returns.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Kora486CtrlComEventsTest, NotificationsQueuedWhenTheControlGoesAreDropped) {
    AddSink("A ");
    OpenAndRecord(1);
    ctl->Stop();
    ctl.Reset();
    // Stop's queued messages are dropped when the control goes, so no dispatch happens.
    EXPECT_EQ(DispatchThreadMessages(), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(Kora486CtrlComEventsTest, VoxIsReportedWhileRecordingOnly) {
    // One loud buffer, then quiet ones: VOX (VoxTime 1) pauses after two of them.
    source = [] { return MakeLevelsSource({0, -60, -60, -60}); };
    AddSink("");
    ASSERT_EQ(ctl->put_VoxChannel(1), S_OK);
    ASSERT_EQ(ctl->put_VoxStartLevel(-30.0f), S_OK);
    ASSERT_EQ(ctl->put_VoxStopLevel(-40.0f), S_OK);
    ASSERT_EQ(ctl->put_VoxTime(1), S_OK);
    OpenAndRecord(0);
    // Capturing and dispatching one buffer at a time keeps each VOX change next to the level of
    // the buffer that caused it.
    for (int buffer = 0; buffer < 4; ++buffer) {
        CaptureBuffers(devices, 1);
        DispatchThreadMessages();
    }
    const std::vector<std::string> recording = {
        "NewLevelValues 0 1 -9999 0",  // the overload, reported for its buffer only
        "NewLevelValues -60 0 -9999 0", "NewVoxState 1",
        "NewLevelValues -60 0 -9999 0", "NewLevelValues -60 0 -9999 0",
    };
    EXPECT_EQ(log, recording);
    ctl->Stop();
    DispatchThreadMessages();

    log.clear();
    ASSERT_EQ(ctl->put_CurrentSamplePosition(0), S_OK);
    int16_t code = -1;
    ASSERT_EQ(ctl->StartPlayback(&code), S_OK);
    ASSERT_EQ(code, ErrNone);
    PlayToTheEnd();
    DispatchThreadMessages();
    ASSERT_GE(log.size(), 2u);
    // PlaybackStopped is second to last, with a final level event after it.
    EXPECT_EQ(log[log.size() - 2], "PlaybackStopped 0");
    // No line may report VOX while playing.
    for (const std::string& line : log) {
        EXPECT_EQ(line.rfind("NewVoxState", 0), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace kora486
