/*
 * Runs the script's host commands against a ControlHost: saving and loading the control's state
 * through IPersistStreamInit, driving its own property page, drawing it into a PPM file,
 * activating it in place and reporting paint counts and system colours. Run picks the command by
 * name and checks its word count; a returned message means the line failed, and an empty one means
 * the control's own failing answer was already printed. Page commands need `page open` first,
 * which keeps a PageFrame in page_ until `page close`.
 */
#include "HostCommands.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "PpmFile.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Guid.h"
#include "platform/com/OleControl.h"
#include "platform/com/Storage.h"
#include "platform/graphics/SystemColors.h"

namespace kora486 {

namespace {

// The words a command takes: exactly `count`, described as `usage` when they are not.
std::optional<std::string> Expect(const ScriptCommand& command, size_t count, const char* usage) {
    // The words exclude the command's name, so `save FILE` has exactly one.
    if (command.words.size() != count) {
        return std::string("usage: ") + usage;
    }
    return std::nullopt;
}

// A width or a height of `draw` or `activate`: a whole number from 1 to MaxDrawSize.
std::optional<int32_t> DrawSize(const std::string& word) {
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // strtol stops at the first non-digit, so the end check rejects "12px", and the empty check
    // rejects "", where strtol reads nothing.
    if (word.empty() || *end != '\0' || value < 1 || value > MaxDrawSize) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// The size a `draw` or `activate` line gives, or the message that says what it needs.
std::variant<std::pair<int32_t, int32_t>, std::string> SizeOf(const ScriptCommand& command) {
    // A missing or bad word gives one message either way, so `draw 0 10` and `draw 10` both name
    // the allowed range.
    const auto width = command.words.size() > 0 ? DrawSize(command.words[0]) : std::nullopt;
    const auto height = command.words.size() > 1 ? DrawSize(command.words[1]) : std::nullopt;
    if (!width || !height) {
        return command.name + " needs a width and a height from 1 to " +
               std::to_string(MaxDrawSize);
    }
    return std::pair(*width, *height);
}

}  // namespace

std::optional<std::string> HostCommands::Run(const ScriptCommand& command) {
    if (command.name == "save") {
        if (auto usage = Expect(command, 1, "save FILE")) {
            return usage;
        }
        return Save(command.words[0]);
    }
    if (command.name == "load") {
        if (auto usage = Expect(command, 1, "load FILE")) {
            return usage;
        }
        return Load(command.words[0]);
    }
    if (command.name == "dirty") {
        if (auto usage = Expect(command, 0, "dirty")) {
            return usage;
        }
        return Dirty();
    }
    if (command.name == "page") {
        return Page(command);
    }
    if (command.name == "draw") {
        return Draw(command);
    }
    if (command.name == "activate") {
        return Activate(command);
    }
    if (command.name == "paints") {
        if (auto usage = Expect(command, 0, "paints")) {
            return usage;
        }
        return Paints();
    }
    if (command.name == "colors") {
        if (auto usage = Expect(command, 0, "colors")) {
            return usage;
        }
        Colors();
        return std::nullopt;
    }
    return "no host command " + command.name;
}

std::optional<std::string> HostCommands::Page(const ScriptCommand& command) {
    // The subcommand and the ID in the second word are parsed once up front; id stays empty when
    // that word is missing or not a whole number, and unlike DrawSize any sign is taken.
    const std::string what = command.words.empty() ? "" : command.words[0];
    const auto id = [&command]() -> std::optional<int32_t> {
        if (command.words.size() < 2) {
            return std::nullopt;
        }
        char* end = nullptr;
        const long value = std::strtol(command.words[1].c_str(), &end, 10);
        return *end == '\0' && !command.words[1].empty()
                   ? std::optional(static_cast<int32_t>(value))
                   : std::nullopt;
    }();
    if (what == "open") {
        if (auto usage = Expect(command, 1, "page open")) {
            return usage;
        }
        return OpenPage();
    }
    // Unknown subcommands are caught before the open-page check, so a mistyped one gets the usage
    // line rather than "no page is open".
    if (what != "text" && what != "read" && what != "apply" && what != "dirty" && what != "close") {
        return std::string("usage: page open|text ID TEXT|read ID|apply|dirty|close");
    }
    if (!page_) {
        return std::string("no page is open (page open)");
    }
    if (what == "text") {
        if (command.words.size() != 3 || !id) {
            return std::string("usage: page text ID TEXT");
        }
        if (!page_->Type(*id, command.words[2])) {
            return "the page has no item " + command.words[1];
        }
        return std::nullopt;
    }
    if (what == "read") {
        if (command.words.size() != 2 || !id) {
            return std::string("usage: page read ID");
        }
        const std::optional<std::string> text = page_->Read(*id);
        if (!text) {
            return "the page has no item " + command.words[1];
        }
        out_ << "page " << *id << " = \"" << *text << "\"\n";
        return std::nullopt;
    }
    if (what == "apply") {
        const HResult hr = page_->Page().Apply();
        out_ << "apply = " << HResultText(hr) << "\n";
        // The result is printed already, so a failure returns an empty message that fails the line
        // without a second text.
        return Failed(hr) ? std::optional<std::string>("") : std::nullopt;
    }
    if (what == "dirty") {
        out_ << "page dirty = " << HResultText(page_->Page().IsPageDirty()) << "\n";
        return std::nullopt;
    }
    // Every other subcommand returned above, so only close reaches here and releases the frame
    // with its page.
    page_.reset();  // close
    return std::nullopt;
}

std::optional<std::string> HostCommands::OpenPage() {
    if (page_) {
        return std::string("a page is open already");
    }
    // The control names its pages; the first that is not the system's colour page is its own.
    ComPtr<ISpecifyPropertyPages> specify;
    HResult hr = host_.QueryControl(IID_ISpecifyPropertyPages, specify.PutVoid());
    CLSID pages[8] = {};
    uint32_t count = 0;
    if (Succeeded(hr)) {
        hr = specify->GetPages(pages, 8, &count);
    }
    if (Failed(hr)) {
        return "the control names no property pages (" + HResultText(hr) + ")";
    }
    const CLSID* own = nullptr;
    // The loop is also bounded by the array, so a count above eight reads nothing past it.
    for (uint32_t i = 0; i < count && i < 8; ++i) {
        if (pages[i] != CLSID_StockColorPage) {
            own = &pages[i];
            break;
        }
    }
    if (own == nullptr) {
        return std::string("the control has no property page of its own");
    }
    ComPtr<IClassFactory> factory;
    ComPtr<IPropertyPage> page;
    // The page class is made through the library's class objects, not through the control
    // instance.
    hr = host_.GetClassObject(*own, factory.Put());
    if (Succeeded(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IPropertyPage, page.PutVoid());
    }
    if (Failed(hr)) {
        return "the page " + GuidToString(*own) + " could not be made (" + HResultText(hr) + ")";
    }
    ComPtr<IUnknown> control;
    host_.QueryControl(IID_IUnknown, control.PutVoid());
    auto frame = std::make_unique<PageFrame>(out_, std::move(page));
    // The frame is kept only when Open succeeds; otherwise it goes out of scope here with the page
    // it holds.
    hr = frame->Open(control.Get());
    if (Failed(hr)) {
        return "the page could not be opened (" + HResultText(hr) + ")";
    }
    page_ = std::move(frame);
    return std::nullopt;
}

std::optional<std::string> HostCommands::Save(const std::string& path) {
    ComPtr<IPersistStreamInit> persist;
    HResult hr = host_.QueryControl(IID_IPersistStreamInit, persist.PutVoid());
    if (Failed(hr)) {
        return "the control keeps no saved state (" + HResultText(hr) + ")";
    }
    ComPtr<IStream> stream;
    // STGM_CREATE asks for any existing file to be replaced.
    hr = CreateFileStream(path, STGM_CREATE | STGM_WRITE, stream.Put());
    if (Failed(hr)) {
        return "cannot write " + path + " (" + HResultText(hr) + ")";
    }
    // Passing true clears the control's dirty flag on success, so `dirty` afterwards reports
    // clean; the stream is committed only after a successful save.
    hr = persist->Save(stream.Get(), true);
    if (Succeeded(hr)) {
        hr = stream->Commit(0);
    }
    if (Failed(hr)) {
        return "save failed with " + HResultText(hr);
    }
    return std::nullopt;
}

std::optional<std::string> HostCommands::Load(const std::string& path) {
    ComPtr<IPersistStreamInit> persist;
    HResult hr = host_.QueryControl(IID_IPersistStreamInit, persist.PutVoid());
    if (Failed(hr)) {
        return "the control keeps no saved state (" + HResultText(hr) + ")";
    }
    ComPtr<IStream> stream;
    hr = CreateFileStream(path, STGM_READ, stream.Put());
    if (Failed(hr)) {
        return "cannot read " + path + " (" + HResultText(hr) + ")";
    }
    // The control's answer is the line's result; a refused value has still loaded in part.
    hr = persist->Load(stream.Get());
    out_ << "load = " << HResultText(hr) << "\n";
    return Failed(hr) ? std::optional<std::string>("") : std::nullopt;
}

std::optional<std::string> HostCommands::Dirty() {
    ComPtr<IPersistStreamInit> persist;
    const HResult hr = host_.QueryControl(IID_IPersistStreamInit, persist.PutVoid());
    if (Failed(hr)) {
        return "the control keeps no saved state (" + HResultText(hr) + ")";
    }
    // IsDirty's answer is printed as it comes: S_OK for changed state, S_FALSE for unchanged.
    out_ << "dirty = " << HResultText(persist->IsDirty()) << "\n";
    return std::nullopt;
}

std::optional<std::string> HostCommands::Draw(const ScriptCommand& command) {
    const auto size = SizeOf(command);
    if (const auto* error = std::get_if<std::string>(&size)) {
        return *error;
    }
    // The size is checked first, so a bad size is reported even when the file name is missing too;
    // with a good size, fewer than three words means only the file is missing.
    if (command.words.size() != 3) {
        return std::string(command.words.size() < 3 ? "draw needs a file name"
                                                    : "usage: draw WIDTH HEIGHT FILE");
    }
    const auto [width, height] = std::get<std::pair<int32_t, int32_t>>(size);
    auto drawn = host_.Draw(width, height);
    if (auto* error = std::get_if<std::string>(&drawn)) {
        return std::move(*error);
    }
    return WritePpm(command.words[2], std::get<PixelSurface>(drawn));
}

std::optional<std::string> HostCommands::Activate(const ScriptCommand& command) {
    const auto size = SizeOf(command);
    if (const auto* error = std::get_if<std::string>(&size)) {
        return *error;
    }
    // As in Draw, a bad size is reported before a wrong word count.
    if (auto usage = Expect(command, 2, "activate WIDTH HEIGHT")) {
        return usage;
    }
    const auto [width, height] = std::get<std::pair<int32_t, int32_t>>(size);
    return host_.Activate(width, height);
}

std::optional<std::string> HostCommands::Paints() {
    const InPlaceSite* site = host_.Site();
    if (!site) {
        return std::string("the control has no window to count the paints of: activate it first");
    }
    out_ << "paints = " << site->ErasedPaints() << " with erase, " << site->PlainPaints()
         << " without\n";
    return std::nullopt;
}

void HostCommands::Colors() {
    // Each index from 0 to SystemColorCount − 1 is printed with SystemColorFlag set on it, its
    // name, its raw value and its red, green and blue parts.
    for (int index = 0; index < SystemColorCount; ++index) {
        const COLORREF color = GetSysColor(index);
        // snprintf cuts a longer line at 95 characters rather than writing past the buffer.
        char line[96];
        std::snprintf(line, sizeof line, "0x%08X %s = 0x%08X (rgb %u %u %u)\n",
                      SystemColorFlag | static_cast<uint32_t>(index), SysColorName(index), color,
                      GetRValue(color), GetGValue(color), GetBValue(color));
        out_ << line;
    }
}

}  // namespace kora486
