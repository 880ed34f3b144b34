#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "ControlHost.h"
#include "EventSink.h"
#include "ScriptParser.h"

namespace kora486 {

/// Runs a script against a hosted control, one line at a time, and prints what each line gave,
/// the events as they fire and an `error:` line for each line that failed. Events reach it only
/// while it dispatches the thread's messages (pump, waitfor), never during a member call.
class ScriptRunner {
public:
    struct Options {
        /// Print NewLevelValues events (waitfor still sees them).
        bool showLevels = true;
        /// Asked before every line and whenever a pump or waitfor wakes: true ends the script at
        /// once (a signal asked the program to end).
        std::function<bool()> stopRequested;
    };

    ScriptRunner(std::ostream& out, Options options);

    /// The handler to give the control's event sink.
    void OnEvent(const FiredEvent& event);

    /// Runs every line of `script` to its end, going on after a failed line; answers how many
    /// lines failed. A stop requested ends the script at once and stops a recording or playback
    /// that runs, reporting its event.
    int Run(std::istream& script, ControlHost& host);

private:
    bool RunLine(const std::string& line, int number);
    bool RunMember(const ScriptCommand& command, int number);
    void Pump(double seconds);
    bool WaitFor(DISPID event, double seconds);
    bool Draw(const ScriptCommand& command, int number);
    bool Activate(const ScriptCommand& command, int number);
    bool PrintPaints(int number);
    void PrintColors();
    void PrintError(int number, const std::string& message);
    bool StopRequested() const { return options_.stopRequested && options_.stopRequested(); }

    std::ostream& out_;
    Options options_;
    ControlHost* host_ = nullptr;
    /// The event a waitfor waits for, and whether it has fired.
    std::optional<DISPID> awaited_;
    bool awaitedFired_ = false;
};

}  // namespace kora486
