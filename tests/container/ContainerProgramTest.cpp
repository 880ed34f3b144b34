#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"

extern char** environ;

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

    // The environment of the programs, a word each: the virtual devices on `clock`, temporary
    // files and the registry in the test's folder.
    std::vector<std::string> Environment(const std::string& clock) const {
        return {"env",
                "KORA486_AUDIO=virtual",
                "KORA486_VIRTUAL_CLOCK=" + clock,
                "KORA486_VIRTUAL_INPUT=sine:1000:-12",
                "KORA486_VIRTUAL_OUTPUT=discard",
                "TMPDIR=" + folder.Dir().string(),
                "KORA486_REGISTRY=" + (folder.Dir() / "registry").string()};
    }

    // The container in that environment, with the control made as `creation` says.
    std::vector<std::string> Program(const std::string& clock) const {
        std::vector<std::string> words = Environment(clock);
        words.push_back(KORA486_CONTAINER_PROGRAM);
        words.insert(words.end(), creation.begin(), creation.end());
        return words;
    }

    Run RunScript(const std::string& script, const std::string& options,
                  const std::string& clock = "fast") {
        const auto path = folder.Dir() / "script.txt";
        std::ofstream(path) << script;
        std::string command;
        for (const std::string& word : Program(clock)) {
            command += "'" + word + "' ";
        }
        return RunCommand(command + options + " '" + path.string() + "'");
    }

    // A program in the fast environment, its words quoted as given.
    Run RunProgram(const std::vector<std::string>& program) {
        std::string command;
        for (const std::string& word : Environment("fast")) {
            command += "'" + word + "' ";
        }
        for (const std::string& word : program) {
            command += "'" + word + "' ";
        }
        return RunCommand(command);
    }

    // A shell command's exit status and its output and errors, a line each.
    static Run RunCommand(const std::string& shellCommand) {
        const std::string command = shellCommand + " 2>&1";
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

    // Starts the program on a script over the real-time virtual devices, waits until its output
    // holds `ready`, lets it run `after` more, sends it `signal` and waits for it to end. Answers
    // its wait status and output.
    std::pair<int, std::string> RunUntilSignalled(const std::string& script,
                                                  const std::string& ready,
                                                  std::chrono::milliseconds after, int signal) {
        const auto path = folder.Dir() / "script.txt";
        std::ofstream(path) << script;
        std::vector<std::string> words = Program("realtime");
        words.push_back("--no-levels");
        words.push_back(path.string());
        std::vector<char*> argv;
        for (const std::string& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) {
            ADD_FAILURE() << "no pipe";
            return {-1, ""};
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = -1;
        // env execs the program, so the signal reaches the program itself.
        const int spawned = posix_spawnp(&pid, "env", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            ADD_FAILURE() << "cannot start the program";
            return {-1, ""};
        }
        std::string output;
        bool signalled = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::optional<std::chrono::steady_clock::time_point> sendAt;
        for (;;) {
            if (!signalled && output.find(ready) != std::string::npos && !sendAt) {
                sendAt = std::chrono::steady_clock::now() + after;
            }
            if (!signalled && sendAt && std::chrono::steady_clock::now() >= *sendAt) {
                kill(pid, signal);
                signalled = true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the program did not end; its output:\n" << output;
                kill(pid, SIGKILL);
                break;
            }
            pollfd watched{out[0], POLLIN, 0};
            if (poll(&watched, 1, 10) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            output.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return {status, output};
    }

    testing::TempFolder folder{"kora486-container"};
    // How the container makes its control: by default the library of this build, loaded.
    std::vector<std::string> creation = {"--library", KORA486_CONTROL_LIBRARY};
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

// The control drawn through IViewObject into PPM files (every segment lit before its first
// Reset, dark in a new background after a recording), and its window's paints counted while it
// is active in place: once with erase when it appears, once more for a Reset and a colour that
// come together, and without erase for the levels of the recording.
TEST_F(ContainerProgramTest, DrawsToPpmFilesAndCountsThePaintsOfItsWindow) {
    const std::string fresh = folder.Path("fresh.ppm");
    const std::string after = folder.Path("after.ppm");
    const std::string script = "draw 100 20 \"" + fresh +
                               "\"\n"
                               "activate 100 20\n"
                               "paints\n"
                               "pump 0.2\n"
                               "paints\n"
                               "OpenTemporaryFile\n"
                               "BackColor = 0x00FF0000  # blue\n"
                               "pump 0.2\n"
                               "paints\n"
                               "RecordTimeLimit = 0.5\n"
                               "StartRecording\n"
                               "waitfor RecordingStopped\n"
                               "pump 0.2\n"
                               "paints\n"
                               "draw 100 20 \"" +
                               after +
                               "\"\n"
                               "colors\n"
                               "draw 4097 1 never.ppm\n";
    const Run run = RunScript(script, "--no-levels", "realtime");
    ASSERT_GE(run.lines.size(), 8u);
    const std::vector<std::string> head(run.lines.begin(), run.lines.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "paints = 0 with erase, 0 without",
                        "paints = 1 with erase, 0 without",
                        "OpenTemporaryFile = 0",
                        "paints = 2 with erase, 0 without",
                        "StartRecording = 0",
                        "event RecordingStopped(13)",
                    }));
    int erased = -1;
    int plain = -1;
    ASSERT_EQ(
        std::sscanf(run.lines[6].c_str(), "paints = %d with erase, %d without", &erased, &plain), 2)
        << run.lines[6];
    EXPECT_EQ(erased, 2);
    EXPECT_GE(plain, 2) << "the levels while recording and the silence after";
    const std::vector<std::string> colors(run.lines.begin() + 7, run.lines.end() - 1);
    EXPECT_EQ(colors.size(), 31u);
    EXPECT_NE(std::find(colors.begin(), colors.end(),
                        "0x8000000F COLOR_BTNFACE = 0x00C0C0C0 (rgb 192 192 192)"),
              colors.end());
    EXPECT_EQ(run.lines.back(), "error: line 17: draw needs a width and a height from 1 to 4096");
    EXPECT_EQ(run.status, 1);

    // A P6 header, then three bytes a pixel, row after row.
    const std::string header = "P6\n100 20\n255\n";
    const auto pixel = [&](const std::vector<uint8_t>& image, int x, int y) {
        const size_t at = header.size() + (static_cast<size_t>(y) * 100 + x) * 3;
        return std::vector<int>{image[at], image[at + 1], image[at + 2]};
    };
    const std::vector<uint8_t> lit = testing::ReadAll(fresh);
    ASSERT_EQ(lit.size(), header.size() + 100 * 20 * 3);
    EXPECT_EQ(std::string(lit.begin(), lit.begin() + header.size()), header);
    EXPECT_EQ(pixel(lit, 0, 0), (std::vector<int>{0, 255, 0})) << "a low segment";
    EXPECT_EQ(pixel(lit, 48, 7), (std::vector<int>{255, 255, 0})) << "a middle one";
    EXPECT_EQ(pixel(lit, 93, 19), (std::vector<int>{255, 0, 0})) << "the right overload";
    EXPECT_EQ(pixel(lit, 10, 0), (std::vector<int>{192, 192, 192})) << "the button face";
    const std::vector<uint8_t> dark = testing::ReadAll(after);
    ASSERT_EQ(dark.size(), lit.size());
    EXPECT_EQ(pixel(dark, 0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(dark, 93, 19), (std::vector<int>{0, 0, 255}));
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

namespace kora486 {
namespace {

// Ctrl-C or a plain kill in the middle of a recording stops it as the Stop command would: the
// event is reported, the file is closed with its sizes written, and the program ends by the signal.
TEST_F(ContainerProgramTest, ASignalStopsTheRecordingAndLeavesAnExactFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string wav = folder.Path("signalled.wav");
        const std::string script =
            "OpenNewFile(\"" + wav + "\")\nStartRecording\npump 30\nNumSamples\n";
        const auto [status, output] =
            RunUntilSignalled(script, "StartRecording = 0", std::chrono::milliseconds(400), signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << output;
        EXPECT_NE(output.find("event RecordingStopped(0)"), std::string::npos) << output;
        EXPECT_EQ(output.find("NumSamples"), std::string::npos) << "the script ends at once";

        const std::vector<uint8_t> bytes = testing::ReadAll(wav);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(testing::Le32At(bytes, 4), bytes.size() - 8) << "the RIFF size is written";
        const std::vector<uint8_t> data = testing::ChunkBody(bytes, "data");
        EXPECT_GE(data.size(), 44100u * 4 / 10) << "at least the 0.4 s recorded";
        EXPECT_EQ(data.size() % 4, 0u) << "whole frames";
        EXPECT_EQ(testing::TextAt(bytes, static_cast<size_t>(bytes.size() - data.size() - 8)),
                  "data")
            << "the data chunk runs to the end of the file";
    }
}

}  // namespace
}  // namespace kora486

namespace kora486 {
namespace {

// What an installer does and a host then relies on: the registration tool registers the library
// of this build, the container creates the control by its ProgID and records and plays through
// it; unregistered, the class is not found any more, and the container says so.
TEST_F(ContainerProgramTest, ARegisteredControlIsCreatedByItsProgId) {
    const Run registered = RunProgram({KORA486_REGISTER_PROGRAM, KORA486_CONTROL_LIBRARY});
    ASSERT_EQ(registered.status, 0);
    ASSERT_FALSE(registered.lines.empty());
    EXPECT_EQ(registered.lines.back(), "DllRegisterServer answered 0x00000000");

    const std::string script = R"(OpenTemporaryFile
RecordTimeLimit = 1
StartRecording
waitfor RecordingStopped
NumSamples
CurrentSamplePosition = 0
StartPlayback()
waitfor PlaybackStopped 5
)";
    const std::vector<std::string> expected = {
        "OpenTemporaryFile = 0", "StartRecording = 0", "event RecordingStopped(13)",
        "NumSamples = 44100",    "StartPlayback = 0",  "event PlaybackStopped(0)",
    };
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--progid", "KORA486.KORA486Ctrl"},
          std::vector<std::string>{"--progid", "KORA486.KORA486Ctrl.1"},
          std::vector<std::string>{"--clsid", "{6B1D0C3F-2F4A-4C7B-9E51-3A0D864F21C0}"}}) {
        SCOPED_TRACE(how[1]);
        creation = how;
        const Run run = RunScript(script, "--no-levels");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.lines, expected);
    }

    const Run unregistered =
        RunProgram({KORA486_REGISTER_PROGRAM, "--unregister", KORA486_CONTROL_LIBRARY});
    ASSERT_EQ(unregistered.status, 0);
    EXPECT_EQ(unregistered.lines.back(), "DllUnregisterServer answered 0x00000000");
    const Run refused = RunScript("Status\n", "");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.lines,
              std::vector<std::string>{"kora486-container: class "
                                       "{6B1D0C3F-2F4A-4C7B-9E51-3A0D864F21C0} is not registered "
                                       "(0x80040154)"});
}

TEST_F(ContainerProgramTest, TheRegistrationToolTellsTheLibrarysVersion) {
    const Run run = RunProgram({KORA486_REGISTER_PROGRAM, "--version", KORA486_CONTROL_LIBRARY});
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> expected = {
        KORA486_CONTROL_LIBRARY,
        "File version 2.10.4820.0, product version 2.10.0.0",
        "FileDescription   KORA486 Module",
        "FileVersion       2.10.4820",
        "InternalName      KORA486",
        "OriginalFilename  KORA486.OCX",
        "ProductName       KORA486 Module",
        "ProductVersion    2.10",
    };
    EXPECT_EQ(run.lines, expected);
}

}  // namespace
}  // namespace kora486

