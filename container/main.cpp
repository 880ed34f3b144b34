// kora486-container: hosts one recording control and runs a script of member commands against
// it, the way a script host would. See Usage below.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ControlHost.h"
#include "ControlLibrary.h"
#include "ScriptRunner.h"
#include "kora486/IKora486Ctrl.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/messaging/SignalWindow.h"

namespace {

// Printed only for --help or -h; its exit status section matches ExitLineFailed and
// ExitCannotStart below.
constexpr const char* Usage =
    R"(Usage: kora486-container [--no-levels] [--library PATH | --progid NAME | --clsid {...}]
                         [SCRIPT]

Hosts one KORA486Ctrl and runs the commands of SCRIPT, one per line (standard input when SCRIPT
is absent or -). A # starts a comment.

  Name                     read a property (or call a method that takes no argument)
  Name = value             write a property
  Name(arg, ...)           call a method, or read a property that takes an argument
  pump SECONDS             dispatch the control's notifications and paints for that long
  waitfor EVENT [SECONDS]  dispatch until EVENT fires (10 seconds at most unless given)
  save FILE                write the control's saved state into FILE
  load FILE                load the saved state from FILE; prints the result code
  dirty                    print IsDirty of the saved state
  page open                open the control's property page (in a frame with no screen)
  page text ID "TEXT"      type TEXT into the page's item ID
  page read ID             print the item's text
  page apply               apply the page; prints the result code and any message box
  page dirty               print IsPageDirty
  page close               close the page
  draw WIDTH HEIGHT FILE   draw the control (IViewObject::Draw, bounds 0, 0, WIDTH, HEIGHT)
                           onto a WIDTH x HEIGHT image and write it to FILE as a binary PPM
  activate WIDTH HEIGHT    activate the control in place in a window of that size (again:
                           give the window that size); from then on its paints are counted
  paints                   print how often the control's window painted, with and without
                           erase
  colors                   print the system colour table

Values: integers (12, -3, 0x8000000F), decimals (2.5, -1e-3), "strings" (escapes \" \\ \n \t
\r \xNN) and byte vectors, bytes(0x55 0x00 ...).

Output: a read or a call prints `Name = result` (nothing for a method without one, such as
Stop), then each out parameter as `name = value`; a method's errorCode is its result. Every
event prints as `event Name(arg, ...)` while notifications are dispatched. A write the control
refuses prints `error: ` and the control's own words; any other failed line prints
`error: line N: ` and what went wrong, and the script goes on.

Options:
  --no-levels     leave NewLevelValues events out of the output
  --library PATH  the control library; else $KORA486_LIBRARY, else libkora486.so of the build
                  tree beside this program, else libkora486.so on the loader's path
  --progid NAME   create the control through the class registry by its ProgID, such as
                  KORA486.KORA486Ctrl (see kora486-register), instead of loading a library
  --clsid {...}   the same by its class identifier
  --help          this text

Sound devices come from KORA486_AUDIO and, for KORA486_AUDIO=virtual, KORA486_VIRTUAL_INPUT,
KORA486_VIRTUAL_OUTPUT and KORA486_VIRTUAL_CLOCK.

SIGINT (Ctrl-C) and SIGTERM end the script at once: a recording or playback is stopped, the file
is finished and closed, and the program then ends by the signal.

Exit status: 0 when every line succeeded; 1 when any line failed (a bad line, an unknown name, a
refused write, a failed call, a waitfor whose event did not fire); 2 when the options are wrong
or the control could not be loaded or created.
)";

// Exit 1 means the script ran and some line failed. Exit 2 means nothing could run because of the
// options, the script file or the control.
constexpr int ExitLineFailed = 1;
constexpr int ExitCannotStart = 2;

// The parsed command line. script is "-" for standard input, and at most one of library, progId
// and clsid may be set, which main checks after parsing.
struct Options {
    bool showLevels = true;
    std::optional<std::string> library;
    std::optional<std::string> progId;
    std::optional<std::string> clsid;
    std::string script = "-";
};

