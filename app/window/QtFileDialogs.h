#pragma once

#include <QWidget>

#include "app/files/FileDialogs.h"
#include "app/options/Mp3ChooserDialog.h"

namespace sonvale {

/// The file commands' dialogs as windows over the main window.
class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* owner) : owner_(owner) {}
    /// The MP3 Format Chooser the window made with its option dialogs.
    void UseMp3Chooser(Mp3ChooserDialog& chooser) { mp3Chooser_ = &chooser; }
    std::optional<OpenChoice> ChooseFileToOpen(bool readOnly) override;
    std::optional<std::string> ChooseSaveName(bool mp3) override;
    std::optional<int> ChooseMp3Row(int row) override;

private:
    QWidget* owner_;
    Mp3ChooserDialog* mp3Chooser_ = nullptr;
};

}  // namespace sonvale
