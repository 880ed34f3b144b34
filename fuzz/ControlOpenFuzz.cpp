// Any file through the control the way a host opens one: as a WAV file, then as a bare MPEG
// stream. Whatever opens plays from its start to its end through the virtual output with the fast
// clock, and the control closes it again. No crash, and every playback ends.
//
//   control_open_fuzz -dict=fuzz/control_open.dict -max_len=16384 CORPUS
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "kora486/ControlCodes.h"
#include "sound/virtual/VirtualDevices.h"
#include "sound/virtual/VirtualSinks.h"
#include "sound/virtual/VirtualSources.h"
#include "surface/Kora486Ctrl.h"

namespace {

using namespace kora486;

// Sound that the fast clock plays in a few milliseconds must not take seconds.
constexpr auto PlayTimeLimit = std::chrono::seconds(10);

VirtualDeviceConfig FastDevices() {
    VirtualDeviceConfig config;
    config.clock = VirtualClock::Fast;
    config.makeSource = [] { return MakeSilenceSource(); };
    config.makeSink = [] { return MakeDiscardSink(); };
    return config;
}

// One control for the whole run: making one starts an engine thread. It is never destroyed: the
// control must go before its thread's windows, which a static object would outlive at exit.
struct Harness {
    Harness() : devices(FastDevices()), ctrl(devices) {
        char pattern[] = "/tmp/kora486-control-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        path = pattern;
    }

    bool Write(const uint8_t* data, size_t size) const {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            return false;
        }
        const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
        return std::fclose(out) == 0 && written;
    }

    // Opens the file as the DataOnly kind given; whatever opens is played to its end.
    void OpenAndPlay(int16_t dataOnly) {
        if (ctrl.PutDataOnly(dataOnly) != S_OK) {
            std::abort();
        }
        if (ctrl.OpenExistingOrNewFile(path) != ErrNone) {
            ctrl.LastError();
            ExpectUsableFormat();
            return;
        }
        if (ctrl.NumSamples() < 0 || ctrl.CurrentSamplePosition() != ctrl.NumSamples()) {
            std::abort();
        }
        ctrl.TotalTime();
        ctrl.PutCurrentSamplePosition(0);
        if (ctrl.StartPlayback() == ErrNone) {
            const auto end = std::chrono::steady_clock::now() + PlayTimeLimit;
            while (ctrl.Status() == StatusPlaying) {
                if (std::chrono::steady_clock::now() > end) {
                    std::fprintf(stderr, "the playback never ended\n");
                    std::abort();
                }
                ctrl.DispatchNotifications();
                std::this_thread::yield();
            }
        }
        ctrl.DispatchNotifications();
        ctrl.LastError();
        if (ctrl.Reset() != ErrNone || ctrl.Status() != StatusReady) {
            std::abort();
        }
        ExpectUsableFormat();
    }

    // A file's format becomes the format properties: they must stay within what the properties
    // hold. A file of channels no device takes leaves the next Reset failing its device probe,
    // as it should, so the harness sets them back before the next input.
    void ExpectUsableFormat() {
        if (ctrl.NumChannels() < 1 || ctrl.SampleRate() < 1) {
            std::fprintf(stderr, "the file left format properties out of their range\n");
            std::abort();
        }
        ctrl.Reset();
        if (ctrl.PutBitsPerSample(16) != S_OK || ctrl.PutNumChannels(2) != S_OK ||
            ctrl.PutSampleRate(44100) != S_OK || ctrl.Reset() != ErrNone) {
            std::abort();
        }
    }

    VirtualDevices devices;
    Kora486Ctrl ctrl;
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* const harness = new Harness;
    if (!harness->Write(data, size)) {
        std::abort();
    }
    harness->OpenAndPlay(0);
    // A WAV open may have rewritten the header's sizes: the MPEG open reads the bytes as given.
    if (!harness->Write(data, size)) {
        std::abort();
    }
    harness->OpenAndPlay(2);
    unlink(harness->path.c_str());
    return 0;
}