namespace kora486 {
namespace {

// The saved state through the host's own lines: saved to a file, changed, loaded back; a file
// that is not there is an error of the line, a refused value the control's own answer.
TEST_F(ContainerProgramTest, SavesAndLoadsTheControlsState) {
    const std::string state = (folder.Dir() / "state.bin").string();
    const std::string script =
        "NumSegments = 15\n"
        "save \"" +
        state +
        "\"\n"
        "dirty\n"
        "NumSegments = 3\n"
        "load \"" +
        state +
        "\"\n"
        "NumSegments\n"
        "load \"" +
        (folder.Dir() / "missing.bin").string() + "\"\n";
    const Run run = RunScript(script, "--no-levels");
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(run.lines[0], "dirty = 0x00000001");
    EXPECT_EQ(run.lines[1], "load = 0x00000000");
    EXPECT_EQ(run.lines[2], "NumSegments = 15");
    EXPECT_EQ(run.lines[3].rfind("error: line 7: cannot read ", 0), 0u) << run.lines[3];
    EXPECT_EQ(testing::ReadAll(state).size(), 84u);

    auto bytes = testing::ReadAll(state);
    bytes[0] = 0x01;  // version 0x0301
    testing::WriteAll(state, bytes);
    const Run refused = RunScript("load \"" + state + "\"\n", "--no-levels");
    EXPECT_EQ(refused.lines, std::vector<std::string>{"load = 0x80004005"});
}

}  // namespace
}  // namespace kora486

