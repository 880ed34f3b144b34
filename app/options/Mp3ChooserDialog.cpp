/*
 * Shows the MP3 format table as a drop-down list in table order, so list position p is row p + 1.
 * SelectRow and SelectedRow translate between rows and positions. OK follows the selection: the
 * index-change handler and SelectRow both enable it only while a row is chosen.
 */
#include "app/options/Mp3ChooserDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/options/DialogFace.h"
#include "app/options/Mp3Formats.h"

namespace sonvale {

using namespace dialogs;

Mp3ChooserDialog::Mp3ChooserDialog(QWidget* parent) : QDialog(parent) {
    QStringList rows;
    for (const Mp3Format& format : Mp3FormatTable()) {
        rows << QString::fromStdString(Mp3FormatText(format));
    }
    formatSelector_ = DropDownList("FormatSelector", rows,
                                   "Use this box to select an MP3 file format for the new file");
    formatSelector_->setMaxVisibleItems(16);
    ok_ = Button("OKButton", "&OK");
    ok_->setDefault(true);
    cancel_ = Button("CancelButton", "&Cancel");

    auto* column = new QVBoxLayout(this);
    column->addWidget(
        BuddyLabel("MP3 &Format (not all formats may work for you!):", *formatSelector_));
    column->addWidget(formatSelector_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    setMinimumSize(256, 91);
    Dress(*this, "MP3Chooser", "MP3 Format Chooser");

    connect(formatSelector_, &QComboBox::currentIndexChanged, this,
            [this](int position) { ok_->setEnabled(position >= 0); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void Mp3ChooserDialog::SelectRow(int32_t row) {
    // Example: row 76 selects position 75; row 0 or 77 clears the list, and SelectedRow then gives
    // -1 + 1 = 0.
    const bool inTable = row >= 1 && row <= formatSelector_->count();
    formatSelector_->setCurrentIndex(inTable ? row - 1 : -1);
    // Set here as well, since selecting the index that is already current emits no
    // currentIndexChanged.
    ok_->setEnabled(inTable);
}

int32_t Mp3ChooserDialog::SelectedRow() const {
    return formatSelector_->currentIndex() + 1;
}

}  // namespace sonvale
