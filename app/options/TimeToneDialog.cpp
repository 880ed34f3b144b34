/*
 * Lets the user edit the start and end tones, the recording time limit, and the VOX channel,
 * levels and pause time held in the settings. Run loads the fields from the settings before
 * showing, so each showing starts from the stored values. Each edit's focus-out passes through the
 * dialog's event filter to EditExit, which reads the text in the locale and writes it back in a
 * fixed form. OKButtonClick reads every field again, stores the values, passes the tones and limit
 * to the control through the context and saves the settings.
 */
#include "app/options/TimeToneDialog.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>

#include "app/help/HelpKey.h"
#include "app/options/DialogFace.h"
#include "app/settings/SettingsStore.h"

namespace sonvale {

using namespace dialogs;

namespace {

QLineEdit* Edit(const char* name, const QString& hint) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setFixedWidth(80);
    Hint(*edit, hint);
    return edit;
}

}  // namespace

TimeToneDialog::TimeToneDialog(OptionsContext& context, QWidget* parent, LocaleValues values)
    : QDialog(parent), context_(context), values_(std::move(values)) {
    toneStart_ = Edit("ToneStart",
                      "Enter the duration of tone you would like to insert when recording "
                      "starts. 0=no tone");
    toneEnd_ = Edit("ToneEnd",
                    "Enter the duration of tone you would like to insert when recording ends. "
                    "0=no tone");
    useMaxRecord_ = new QCheckBox("&Use maximum recording time:");
    useMaxRecord_->setObjectName("UseMaxRecord");
    Hint(*useMaxRecord_, "Check this box if you want to limit the maximum recording time");
    maxRecord_ = Edit("MaxRecord",
                      "Enter the recording time limit here, as a time in hours, minutes and "
                      "seconds");
    maxRecord_->setAccessibleName("Maximum recording time");
    voxChannel_ = DropDownList("VoxChannel", {"Left", "Right", "Both"},
                               "Select the channel to be used for VOX, if recordign 2 channels "
                               "(stereo)");
    voxPause_ = Edit("VoxPause", "Enter the level limit for VOX pause. Usually negative");
    voxRestart_ =
        Edit("VoxRestart", "Enter the level limit for VOX recording restart. Usually negative");
    voxTime_ =
        Edit("VoxTime", "Enter the minimum time below pause level for a pause to take place");
    ok_ = Button("OKButton", "&OK",
                 "Use this button to save the Time and Tone Options you have chosen");
    ok_->setDefault(true);
    cancel_ =
        Button("CancelButton", "&Cancel", "Use this button to cancel any changes you have made");

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel("Tone at &start of recording (sec):", *toneStart_), 0, 0);
    grid->addWidget(toneStart_, 0, 1);
    grid->addWidget(BuddyLabel("Tone at &end of recording (sec):", *toneEnd_), 1, 0);
    grid->addWidget(toneEnd_, 1, 1);
    grid->addWidget(useMaxRecord_, 2, 0);
    grid->addWidget(maxRecord_, 2, 1);
    grid->addWidget(BuddyLabel("&Vox channel:", *voxChannel_), 3, 0);
    grid->addWidget(voxChannel_, 3, 1);
    grid->addWidget(BuddyLabel("Vox &Pause level (dB):", *voxPause_), 4, 0);
    grid->addWidget(voxPause_, 4, 1);
    grid->addWidget(BuddyLabel("Vox &Restart level (dB):", *voxRestart_), 5, 0);
    grid->addWidget(voxRestart_, 5, 1);
    grid->addWidget(BuddyLabel("Vox pause &Time (secs):", *voxTime_), 6, 0);
    grid->addWidget(voxTime_, 6, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    grid->addLayout(buttons, 7, 0, 1, 2);
    setMinimumSize(252, 266);
    Dress(*this, "TimeTone", "Time and Tone Options");

    // The filter is what routes focus-outs to EditExit; an edit added to the dialog must be added
    // to this list too.
    for (QLineEdit* edit : {toneStart_, toneEnd_, maxRecord_, voxPause_, voxRestart_, voxTime_}) {
        edit->installEventFilter(this);
    }
    connect(useMaxRecord_, &QCheckBox::clicked, this,
            [this] { maxRecord_->setEnabled(useMaxRecord_->isChecked()); });
    connect(ok_, &QPushButton::clicked, this, &TimeToneDialog::OKButtonClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    if (context_.Help != nullptr) {
        help::InstallHelpKey(*this, help::HelpContext::TimeAndTone, *context_.Help);
    }
}

void TimeToneDialog::Load() {
    const AppSettings& settings = context_.Settings;
    // Tones show 3 decimals and VOX values 1, the same counts DecimalsOf gives, so a loaded field
    // is already in the form EditExit would write.
    toneStart_->setText(values_.FormatNumber(settings.PreTone, 3));
    toneEnd_->setText(values_.FormatNumber(settings.PostTone, 3));
    maxRecord_->setText(values_.FormatTime(settings.MaxRecord));
    // The checkbox's clicked handler does not run for setChecked, so the edit's enabled state is
    // set here as well.
    maxRecord_->setEnabled(settings.UseMaxRecord);
    useMaxRecord_->setChecked(settings.UseMaxRecord);
    // The setting is the list position: 0 Left, 1 Right, 2 Both.
    voxChannel_->setCurrentIndex(settings.VoxChannel);
    voxPause_->setText(values_.FormatNumber(settings.VoxPauseLevel, 1));
    voxRestart_->setText(values_.FormatNumber(settings.VoxRestartLevel, 1));
    voxTime_->setText(values_.FormatNumber(settings.VoxPauseTime, 1));
}

int TimeToneDialog::Run() {
    // Loading first means a dialog cancelled earlier shows the stored values, not its leftover
    // text.
    Load();
    CentreOn(*this, parentWidget());
    return exec();
}

bool TimeToneDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window: a switch to another program or a menu is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
                EditExit(*edit);
            }
        }
    }
    // The event is passed on, not consumed, so the edit still handles its own focus-out.
    return QDialog::eventFilter(watched, event);
}

