/*
 * Runs a script against a ControlHost one line at a time. Run reads each line and RunLine parses
 * it, then sends it to a printer, to Pump or WaitFor, or to RunMember; every failure prints an
 * error line and counts toward Run's result. Events reach OnEvent only while Pump or WaitFor
 * dispatch the thread's messages, and WaitFor shares awaited_ and awaitedFired_ with OnEvent to
 * learn when its event fires. host_ is set only for the length of Run.
 */
#include "ScriptRunner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>

#include "PpmFile.h"
#include "ValueFormatter.h"
#include "platform/graphics/SystemColors.h"
#include "platform/messaging/ThreadWindows.h"

namespace kora486 {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Wait in whole milliseconds, rounded up, so that a deadline is never left a little early.
std::chrono::milliseconds Remaining(Clock::time_point deadline) {
    // With 1.2 ms left the wait is 2 ms. Once the deadline has passed the answer is 0, which Pump
    // and WaitFor take as the end of their loop.
    const auto left = deadline - Clock::now();
    return left <= Clock::duration::zero() ? std::chrono::milliseconds(0)
                                           : std::chrono::ceil<std::chrono::milliseconds>(left);
}

}  // namespace

ScriptRunner::ScriptRunner(std::ostream& out, Options options) : out_(out), options_(options) {}

void ScriptRunner::OnEvent(const FiredEvent& event) {
    // This is marked before the NewLevelValues filter below, so that a waitfor on an event that is
    // not printed still sees it fire.
    if (awaited_ && *awaited_ == event.id) {
        awaitedFired_ = true;
    }
    const std::string name =
        host_ != nullptr ? host_->EventName(event.id) : "#" + std::to_string(event.id);
    if (!options_.showLevels && name == "NewLevelValues") {
        return;
    }
    out_ << "event " << name << "(";
    for (size_t i = 0; i < event.arguments.size(); ++i) {
        out_ << (i == 0 ? "" : ", ") << FormatValue(event.arguments[i]);
    }
    out_ << ")\n";
}

int ScriptRunner::Run(std::istream& script, ControlHost& host) {
    host_ = &host;
    int failed = 0;
    int number = 0;
    std::string line;
    // The stop is polled before each line is read, so a signal ends the script between lines.
    // number counts blank and comment lines too, so an error names the line as it stands in the
    // file.
    while (!StopRequested() && std::getline(script, line)) {
        ++number;
        if (!RunLine(line, number)) {
            ++failed;
        }
        // Flushed after every line, so that a line's results and events are out before the next
        // line runs.
        out_.flush();
    }
    if (StopRequested()) {
        // Stopped as a user would stop it, so that the stop's event is reported.
        host_->Call("Stop", {});
        // Dispatching once more lets the event that Stop raises reach OnEvent while host_ is still
        // set.
        DispatchThreadMessages();
        out_.flush();
    }
    host_ = nullptr;
    return failed;
}

bool ScriptRunner::RunLine(const std::string& line, int number) {
    const auto parsed = ParseScriptLine(line);
    if (const auto* error = std::get_if<ScriptSyntaxError>(&parsed)) {
        PrintError(number, error->message);
        return false;
    }
    const auto& command = std::get<ScriptCommand>(parsed);
    switch (command.kind) {
        case CommandKind::Nothing:
            return true;
        case CommandKind::Pump:
            Pump(command.seconds);
            return true;
        case CommandKind::WaitFor: {
            const auto event = host_->EventId(command.name);
            if (!event) {
                PrintError(number, "no event named " + command.name);
                return false;
            }
            if (!WaitFor(*event, command.seconds)) {
                // The time prints through FormatValue, so a wait of 10 seconds reads as 10.0 s.
                PrintError(number, host_->EventName(*event) + " did not fire within " +
                                       FormatValue(command.seconds) + " s");
                return false;
            }
            return true;
        }
        case CommandKind::Draw:
            return Draw(command, number);
        case CommandKind::Activate:
            return Activate(command, number);
        case CommandKind::Paints:
            return PrintPaints(number);
        case CommandKind::Colors:
            PrintColors();
            return true;
        default:
            return RunMember(command, number);
    }
}

