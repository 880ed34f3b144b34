/*
 * Builds the General Options dialog from the shared options context. Run refills it from the
 * settings each time it is shown. OK writes the two choices back and saves them, while Cancel
 * rejects and leaves the settings untouched. The WAV button asks first and then calls the
 * context's action.
 */
#include "app/options/GeneralDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "app/help/HelpKey.h"
#include "app/options/DialogFace.h"
#include "app/settings/SettingsStore.h"

namespace sonvale {

using namespace dialogs;

GeneralDialog::GeneralDialog(OptionsContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    showAtStartup_ = new QCheckBox("&Show Sonvale control panel on startup");
    showAtStartup_->setObjectName("ShowAtStartup");
    Hint(*showAtStartup_,
         "Uncheck this box if you just want to display Sonvale as an icon when it starts");
    // The item order is the index stored in DefaultItem: Restore is 0 and Stop is 4.
    iconAction_ =
        DropDownList("IconAction", {"Restore", "Record/Stop", "Play/Stop", "Pause", "Stop"},
                     "Use this drop-down list to select the action when you left-click "
                     "on the taskbar icon");
    wavButton_ = Button("WavButton", "&Make Sonvale the default WAV program",
                        "Use this button to associate .WAV files with the Sonvale program");
    ok_ =
        Button("OKButton", "&OK", "Use this button to save the general options you have selected");
    ok_->setDefault(true);
    cancel_ =
        Button("CancelButton", "&Cancel", "Use this button to cancel any changes you have made");

    // The layout is created before Dress, so Dress can fix its size.
    auto* grid = new QGridLayout(this);
    grid->addWidget(showAtStartup_, 0, 0, 1, 2);
    grid->addWidget(BuddyLabel("O&ne click action:", *iconAction_), 1, 0);
    grid->addWidget(iconAction_, 1, 1);
    grid->addWidget(wavButton_, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // The minimum height gives the WAV button's row extra space.
    grid->setRowMinimumHeight(2, 40);
    setMinimumSize(252, 155);
    Dress(*this, "General", "General Options");

    connect(ok_, &QPushButton::clicked, this, &GeneralDialog::OKButtonClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(wavButton_, &QPushButton::clicked, this, &GeneralDialog::WavButtonClick);
    // The help key is installed only when the context provides help.
    if (context_.Help != nullptr) {
        help::InstallHelpKey(*this, help::HelpContext::GeneralOptions, *context_.Help);
    }
}

void GeneralDialog::Load() {
    showAtStartup_->setChecked(context_.Settings.ShowOnStartup);
    iconAction_->setCurrentIndex(context_.Settings.DefaultItem);
}

int GeneralDialog::Run() {
    // Loading on every run means a cancelled edit never shows up again.
    Load();
    CentreOn(*this, parentWidget());
    return exec();
}

void GeneralDialog::OKButtonClick() {
    context_.Settings.ShowOnStartup = showAtStartup_->isChecked();
    context_.Settings.DefaultItem = iconAction_->currentIndex();
    // Saving goes through the context's message boxes, so a failure there is reported to the user.
    SaveSettings(context_.Settings, context_.Messages);
    accept();
}

void GeneralDialog::WavButtonClick() {
    // The default answer is Yes, so printed message boxes answer Yes as well.
    const Message question{"Sonvale",
                           "Are you sure you want to make\nSonvale the default WAV program?",
                           MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::Yes};
    if (context_.Messages.Show(question) != MessageAnswer::Yes) {
        return;
    }
    // If the action is empty or fails, the error box is shown instead.
    if (context_.MakeDefaultWavProgram && context_.MakeDefaultWavProgram()) {
        // Done for this run: the button comes back with the next start.
        wavButton_->setEnabled(false);
        return;
    }
    context_.Messages.Show(
        {"Sonvale Error", "Unable to make Sonvale the default WAV program.", MessageIcon::Error});
}

}  // namespace sonvale
