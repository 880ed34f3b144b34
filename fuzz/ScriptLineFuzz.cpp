// The container's script line parser: any bytes give a command or a syntax error, never a crash,
// and every value a line holds prints in a form that reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScriptParser.h"
#include "ValueFormatter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kora486;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto parsed = ParseScriptLine(line);
    const auto* command = std::get_if<ScriptCommand>(&parsed);
    if (command == nullptr) {
        if (std::get<ScriptSyntaxError>(parsed).message.empty()) {
            std::abort();
        }
        return 0;
    }
    for (const ScriptValue& value : command->arguments) {
        const auto again = ParseScriptLine("Member = " + FormatValue(value));
        const auto* reread = std::get_if<ScriptCommand>(&again);
        if (reread == nullptr || reread->arguments.size() != 1 || reread->arguments[0] != value) {
            std::abort();
        }
    }
    return 0;
}