// What the thread's error object says of the last failure, after a colon; nothing without one.
std::string ErrorDescription() {
    const std::optional<std::string> description = kora486::TakeErrorDescription();
    return description ? ": " + *description : std::string();
}

// The class to look up in the class registry: the ProgID's, or the one given; the error says
// what is wrong with the option.
std::variant<kora486::CLSID, std::string> RegisteredClass(const Options& options) {
    kora486::CLSID clsid{};
    if (options.progId) {
        const kora486::HResult hr = kora486::CLSIDFromProgID(options.progId->c_str(), &clsid);
        if (kora486::Failed(hr)) {
            return *options.progId + " is not a registered ProgID (" + kora486::HResultText(hr) +
                   ")";
        }
        return clsid;
    }
    // This is reached only when progId is absent, so main calls it only with progId or clsid set.
    // A text that ParseGuid rejects becomes the error.
    if (const auto parsed = kora486::ParseGuid(*options.clsid)) {
        return *parsed;
    }
    return *options.clsid + " is not a class identifier";
}

// The classes of the control's module as the class registry finds them: the control's by the
// option's class, any other by its own registration.
kora486::ControlHost::ClassObjects RegisteredClassObjects(kora486::CLSID control) {
    // The host asks for the control by CLSID_KORA486Ctrl, and that request is sent to the class
    // given on the command line. Every other class is looked up as it is.
    return [control](const kora486::CLSID& clsid, kora486::IClassFactory** factory) {
        const kora486::CLSID wanted = clsid == kora486::CLSID_KORA486Ctrl ? control : clsid;
        return kora486::CoGetClassObject(wanted, kora486::CLSCTX_INPROC_SERVER, nullptr,
                                         kora486::IID_IClassFactory,
                                         reinterpret_cast<void**>(factory));
    };
}

// Why the registered class could not be had.
std::string RegistryFailure(const kora486::CLSID& clsid, kora486::HResult hr) {
    // A class missing from the registry gets its own message; any other failure adds the thread's
    // error description when there is one.
    if (hr == kora486::REGDB_E_CLASSNOTREG) {
        return "class " + kora486::GuidToString(clsid) + " is not registered (" +
               kora486::HResultText(hr) + ")";
    }
    return "class " + kora486::GuidToString(clsid) + " could not be loaded (" +
           kora486::HResultText(hr) + ")" + ErrorDescription();
}

