#pragma once

#include <QDialog>

namespace sonvale::help {
class HelpWindow;
}

namespace sonvale {

/// The About dialog: the program's icon, its name and version, and a link to its help pages.
/// Made once and shown modally (exec()); with a parent it opens centred on it.
class AboutDialog final : public QDialog {
    Q_OBJECT

public:
    /// The link and F1 open their pages in `help`, which must outlive the dialog's use.
    explicit AboutDialog(help::HelpWindow& help, QWidget* parent = nullptr);
};

}  // namespace sonvale
