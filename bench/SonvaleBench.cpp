// Sonvale as its user meets it, against the floors a desktop recorder cannot go below:
//
// - start-up: from starting the program to its window mapped on the X display, median and worst
//   of 10 after a warm-up, against a Qt program that shows one label;
// - recording: the CPU time the program uses while it records with its window shown and the
//   meter moving, against `arecord` recording the same seconds from the same server, both at once;
// - idle: the CPU time the program uses with a file open and nothing running.
//
//   scripts/sound-server run xvfb-run -a build/default/bench/sonvale_bench [--seconds 60]
//
// CPU use is read from /proc over the middle of each run (start-up and ending left out), as a
// share of one core. The control comes from the build tree, registered in a registry of the
// benchmark's own; its devices are whatever the environment gives (the private server's).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kora486::bench::Clock;
using kora486::bench::Seconds;

// Tells when a new top-level window is mapped: the X server reports every map of the root's
// children. Menus and tips (override-redirect) do not count.
class MapWatcher {
public:
    MapWatcher() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~MapWatcher() { xcb_disconnect(connection_); }

    bool Ok() const { return ok_; }

    /// Forgets what happened before now.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

    /// Waits for the next top-level map; false after `seconds` without one.
    bool WaitForMap(double seconds) {
        const Clock::time_point start = Clock::now();
        while (Seconds(start) < seconds) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped =
                    (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped) {
                    return true;
                }
            }
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&wait, 1, 10);
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    bool ok_ = false;
};

pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

/// The CPU time a process has used so far, in seconds (user and system).
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t after = text.rfind(')');
    if (after == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(after + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            user = std::stoull(field);
        } else if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct StartupTimes {
    double median = -1, worst = -1;
};

StartupTimes TimeToWindow(MapWatcher& watcher, const std::vector<std::string>& command) {
    std::vector<double> times;
    for (int run = 0; run <= 10; ++run) {
        watcher.Drain();
        const Clock::time_point start = Clock::now();
        const pid_t pid = Spawn(command);
        if (pid < 0) {
            return {};
        }
        const bool mapped = watcher.WaitForMap(10.0);
        const double seconds = Seconds(start);
        End(pid);
        if (!mapped) {
            return {};
        }
        if (run > 0) {  // the first run warms the caches
            times.push_back(seconds);
        }
    }
    std::sort(times.begin(), times.end());
    return {(times[4] + times[5]) / 2, times.back()};
}

/// The share of one core `pid` uses over `seconds`, from `settle` seconds on.
double CoreShare(pid_t pid, double settle, double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double after = CpuSeconds(pid);
    return before < 0 || after < 0 ? -1 : (after - before) / seconds;
}

std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", share * 100);
    return share < 0 ? std::string("n/a") : std::string(text);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(10, std::atoi(argv[i + 1]));
        }
    }
    MapWatcher watcher;
    if (!watcher.Ok()) {
        std::fprintf(stderr, "sonvale_bench: no X display; run it through xvfb-run -a\n");
        return 2;
    }
    const kora486::bench::WorkFolder work("", "sonvale-bench");
    if (!work.Ok()) {
        return 2;
    }
    const fs::path& folder = work.Path();
    setenv("KORA486_REGISTRY", (folder / "registry").c_str(), 1);
    setenv("KORA486_LIBRARY", KORA486_CONTROL_LIBRARY, 1);
    setenv("TMPDIR", folder.c_str(), 1);
    setenv("SONVALE_MESSAGES", "stderr", 1);

    std::printf("start-up to window mapped, median and worst of 10 after a warm-up\n");
    const StartupTimes floor = TimeToWindow(watcher, {LABEL_WINDOW_PROGRAM});
    const StartupTimes ours = TimeToWindow(watcher, {SONVALE_PROGRAM});
    std::printf("  Qt window with a label  median %6.1f ms  worst %6.1f ms\n", floor.median * 1e3,
                floor.worst * 1e3);
    std::printf(
        "  Sonvale                 median %6.1f ms  worst %6.1f ms  (aim: median <= 100 "
        "ms)  ratio %.2f of the floor\n",
        ours.median * 1e3, ours.worst * 1e3, ours.median / floor.median);

    std::printf("CPU while recording %d s, share of one core over the middle %d s\n", seconds,
                seconds - 8);
    const std::string take = (folder / "take.wav").string();
    const std::string time = "0:" + std::to_string(seconds / 60 / 10) +
                             std::to_string(seconds / 60 % 10) + ":" +
                             std::to_string(seconds % 60 / 10) + std::to_string(seconds % 10);
    const pid_t recorder = Spawn({SONVALE_PROGRAM, "/r", take, time});
    const pid_t arecord = Spawn({"/usr/bin/arecord", "-q", "-f", "cd", "-d",
                                 std::to_string(seconds), (folder / "arecord.wav").string()});
    double arecordShare = -1;
    std::thread arecordWatch([&] { arecordShare = CoreShare(arecord, 4, seconds - 8); });
    const double recordingShare = CoreShare(recorder, 4, seconds - 8);
    arecordWatch.join();
    int status = 0;
    waitpid(recorder, &status, 0);
    waitpid(arecord, &status, 0);
    std::error_code ignored;
    std::printf("  arecord   %s  (file %lld bytes)\n", Percent(arecordShare).c_str(),
                static_cast<long long>(fs::file_size(folder / "arecord.wav", ignored)));
    std::printf("  Sonvale   %s  (aim <= 2 %%; file %lld bytes)\n", Percent(recordingShare).c_str(),
                static_cast<long long>(fs::file_size(take, ignored)));

    const pid_t idle = Spawn({SONVALE_PROGRAM, take});
    const double idleShare = CoreShare(idle, 3, std::max(10, seconds / 3));
    End(idle);
    std::printf("  Sonvale idle with a file open  %s  (aim <= 0.1 %%)\n",
                Percent(idleShare).c_str());
    return 0;
}
