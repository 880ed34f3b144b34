#pragma once

// What the side-by-side benchmark programs share: timing, running the baseline tools, reporting
// against them, the sound they encode, and the folder they write in.

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kora486::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

/// Runs a shell command with its output thrown away; answers its status.
inline int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

inline bool HaveTool(const std::string& tool) {
    return Run("command -v " + tool) == 0;
}

/// Prints one result row: our time and how many times real time it ran, then the baseline tool's
/// time and the ratio of the two (above 1: ours is faster), or that the tool did not run
/// (baseline < 0). `aim` is the ratio the benchmark hopes for, where it names one.
inline void Report(const char* what, double ours, double baseline, const char* baselineName,
                   double seconds, std::optional<double> aim = std::nullopt) {
    std::printf("%-30s ours %8.3f s (%6.1fx real time)  ", what, ours, seconds / ours);
    if (baseline < 0) {
        std::printf("%s did not run\n", baselineName);
        return;
    }
    std::printf("%-6s %8.3f s  ratio %.2f", baselineName, baseline, baseline / ours);
    if (aim) {
        std::printf(" (aim >= %.1f)", *aim);
    }
    std::printf("\n");
}

/// Something like music for the encoders to work on: a chord whose notes change every half
/// second on each channel, over a little noise. The same every run.
inline std::vector<int16_t> MakeMusicSamples(size_t frames, uint32_t rate, uint16_t channels) {
    std::mt19937 random(486);
    std::uniform_real_distribution<double> noise(-300.0, 300.0);
    std::vector<int16_t> samples(frames * channels);
    std::vector<std::array<double, 3>> phase(channels);
    for (size_t i = 0; i < frames; ++i) {
        const size_t note = i / (rate / 2);
        for (uint16_t c = 0; c < channels; ++c) {
            double value = noise(random);
            for (int k = 0; k < 3; ++k) {
                const double hz = 110.0 * std::pow(2.0, double((note * (k + 3) + c * 7) % 36) / 12);
                phase[c][k] += 2.0 * std::numbers::pi * hz / rate;
                value += 4000.0 * std::sin(phase[c][k]);
            }
            samples[i * channels + c] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
        }
    }
    return samples;
}

/// The folder a benchmark writes its files in: the one given with --dir, or else a new temporary
/// one, removed again when the benchmark ends.
class WorkFolder {
public:
    /// `given` empty makes a temporary folder named after `prefix`; Ok() says whether it worked.
    WorkFolder(const std::string& given, const char* prefix) {
        namespace fs = std::filesystem;
        if (!given.empty()) {
            path_ = given;
            fs::create_directories(path_);
            return;
        }
        std::string pattern =
            (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return;
        }
        path_ = pattern;
        temporary_ = true;
    }
    ~WorkFolder() {
        if (temporary_) {
            std::filesystem::remove_all(path_);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    bool temporary_ = false;
};

}  // namespace kora486::bench
