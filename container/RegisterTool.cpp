// kora486-register: registers the control library in the class root of the registry, or takes
// its registration away, as an installer would. See Usage below.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ControlLibrary.h"
#include "kora486/IKora486Ctrl.h"
#include "platform/com/Guid.h"
#include "platform/registry/Registry.h"

namespace {

// Printed for --help; the statuses it lists are 0, ExitFailed and ExitCannotStart below.
constexpr const char* Usage = R"(Usage: kora486-register [--unregister] [LIBRARY]
       kora486-register --version [LIBRARY]

Registers the control library LIBRARY (else $KORA486_LIBRARY, else libkora486.so of the build
tree beside this program): its classes KORA486.KORA486Ctrl and KORA486.KORA486CtrlProp and its
type library, with the library's full path as their server, so that hosts create the control by
its ProgID. The registry is the folder $KORA486_REGISTRY, else $XDG_CONFIG_HOME/kora486/registry,
else ~/.config/kora486/registry.

  --unregister  take the registration away again
  --version     print the library's version information
  --help        this text

Exit status: 0 on success; 1 when the library's entry point failed; 2 when the options are
wrong or the library could not be loaded.
)";

constexpr int ExitFailed = 1;
constexpr int ExitCannotStart = 2;

// A failure as a person reads it: the registry's own codes by name.
std::string Describe(kora486::HResult hr) {
    // Only these two codes get a note after their text; any other failure is shown by HResultText
    // alone.
    switch (static_cast<uint32_t>(hr)) {
        case 0x80070005u:
            return kora486::HResultText(hr) +
                   " (access denied: the registry folder or hive is read-only)";
        case 0x800703F1u:
            return kora486::HResultText(hr) +
                   " (the hive file does not parse; it is left as it is)";
        default:
            return kora486::HResultText(hr);
    }
}

int Version(const kora486::ControlLibrary& library, const std::string& path) {
    using GetVersion = const Kora486ModuleVersion* (*)();
    // The export is looked up by name; a library without it ends with ExitFailed rather than
    // ExitCannotStart.
    const auto get = reinterpret_cast<GetVersion>(library.Symbol("Kora486GetModuleVersion"));
    if (get == nullptr) {
        std::cerr << "kora486-register: " << path << " has no version information\n";
        return ExitFailed;
    }
    // The record supplies two four-part version numbers and stringCount name and value pairs.
    const Kora486ModuleVersion& version = *get();
    std::printf("%s\nFile version %u.%u.%u.%u, product version %u.%u.%u.%u\n", path.c_str(),
                version.fileVersion[0], version.fileVersion[1], version.fileVersion[2],
                version.fileVersion[3], version.productVersion[0], version.productVersion[1],
                version.productVersion[2], version.productVersion[3]);
    for (uint32_t i = 0; i < version.stringCount; ++i) {
        // Names are padded to 17 columns so that the values line up.
        std::printf("%-17s %s\n", version.strings[i].name, version.strings[i].value);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool version = false;
    std::optional<std::string> path;
    // Options and the one path may come in any order; --help answers at once when it is reached,
    // whatever follows it.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (arg == "--unregister") {
            unregister = true;
        } else if (arg == "--version") {
            version = true;
        } else if ((arg.size() > 1 && arg[0] == '-') || path) {
            std::cerr << "kora486-register: unexpected " << arg << "\n"
                      << "Try kora486-register --help.\n";
            return ExitCannotStart;
        } else {
            path = arg;
        }
    }
    // ChoosePath falls back to the library named in the usage text when no path was given.
    const std::string chosen = kora486::ControlLibrary::ChoosePath(path);
    auto loaded = kora486::ControlLibrary::Load(chosen);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        std::cerr << "kora486-register: " << *error << "\n";
        return ExitCannotStart;
    }
    const auto& library = *std::get<std::unique_ptr<kora486::ControlLibrary>>(loaded);
    // --version takes precedence over --unregister and calls no registration entry point.
    if (version) {
        return Version(library, chosen);
    }

    // --unregister only chooses which of the two exports is called; both take no arguments and
    // answer an HResult.
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using EntryPoint = kora486::HResult (*)();
    const auto call = reinterpret_cast<EntryPoint>(library.Symbol(entry));
    // A missing entry point counts as a library that cannot be used, status 2, like a load
    // failure.
    if (call == nullptr) {
        std::cerr << "kora486-register: " << chosen << " has no " << entry << "\n";
        return ExitCannotStart;
    }
    // The folder is read before the entry point runs and is used only in the success messages.
    const std::string folder = kora486::RegistryFolder();
    const kora486::HResult hr = call();
    if (kora486::Failed(hr)) {
        std::cerr << "kora486-register: " << entry << " of " << chosen << " failed with "
                  << Describe(hr) << "\n";
        // After a failure, any fault the registry recorded for the class root is printed on a
        // second line; an empty text means there is none.
        if (const std::string fault = kora486::RegistryFault(kora486::HKEY_CLASSES_ROOT);
            !fault.empty()) {
            std::cerr << "kora486-register: " << fault << "\n";
        }
        return ExitFailed;
    }
    if (unregister) {
        std::printf("Unregistered %s from %s\n", chosen.c_str(), folder.c_str());
    } else {
        std::printf("Registered %s in %s:\n", chosen.c_str(), folder.c_str());
        // The three names and GUIDs printed are fixed in this program, not read back from the
        // registry.
        const std::pair<const char*, kora486::Guid> registered[] = {
            {"KORA486.KORA486Ctrl", kora486::CLSID_KORA486Ctrl},
            {"KORA486.KORA486CtrlProp", kora486::CLSID_KORA486CtrlProp},
            {"type library KORA486Lib", kora486::LIBID_KORA486Lib},
        };
        for (const auto& [name, guid] : registered) {
            std::printf("  %-24s %s\n", name, kora486::GuidToString(guid).c_str());
        }
    }
    // Printed on success as well, so that the exact success code shows.
    std::printf("%s answered %s\n", entry, kora486::HResultText(hr).c_str());
    return 0;
}
