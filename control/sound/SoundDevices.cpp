/*
 * Chooses the process's sound-device service once from four environment variables and keeps it
 * with any error message. ChooseSoundDevices checks the backend name first, then parses the
 * virtual-device settings whatever the backend. It then answers PortAudio, the virtual devices,
 * or, on any bad value, a service that lists no devices and refuses every request. System builds
 * that choice on its first call, and both public accessors read it.
 */
#include "sound/SoundDevices.h"

#include <cstdlib>
#include <string_view>

#include "sound/portaudio/PortAudioDevices.h"
#include "sound/virtual/VirtualDevices.h"

namespace kora486 {

namespace {

// What a process with a bad environment gets: nothing to open, and a refusal that says "your
// parameters are wrong" rather than "no sound card".
class RefusingDevices final : public SoundDeviceService {
public:
    unsigned InputDeviceCount() const override { return 0; }
    unsigned OutputDeviceCount() const override { return 0; }
    // With no devices there is no valid id, so name lookups say so; queries and opens blame the
    // parameters instead.
    MmResult InputDeviceName(int, std::string&) const override { return MmBadDeviceId; }
    MmResult OutputDeviceName(int, std::string&) const override { return MmBadDeviceId; }
    MmResult QueryInputFormat(int, const WaveFormatEx&) const override {
        return MmInvalidParameter;
    }
    MmResult QueryOutputFormat(int, const WaveFormatEx&) const override {
        return MmInvalidParameter;
    }
    MmResult OpenInput(int, const WaveFormatEx&, MessageQueue&,
                       std::unique_ptr<WaveInDevice>&) override {
        return MmInvalidParameter;
    }
    MmResult OpenOutput(int, const WaveFormatEx&, MessageQueue&,
                        std::unique_ptr<WaveOutDevice>&) override {
        return MmInvalidParameter;
    }
};

struct SystemChoice {
    std::unique_ptr<SoundDeviceService> service;
    // Set only when service is the refusing one; nullopt otherwise.
    std::optional<std::string> error;
};

const SystemChoice& System() {
    // A function-local static is built once even if threads race, so later changes to the
    // environment are never seen.
    static const SystemChoice choice = [] {
        SystemChoice c;
        c.service = ChooseSoundDevices(
            std::getenv(AudioBackendVariable), std::getenv(VirtualInputVariable),
            std::getenv(VirtualOutputVariable), std::getenv(VirtualClockVariable),
            [] { return std::make_unique<PortAudioDevices>(); }, &c.error);
        return c;
    }();
    return choice;
}

}  // namespace

std::unique_ptr<SoundDeviceService> ChooseSoundDevices(const char* audio, const char* input,
                                                       const char* output, const char* clock,
                                                       const PortAudioFactory& makePortAudio,
                                                       std::optional<std::string>* error) {
    // Null reads as empty, so a variable set to an empty string acts as unset.
    const std::string_view backend = audio != nullptr ? audio : "";
    if (backend != "" && backend != "virtual" && backend != "portaudio") {
        *error = std::string(AudioBackendVariable) + "=" + QuoteEnvironmentValue(backend) +
                 ": expected virtual or portaudio";
        return std::make_unique<RefusingDevices>();
    }
    std::string why;
    // On failure, why holds the message naming the bad value.
    auto config = VirtualDeviceConfig::FromStrings(input, output, clock, &why);
    if (!config) {
        *error = why;
        return std::make_unique<RefusingDevices>();
    }
    *error = std::nullopt;
    // The virtual variables are checked whichever backend runs, so a mistyped value is caught on
    // a machine with a sound card too.
    if (backend == "portaudio") {
        return makePortAudio();
    }
    if (backend.empty()) {
        auto portAudio = makePortAudio();
        // For example, 0 inputs plus 2 outputs keeps PortAudio; 0 plus 0 drops it at the block's
        // end and falls through to the virtual devices.
        if (portAudio->InputDeviceCount() + portAudio->OutputDeviceCount() > 0) {
            return portAudio;
        }
    }
    return std::make_unique<VirtualDevices>(std::move(*config));
}

SoundDeviceService& SystemSoundDevices() {
    return *System().service;
}

std::optional<std::string> SystemSoundDevicesError() {
    return System().error;
}

}  // namespace kora486
