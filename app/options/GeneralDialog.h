#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "app/options/OptionsContext.h"

namespace sonvale {

/// `TGeneral`, "General Options": whether the window shows at start, what a click on the tray
/// icon does, and the button that makes the program the default for WAV files.
class GeneralDialog final : public QDialog {
    Q_OBJECT

public:
    GeneralDialog(OptionsContext& context, QWidget* parent);

    /// Fills the dialog from the settings.
    void Load();
    /// Load, centred on the main window, shown modally; the dialog's result.
    int Run();

    QCheckBox* ShowAtStartup() const { return showAtStartup_; }
    QComboBox* IconAction() const { return iconAction_; }
    QPushButton* WavButton() const { return wavButton_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void OKButtonClick();
    void WavButtonClick();

private:
    OptionsContext& context_;
    QCheckBox* showAtStartup_;
    QComboBox* iconAction_;
    QPushButton* wavButton_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace sonvale