bool ScriptRunner::Draw(const ScriptCommand& command, int number) {
    auto drawn = host_->Draw(command.width, command.height);
    if (const auto* error = std::get_if<std::string>(&drawn)) {
        PrintError(number, *error);
        return false;
    }
    if (const auto error = WritePpm(command.file, std::get<PixelSurface>(drawn))) {
        PrintError(number, *error);
        return false;
    }
    return true;
}

bool ScriptRunner::Activate(const ScriptCommand& command, int number) {
    if (const auto error = host_->Activate(command.width, command.height)) {
        PrintError(number, *error);
        return false;
    }
    return true;
}

bool ScriptRunner::PrintPaints(int number) {
    // Paints are counted only once the control has a site; without one the line fails.
    const InPlaceSite* site = host_->Site();
    if (!site) {
        PrintError(number, "the control has no window to count the paints of: activate it first");
        return false;
    }
    out_ << "paints = " << site->ErasedPaints() << " with erase, " << site->PlainPaints()
         << " without\n";
    return true;
}

void ScriptRunner::PrintColors() {
    // Each system colour index is printed with SystemColorFlag set, in the 32-bit hex a script
    // writes for a colour. Then come its name, its value and its red, green and blue parts.
    for (int index = 0; index < SystemColorCount; ++index) {
        const COLORREF color = GetSysColor(index);
        char line[96];
        std::snprintf(line, sizeof line, "0x%08X %s = 0x%08X (rgb %u %u %u)\n",
                      SystemColorFlag | static_cast<uint32_t>(index), SysColorName(index), color,
                      GetRValue(color), GetGValue(color), GetBValue(color));
        out_ << line;
    }
}

bool ScriptRunner::RunMember(const ScriptCommand& command, int number) {
    MemberOutcome outcome;
    // Write takes arguments.front(), so a Write command must carry its one value; a Call passes
    // every argument in order.
    if (command.kind == CommandKind::Read) {
        outcome = host_->Read(command.name);
    } else if (command.kind == CommandKind::Write) {
        outcome = host_->Write(command.name, command.arguments.front());
    } else {
        outcome = host_->Call(command.name, command.arguments);
    }
    if (outcome.error) {
        // The control's own refusal is shown word for word, as a script host shows it.
        if (outcome.error->fromControl) {
            out_ << "error: " << outcome.error->message << "\n";
        } else {
            PrintError(number, outcome.error->message);
        }
        return false;
    }
    for (const auto& [name, value] : outcome.values) {
        out_ << name << " = " << FormatValue(value) << "\n";
    }
    return true;
}

void ScriptRunner::Pump(double seconds) {
    // Messages are dispatched before the first wait, so pump 0 still handles what is already
    // queued. Each wake dispatches again, then rechecks the deadline and the stop.
    const auto deadline = Clock::now() + Seconds(seconds);
    for (;;) {
        DispatchThreadMessages();
        const auto wait = Remaining(deadline);
        if (wait.count() == 0 || StopRequested()) {
            return;
        }
        WaitThreadMessages(wait);
    }
}

bool ScriptRunner::WaitFor(DISPID event, double seconds) {
    awaited_ = event;
    awaitedFired_ = false;
    const auto deadline = Clock::now() + Seconds(seconds);
    for (;;) {
        DispatchThreadMessages();
        const auto wait = Remaining(deadline);
        // The flag is read after a dispatch, so an event that fires in the last dispatch before
        // the deadline still counts. A stop ends the wait with false, and the line fails.
        if (awaitedFired_ || wait.count() == 0 || StopRequested()) {
            break;
        }
        WaitThreadMessages(wait);
    }
    awaited_.reset();
    return awaitedFired_;
}

void ScriptRunner::PrintError(int number, const std::string& message) {
    out_ << "error: line " << number << ": " << message << "\n";
}

}  // namespace kora486