// Tones get 3, the time 0, and the VOX fields, or any other edit, 1.
int TimeToneDialog::DecimalsOf(const QLineEdit& edit) const {
    if (&edit == toneStart_ || &edit == toneEnd_) {
        return 3;
    }
    return &edit == maxRecord_ ? 0 : 1;
}

void TimeToneDialog::EditExit(QLineEdit& edit) {
    // The error box takes the focus from the field: that is no second exit.
    if (exiting_) {
        return;
    }
    // The flag is cleared after the catch, so a failed read still lets the next exit run.
    exiting_ = true;
    try {
        if (&edit == maxRecord_) {
            // A text that fails to read throws before setText, so the field keeps what was typed.
            edit.setText(values_.FormatTime(values_.ReadTime(edit.text())));
        } else {
            edit.setText(values_.FormatNumber(values_.ReadNumber(edit.text()), DecimalsOf(edit)));
        }
    } catch (const ConversionError& error) {
        ShowError(context_.Messages, error.what());
    }
    exiting_ = false;
}

void TimeToneDialog::OKButtonClick() {
    AppSettings& settings = context_.Settings;
    try {
        // Nothing is stored until the tones and the limit all read.
        const double preTone = values_.ReadNumber(toneStart_->text());
        const double postTone = values_.ReadNumber(toneEnd_->text());
        const double maxRecord = values_.ReadTime(maxRecord_->text());
        settings.PreTone = preTone;
        settings.PostTone = postTone;
        settings.MaxRecord = maxRecord;
        settings.VoxChannel = voxChannel_->currentIndex();
        // Each VOX value is kept as soon as it reads; a later failure leaves it changed.
        settings.VoxPauseLevel = values_.ReadNumber(voxPause_->text());
        settings.VoxRestartLevel = values_.ReadNumber(voxRestart_->text());
        settings.VoxPauseTime = values_.ReadNumber(voxTime_->text());
    } catch (const ConversionError& error) {
        ShowError(context_.Messages, error.what());
        return;  // the dialog stays open
    }
    // Stored only after every read succeeded; a failed read leaves the old checkbox setting.
    settings.UseMaxRecord = useMaxRecord_->isChecked();
    // The command is optional; without it the new values are only stored and saved.
    if (context_.ApplyToneAndLimitSettings) {
        context_.ApplyToneAndLimitSettings();
    }
    SaveSettings(settings, context_.Messages);
    accept();
}

}  // namespace sonvale
