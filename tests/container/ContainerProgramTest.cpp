#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace kora486 {
namespace {

// kora486-container run as a user runs it, over the virtual devices (on the fast clock unless a
// test says otherwise): a 1000 Hz sine at -12 dBFS comes in, whatever is played is thrown away.
class ContainerProgramTest : public ::testing::Test {
protected:
    struct Run {
        std::vector<std::string> lines;
        int status = -1;
    };

    Run RunScript(const std::string& script, const std::string& options,
                  const std::string& clock = "fast") {
        const auto path = folder.Dir() / "script.txt";
        std::ofstream(path) << script;
        const std::string command =
            "env KORA486_AUDIO=virtual KORA486_VIRTUAL_CLOCK=" + clock +
            " "
            "KORA486_VIRTUAL_INPUT=sine:1000:-12 KORA486_VIRTUAL_OUTPUT=discard TMPDIR='" +
            folder.Dir().string() +
            "' '" KORA486_CONTAINER_PROGRAM "' --library '" KORA486_CONTROL_LIBRARY "' " + options +
            " '" + path.string() + "' 2>&1";
        Run run;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run " << command;
            return run;
        }
        std::string output;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            run.lines.push_back(line);
        }
        return run;
    }

    testing::TempFolder folder{"kora486-container"};
};

// Record two seconds (the record limit stops it, so the length is exact however fast the clock
// runs), play them back from the start, and see refusals, results, out parameters and events come
// out as lines; the failed lines make the exit status 1 and the script goes on past them.
TEST_F(ContainerProgramTest, RecordsPlaysAndReportsEveryLine) {
    const std::string script = R"(# a session over the virtual devices
OpenTemporaryFile
NumSegments = 0
NumSegments
RecordTimeLimit = 2
StartRecording
waitfor RecordingStopped
Stop
NumSamples
TotalTime
CurrentSamplePosition = 0
StartPlayback()
waitfor PlaybackStopped 5
Stop  # the event may come a moment before Status is back at 2; Stop waits for that
GetLevels
RecordDeviceName(0)
GetAcmFormatAsString
Bogus
NumSamples = 5
NumSegments = "many"
waitfor NewVoxState 0.2
Status
)";
    const Run run = RunScript(script, "--no-levels");
    const std::vector<std::string> expected = {
        "OpenTemporaryFile = 0",
        "error: KORA486 NumSegments must be in the range 1 to 20",
        "NumSegments = 8",
        "StartRecording = 0",
        "event RecordingStopped(13)",
        "NumSamples = 88200",
        "TotalTime = 2.0",
        "StartPlayback = 0",
        "event PlaybackStopped(0)",
        "leftLevel = 0.0",
        "leftOverload = 0",
        "rightLevel = 0.0",
        "rightOverload = 0",
        "RecordDeviceName = \"Virtual Input\"",
        "GetAcmFormatAsString = 0",
        "outVal = \"[Not Set]\"",
        "error: line 18: unknown name Bogus",
        "error: line 19: NumSamples is read-only",
        "error: line 20: the value for NumSegments does not convert to a 16-bit integer",
        "error: line 21: NewVoxState did not fire within 0.2 s",
        "Status = 2",
    };
    EXPECT_EQ(run.lines, expected);
    EXPECT_EQ(run.status, 1);
    // The temporary recording went with the control.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Dir()),
                            std::filesystem::directory_iterator()),
              1);
}

// Level events come with their four arguments, first the sine's level while recording, last
// the silence that follows the stop; a clean script exits 0. The control reads the levels when
// it dispatches, so this recording runs in real time: on the fast clock it could be over before
// the first level is dispatched.
TEST_F(ContainerProgramTest, PrintsLevelEventsUnlessAskedNotTo) {
    const std::string script =
        "OpenTemporaryFile\nRecordTimeLimit = 0.5\nStartRecording\nwaitfor RecordingStopped\n"
        "pump 0.2\n";
    const Run run = RunScript(script, "", "realtime");
    ASSERT_GE(run.lines.size(), 5u);
    EXPECT_EQ(run.lines[0], "OpenTemporaryFile = 0");
    EXPECT_EQ(run.lines[1], "StartRecording = 0");
    float left = 0.0f;
    float right = 0.0f;
    int leftOverload = -1;
    int rightOverload = -1;
    ASSERT_EQ(std::sscanf(run.lines[2].c_str(), "event NewLevelValues(%f, %d, %f, %d)", &left,
                          &leftOverload, &right, &rightOverload),
              4)
        << run.lines[2];
    EXPECT_NEAR(left, -12.0f, 0.05f);
    EXPECT_NEAR(right, -12.0f, 0.05f);
    EXPECT_EQ(leftOverload, 0);
    EXPECT_EQ(rightOverload, 0);
    EXPECT_EQ(run.lines.back(), "event NewLevelValues(-9999.0, 0, -9999.0, 0)");
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "event RecordingStopped(13)"),
              run.lines.end());
    EXPECT_EQ(run.status, 0);

    const Run quiet = RunScript(script, "--no-levels", "realtime");
    EXPECT_EQ(quiet.lines, (std::vector<std::string>{"OpenTemporaryFile = 0", "StartRecording = 0",
                                                     "event RecordingStopped(13)"}));
    EXPECT_EQ(quiet.status, 0);
}

TEST_F(ContainerProgramTest, RefusesToStartWithoutItsLibrary) {
    const Run run =
        RunScript("Status\n", "--library '" + (folder.Dir() / "none.so").string() + "'");
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines[0].rfind(
                  "kora486-container: cannot load " + (folder.Dir() / "none.so").string(), 0),
              0u)
        << run.lines[0];
    EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace kora486
