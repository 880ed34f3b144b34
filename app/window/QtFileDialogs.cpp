/*
 * Shows the file commands' choices as modal dialogs over the owner widget and turns each into an
 * optional answer, with nullopt when the user cancels or accepts with nothing selected. Opening
 * and saving build a fresh non-native QFileDialog on every call. Choosing an MP3 row reuses the
 * chooser handed over with UseMp3Chooser, and answers nothing until one has been given.
 */
#include "app/window/QtFileDialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

namespace sonvale {

// Wide enough that the list shows its dates whole.
constexpr QSize WideEnough(760, 460);

std::optional<OpenChoice> QtFileDialogs::ChooseFileToOpen(bool readOnly) {
    // Qt's own dialog, so that it can carry the read-only box and take a new name.
    QFileDialog dialog(owner_, "Open");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("wav");
    dialog.setNameFilters({"Wave Files (*.wav)", "MP3 Files (*.mp3)", "All files (*)"});
    dialog.setSizeGripEnabled(true);
    // expandedTo keeps the larger of each dimension, so a 600×400 hint becomes 760×460, and a hint
    // that is already wider or taller keeps that size.
    dialog.resize(dialog.sizeHint().expandedTo(WideEnough));
    QCheckBox box("Open as &read-only", &dialog);
    box.setChecked(readOnly);
    // The box goes in a new row below the dialog's own widgets and spans all of its columns. If
    // the layout is not a grid, the box is left out of any layout.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addWidget(&box, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Only the first selected file is used, together with the box's state at the moment the dialog
    // was accepted.
    return OpenChoice{dialog.selectedFiles().first().toStdString(), box.isChecked()};
}

std::optional<std::string> QtFileDialogs::ChooseSaveName(bool mp3) {
    QFileDialog dialog(owner_, "Save As");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("wav");
    // The first filter is the one shown selected, so an MP3 save opens on MP3 files; the default
    // suffix stays wav either way.
    dialog.setNameFilters({mp3 ? "MP3 Files (*.mp3)" : "Wave Files (*.wav)", "All Files (*)"});
    dialog.setSizeGripEnabled(true);
    dialog.resize(dialog.sizeHint().expandedTo(WideEnough));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

std::optional<int> QtFileDialogs::ChooseMp3Row(int row) {
    if (mp3Chooser_ == nullptr) {
        return std::nullopt;
    }
    // At the window's corner, as the menu the command came from.
    const QPoint corner = owner_->frameGeometry().topLeft();
    mp3Chooser_->move(corner + QPoint(10, 10));
    mp3Chooser_->SelectRow(row);
    // Row 0 counts as no choice, the same as a cancel, so callers only ever get a row of 1 or
    // more.
    if (mp3Chooser_->exec() != QDialog::Accepted || mp3Chooser_->SelectedRow() == 0) {
        return std::nullopt;
    }
    return mp3Chooser_->SelectedRow();
}

}  // namespace sonvale
