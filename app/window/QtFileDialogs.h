#pragma once

#include <QWidget>

#include "app/files/FileDialogs.h"

namespace sonvale {

/// The file commands' dialogs as windows over the main window.
class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* owner) : owner_(owner) {}
    std::optional<OpenChoice> ChooseFileToOpen(bool readOnly) override;
    std::optional<std::string> ChooseSaveName(bool mp3) override;
    std::optional<int> ChooseMp3Row(int row) override;

private:
    QWidget* owner_;
};

}  // namespace sonvale