namespace kora486 {
namespace {

// The host's own lines check their words and say what they need.
TEST_F(ContainerProgramTest, HostLinesSayWhatTheyNeed) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"draw 100 20", "draw needs a file name"},
        {"draw 100 meter.ppm", "draw needs a width and a height from 1 to 4096"},
        {"draw 0 20 meter.ppm", "draw needs a width and a height from 1 to 4096"},
        {"draw 4097 20 meter.ppm", "draw needs a width and a height from 1 to 4096"},
        {"draw 2.5 20 meter.ppm", "draw needs a width and a height from 1 to 4096"},
        {"draw 10 10 a.ppm b.ppm", "usage: draw WIDTH HEIGHT FILE"},
        {"activate", "activate needs a width and a height from 1 to 4096"},
        {"activate 100 -20", "activate needs a width and a height from 1 to 4096"},
        {"activate 100 20 30", "usage: activate WIDTH HEIGHT"},
        {"paints", "the control has no window to count the paints of: activate it first"},
        {"paints 2", "usage: paints"},
        {"colors = 1", "usage: colors"},
        {"save", "usage: save FILE"},
        {"load a b", "usage: load FILE"},
        {"dirty now", "usage: dirty"},
        {"page", "usage: page open|text ID TEXT|read ID|apply|dirty|close"},
        {"page read 202", "no page is open (page open)"},
    };
    std::string script;
    for (const Case& c : cases) {
        script += std::string(c.line) + "\n";
    }
    const Run run = RunScript(script, "--no-levels");
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(run.lines[i], "error: line " + std::to_string(i + 1) + ": " + cases[i].message);
    }
}

}  // namespace
}  // namespace kora486
