/*
 * Lists the recordings left behind and runs the caller's Open, Save or Delete action on the
 * selected one. Row i of the list is always left_[i], because Fill rebuilds the list from left_
 * after every change. A recording leaves the list only when its action reports success. Open then
 * closes the dialog; the other actions close it only once nothing is left.
 */
#include "app/recovery/RecoveryDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace sonvale {

RecoveryDialog::RecoveryDialog(std::vector<LeftRecording> left, RecoveryActions actions,
                               QWidget* parent)
    : QDialog(parent), left_(std::move(left)), actions_(std::move(actions)) {
    setWindowTitle("Recover Recordings");
    setObjectName("RecoveryDialog");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        "Sonvale found recordings that were not saved when it last ended. Open one to go on "
        "with it, save it under a name, or delete it. What you leave here stays where it is.",
        this);
    text->setWordWrap(true);
    layout->addWidget(text);

    list_ = new QTreeWidget(this);
    list_->setAccessibleName("Recordings left behind");
    list_->setHeaderLabels({"Recording", "Last written", "Size"});
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    text->setBuddy(list_);
    layout->addWidget(list_);

    auto* buttons = new QDialogButtonBox(this);
    open_ = buttons->addButton("&Open", QDialogButtonBox::ActionRole);
    save_ = buttons->addButton("&Save As...", QDialogButtonBox::ActionRole);
    delete_ = buttons->addButton("&Delete", QDialogButtonBox::ActionRole);
    buttons->addButton("&Close", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(open_, &QPushButton::clicked, this, [this] { Act(actions_.Open, true); });
    connect(save_, &QPushButton::clicked, this, [this] { Act(actions_.Save, false); });
    connect(delete_, &QPushButton::clicked, this, [this] { Act(actions_.Delete, false); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Act(actions_.Open, true); });
    Fill();
    // The dialog is at least 480 by 240 pixels, or larger if its contents need it.
    resize(sizeHint().expandedTo(QSize(480, 240)));
}

void RecoveryDialog::Fill() {
    list_->clear();
    const QLocale locale;
    for (const LeftRecording& file : left_) {
        const QString kind =
            file.Kind == LeftKind::Recording ? "Unsaved recording" : "Insert not merged";
        auto* item = new QTreeWidgetItem(
            list_,
            {kind,
             locale.toString(QDateTime::fromSecsSinceEpoch(file.Modified), QLocale::ShortFormat),
             locale.formattedDataSize(static_cast<qint64>(file.SoundBytes))});
        item->setToolTip(0, QString::fromStdString(file.Path));
    }
    if (!left_.empty()) {
        // The first row is preselected, so an action works without a click.
        list_->setCurrentItem(list_->topLevelItem(0));
    }
    // All three action buttons are disabled once the list is empty.
    for (QPushButton* button : {open_, save_, delete_}) {
        button->setEnabled(!left_.empty());
    }
}

void RecoveryDialog::Act(const std::function<bool(const LeftRecording&)>& action, bool closes) {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    // Nothing happens when no row is selected, when no action is set, or when the action reports
    // failure; the recording then stays in the list.
    if (row < 0 || row >= static_cast<int>(left_.size()) || !action || !action(left_[row])) {
        return;
    }
    left_.erase(left_.begin() + row);
    Fill();
    // A successful Open closes the dialog with accept; Save and Delete close it only when they
    // empty the list.
    if (closes || left_.empty()) {
        accept();
    }
}

}  // namespace sonvale
