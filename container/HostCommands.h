#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ControlHost.h"
#include "PageFrame.h"
#include "ScriptParser.h"

namespace kora486 {

/// The largest width or height `draw` and `activate` take.
inline constexpr int32_t MaxDrawSize = 4096;

/// The host's own commands on its control, beside calls of its members: the saved state kept in
/// a file (`save FILE`, `load FILE`, `dirty`), the control's property page in a frame of the
/// host's (`page open`, `page text ID TEXT`, `page read ID`, `page apply`, `page dirty`,
/// `page close`), its drawing (`draw WIDTH HEIGHT FILE`), its window (`activate WIDTH HEIGHT`,
/// `paints`) and the system colours (`colors`). It lives as long as the script runs; the page
/// goes before the control.
class HostCommands {
public:
    HostCommands(std::ostream& out, ControlHost& host) : out_(out), host_(host) {}

    /// Carries out a Host command, printing what it reads; the error says what went wrong (empty
    /// when what was printed says it already).
    std::optional<std::string> Run(const ScriptCommand& command);

private:
    std::optional<std::string> Save(const std::string& path);
    std::optional<std::string> Load(const std::string& path);
    std::optional<std::string> Dirty();
    std::optional<std::string> Page(const ScriptCommand& command);
    std::optional<std::string> OpenPage();
    std::optional<std::string> Draw(const ScriptCommand& command);
    std::optional<std::string> Activate(const ScriptCommand& command);
    std::optional<std::string> Paints();
    void Colors();

    std::ostream& out_;
    ControlHost& host_;
    std::unique_ptr<PageFrame> page_;
};

}  // namespace kora486