// Each option error prints to standard error with a pointer to --help and gives exit code 2.
int UsageError(const std::string& message) {
    std::cerr << "kora486-container: " << message << "\n"
              << "Try kora486-container --help.\n";
    return ExitCannotStart;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool scriptGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help ends parsing at once with exit 0, so options after it are not checked.
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (arg == "--no-levels") {
            options.showLevels = false;
        } else if (arg == "--library") {
            if (i + 1 == argc) {
                return UsageError("--library needs a path");
            }
            options.library = argv[++i];
        } else if (arg.starts_with("--library=")) {
            // substr(10) drops the 10 characters of "--library=", so --library=x.so gives x.so.
            options.library = std::string(arg.substr(10));
        } else if (arg == "--progid" || arg == "--clsid") {
            if (i + 1 == argc) {
                return UsageError(std::string(arg) + " needs a value");
            }
            (arg == "--progid" ? options.progId : options.clsid) = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Reached for any other word that begins with - and is longer than one character. A
            // lone - falls through as the script name, meaning standard input.
            return UsageError("unknown option " + std::string(arg));
        } else if (scriptGiven) {
            return UsageError("only one script may be given");
        } else {
            options.script = arg;
            scriptGiven = true;
        }
    }

    // Counting the set options also allows none of them; ChoosePath then receives an empty library
    // option.
    if ((options.library ? 1 : 0) + (options.progId ? 1 : 0) + (options.clsid ? 1 : 0) > 1) {
        return UsageError("--library, --progid and --clsid are three ways to one control");
    }

    std::ifstream file;
    if (options.script != "-") {
        // The script is opened before the control is loaded, so an unreadable file ends with exit
        // 2 and no control is created.
        file.open(options.script);
        if (!file) {
            std::cerr << "kora486-container: cannot read " << options.script << "\n";
            return ExitCannotStart;
        }
    }
    std::istream& script = options.script == "-" ? std::cin : file;

    std::unique_ptr<kora486::ControlLibrary> library;
    kora486::ControlHost::ClassObjects classObjects;
    if (options.progId || options.clsid) {
        const auto found = RegisteredClass(options);
        if (const auto* error = std::get_if<std::string>(&found)) {
            std::cerr << "kora486-container: " << *error << "\n";
            return ExitCannotStart;
        }
        const kora486::CLSID clsid = std::get<kora486::CLSID>(found);
        classObjects = RegisteredClassObjects(clsid);
        // Found before anything else, so that a class that is not there says so plainly.
        kora486::ComPtr<kora486::IClassFactory> factory;
        if (const kora486::HResult hr = classObjects(kora486::CLSID_KORA486Ctrl, factory.Put());
            kora486::Failed(hr)) {
            std::cerr << "kora486-container: " << RegistryFailure(clsid, hr) << "\n";
            return ExitCannotStart;
        }
    } else {
        auto loaded =
            kora486::ControlLibrary::Load(kora486::ControlLibrary::ChoosePath(options.library));
        if (auto* error = std::get_if<std::string>(&loaded)) {
            std::cerr << "kora486-container: " << *error << "\n";
            return ExitCannotStart;
        }
        library = std::move(std::get<std::unique_ptr<kora486::ControlLibrary>>(loaded));
        // The lambda holds library by reference, so the library must stay loaded while the host
        // can ask for class objects; the resets at the end keep that order.
        classObjects = [&library](const kora486::CLSID& clsid, kora486::IClassFactory** factory) {
            return library->GetClassObject(clsid, factory);
        };
    }

    // A signal's message wakes the runner's waits; the runner then sees it caught and ends.
    kora486::SignalWindow signals({SIGINT, SIGTERM}, [](int) {});
    // The runner is built before the host because the host's event handler calls runner.OnEvent.
    // The stop callback turns a caught signal into the runner's stop request.
    kora486::ScriptRunner runner(
        std::cout, {options.showLevels, [&signals] { return signals.Caught() != 0; }});
    // Create gets the class-object lookup chosen above and the event handler. A failure to create
    // gives exit 2, like the other start-up failures.
    auto created = kora486::ControlHost::Create(
        classObjects, [&runner](const kora486::FiredEvent& event) { runner.OnEvent(event); });
    if (auto* error = std::get_if<std::string>(&created)) {
        std::cerr << "kora486-container: " << *error << "\n";
        return ExitCannotStart;
    }
    auto& host = std::get<std::unique_ptr<kora486::ControlHost>>(created);
    // Run answers the count of failed lines; a failed line never ends the program early.
    const int failed = runner.Run(script, *host);
    // Caught answers the signal's number, or 0 when none was caught.
    if (const int signal = signals.Caught()) {
        // The runner has stopped the control; releasing it closes the file with its sizes.
        host.reset();
        // Output is flushed before the program ends by the signal, so the last printed lines are
        // not lost.
        std::cout.flush();
        kora486::SignalWindow::EndAsSignalled(signal);
    }
    // The control goes before its library.
    host.reset();
    library.reset();
    // With the library released, modules loaded through the class registry that are no longer in
    // use can be unloaded.
    kora486::CoFreeUnusedLibraries();
    // Any number of failed lines gives the same exit code 1.
    return failed == 0 ? 0 : ExitLineFailed;
}
