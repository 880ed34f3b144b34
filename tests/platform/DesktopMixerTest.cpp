/*
 * Tests how the desktop mixer is chosen and started. MixerCommands turns the configured command
 * line, or its absence, into the argument lists to try, and StartDesktopMixer reports whether the
 * configured program could be started.
 */
#include "platform/shell/DesktopMixer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/TempFolder.h"

namespace kora486 {
namespace {

using Commands = std::vector<std::vector<std::string>>;

TEST(DesktopMixerTest, CommandsTriedForEachView) {
    // With no setting or an empty one, two pavucontrol programs are tried, and the recording view
    // adds --tab=4 to each.
    EXPECT_EQ(MixerCommands(nullptr, false), (Commands{{"pavucontrol"}, {"pavucontrol-qt"}}));
    EXPECT_EQ(MixerCommands("", true),
              (Commands{{"pavucontrol", "--tab=4"}, {"pavucontrol-qt", "--tab=4"}}));
    // A configured line is split on whitespace, so runs of spaces give no empty arguments, and the
    // recording view adds --record.
    EXPECT_EQ(MixerCommands("my-mixer  -x", false), (Commands{{"my-mixer", "-x"}}));
    EXPECT_EQ(MixerCommands("my-mixer", true), (Commands{{"my-mixer", "--record"}}));
}

// A configured mixer that leaves its arguments in a file, and one that does not exist.
TEST(DesktopMixerTest, StartsTheConfiguredMixerDetachedOrSaysItCouldNot) {
    const testing::TempFolder folder("kora486-mixer");
    const std::filesystem::path& dir = folder.Dir();
    const auto script = dir / "mixer";
    // The script writes to a temporary file and then moves it, so the polling loop never reads a
    // half-written line.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > \"" << (dir / "args").string() << ".tmp\"\n"
                          << "mv \"" << (dir / "args").string() << ".tmp\" \""
                          << (dir / "args").string() << "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    setenv(MixerVariable, script.c_str(), 1);
    ASSERT_TRUE(StartDesktopMixer(true));
    // The mixer is left running on its own, so the test waits up to five seconds for its file.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(dir / "args") && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string args;
    std::getline(std::ifstream(dir / "args"), args);
    EXPECT_EQ(args, "--record");

    setenv(MixerVariable, (dir / "no-such-mixer").c_str(), 1);
    EXPECT_FALSE(StartDesktopMixer(false));
    // Removes the setting so later tests see no configured mixer.
    unsetenv(MixerVariable);
}

}  // namespace
}  // namespace kora486
