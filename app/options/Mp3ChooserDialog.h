#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

namespace sonvale {

/// `TMP3Chooser`, "MP3 Format Chooser": the MPEG Layer-3 format of a new MP3 file, one of the
/// 76 rows of the MP3 format table. Its caller places it, selects a row, shows it and reads the
/// choice. OK needs a row chosen.
class Mp3ChooserDialog final : public QDialog {
    Q_OBJECT

public:
    explicit Mp3ChooserDialog(QWidget* parent);

    QComboBox* FormatSelector() const { return formatSelector_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    /// Selects a row (1 to 76); any other number leaves no row selected.
    void SelectRow(int32_t row);
    /// The selected row, from 1; 0 when none is.
    int32_t SelectedRow() const;

private:
    QComboBox* formatSelector_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace sonvale
