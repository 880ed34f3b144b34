#pragma once

#include <optional>
#include <string>

namespace sonvale {

/// A file the open dialog gave, with its open-as-read-only box.
struct OpenChoice {
    std::string Path;
    bool ReadOnly = false;
};

/// The dialogs the file commands ask through, so that tests can answer them.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    /// The open dialog, its read-only box preset; a name that does not exist may be given.
    virtual std::optional<OpenChoice> ChooseFileToOpen(bool readOnly) = 0;
    /// The save dialog, with the MP3 filter first when `mp3`, else the Wave filter; it asks
    /// before a file is overwritten.
    virtual std::optional<std::string> ChooseSaveName(bool mp3) = 0;
    /// The MP3 format chooser, starting at row `row` (from 1); the row chosen, none on Cancel.
    virtual std::optional<int> ChooseMp3Row(int row) = 0;
};

}  // namespace sonvale
