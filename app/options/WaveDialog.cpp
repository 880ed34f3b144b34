/*
 * Edits the recording format and the record and playback devices held in the settings. Run loads
 * the lists from the settings and shows the dialog. Once the dialog is shown or activated, every
 * list change runs UpdateInfo. For a plain format, UpdateInfo describes it in the Info label. For
 * the compressed choice, it hides the rate and channel lists, shows the format button and asks the
 * control to describe the pending compressed format. ACMButtonClick puts the control chooser's
 * pick into pendingAcmFormat_, which reaches the settings only through OKButtonClick. OK stores
 * and saves everything, and replaces an empty temporary file at once.
 */
#include "app/options/WaveDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>

#include "app/help/HelpKey.h"
#include "app/options/DialogFace.h"
#include "app/options/WaveFormats.h"
#include "app/settings/SettingsStore.h"
#include "kora486/ControlCodes.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Strings.h"
#include "platform/com/Variant.h"

namespace sonvale {

using namespace dialogs;
using namespace kora486;

namespace {

// The bytes of a byte-array variant; none for anything else.
std::vector<uint8_t> BytesOf(VARIANT& value) {
    std::vector<uint8_t> bytes;
    if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr) {
        return bytes;
    }
    // Starting with upper below lower means bounds that are not read leave the range empty; bounds
    // 0 to 29 copy 30 bytes.
    int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    void* data = nullptr;
    if (upper >= lower && Succeeded(SafeArrayAccessData(value.parray, &data))) {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.assign(first, first + (upper - lower + 1));
        // The data has been copied, so access can end here.
        SafeArrayUnaccessData(value.parray);
    }
    return bytes;
}

// Keeps a hidden control's room, so the dialog does not change its size as the lists come and go.
void KeepRoomWhenHidden(QWidget& widget) {
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

QLabel* WarningLabel(const char* name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setStyleSheet("QLabel { background-color: black; color: white; font-weight: bold; }");
    // Load hides these labels for an empty temporary file; keeping their room stops the rows below
    // from moving.
    KeepRoomWhenHidden(*label);
    return label;
}

}  // namespace

WaveDialog::WaveDialog(OptionsContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    QStringList formats;
    // ReadFormatChoice maps list position p to WaveFormatCodes[p], so these names must stay in the
    // same order as those codes.
    for (const char* name : WaveFormatNames) {
        formats << QString::fromUtf8(name);
    }
    QStringList rates;
    for (const int32_t rate : WaveSampleRates) {
        // Load finds a rate by this text and ReadFormatChoice reads it back as a number. A stored
        // rate missing from the list leaves nothing selected, and OK then keeps the old rate.
        rates << QString::number(rate);
    }
    bitsPerSample_ = DropDownList("BitsPerSample", formats,
                                  "Select the number of bits per sample. 16 bit is higher quality "
                                  "and higher dynamic range than 8 bit");
    samplingRate_ =
        DropDownList("SamplingRate", rates,
                     "Select a sampling rate. Not all rates may be supported by your hardware!");
    channels_ = DropDownList("Channels", {"Mono", "Stereo"}, "Select mono or stereo recording");
    acmButton_ = Button("ACMButton", "Choose format...");
    acmButton_->hide();

    // The devices present at the start of the run.
    IKORA486Ctrl& ctrl = context_.Ctrl;
    // Default sits at position 0, so the control's device i is at position i + 1 and a stored
    // device of -1 means Default.
    QStringList records{"Default"}, playbacks{"Default"};
    int32_t recordCount = 0, playbackCount = 0;
    ctrl.get_NRecordDevices(&recordCount);
    ctrl.get_NPlaybackDevices(&playbackCount);
    for (int32_t i = 0; i < recordCount; ++i) {
        BSTR name = nullptr;
        ctrl.get_RecordDeviceName(i, &name);
        records << QString::fromStdString(TakeBstr(name));
    }
    for (int32_t i = 0; i < playbackCount; ++i) {
        BSTR name = nullptr;
        ctrl.get_PlaybackDeviceName(i, &name);
        playbacks << QString::fromStdString(TakeBstr(name));
    }
    recordDevice_ =
        DropDownList("RecordDevice", records,
                     "Select a recording device, or select 'Default' to use any available device");
    playbackDevice_ = DropDownList(
        "PlaybackDevice", playbacks,
        "Select a playback device, or select 'Default' to use any available playback device");
    for (QComboBox* list : {recordDevice_, playbackDevice_}) {
        // Long device names are cut in the closed list and shown whole when it opens.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(22);
    }

    rateLabel_ = new QLabel;
    rateLabel_->setObjectName("RateLabel");
    rateLabel_->setAccessibleName("Info");
    rateLabel_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Tab focus lets a keyboard user reach and select the Info text.
    rateLabel_->setFocusPolicy(Qt::TabFocus);
    rateLabel_->setMinimumWidth(180);
    warning1_ = WarningLabel("Warning1", "Changes to these settings will not take effect");
    warning2_ = WarningLabel("Warning2", "until you open a new file");

    ok_ = Button("OKButton", "&OK", "Use this button to save your new wave options");
    ok_->setDefault(true);
    cancel_ =
        Button("CancelButton", "&Cancel", "Use this button to cancel any changes you have made");

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel("&Format:", *bitsPerSample_), 0, 0);
    grid->addWidget(bitsPerSample_, 0, 1);
    rateCaption_ = BuddyLabel("&Sampling rate:", *samplingRate_);
    channelsCaption_ = BuddyLabel("C&hannels:", *channels_);
    grid->addWidget(rateCaption_, 1, 0);
    grid->addWidget(samplingRate_, 1, 1);
    grid->addWidget(channelsCaption_, 2, 0);
    grid->addWidget(channels_, 2, 1);
    // The button takes the lists' place while a compressed format is chosen.
    grid->addWidget(acmButton_, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    for (QWidget* widget :
         {static_cast<QWidget*>(rateCaption_), static_cast<QWidget*>(samplingRate_),
          static_cast<QWidget*>(channelsCaption_), static_cast<QWidget*>(channels_),
          static_cast<QWidget*>(acmButton_)}) {
        KeepRoomWhenHidden(*widget);
    }
    auto* info = new QLabel("Info:");
    info->setBuddy(rateLabel_);
    grid->addWidget(info, 3, 0);
    grid->addWidget(rateLabel_, 3, 1);
    grid->addWidget(warning1_, 4, 0, 1, 2);
    grid->addWidget(warning2_, 5, 0, 1, 2);
    grid->setRowMinimumHeight(4, 18);
    grid->setRowMinimumHeight(5, 18);
    grid->setVerticalSpacing(4);
    grid->addWidget(BuddyLabel("&Record device:", *recordDevice_), 6, 0);
    grid->addWidget(recordDevice_, 6, 1);
    grid->addWidget(BuddyLabel("&Playback device:", *playbackDevice_), 7, 0);
    grid->addWidget(playbackDevice_, 7, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    grid->addLayout(buttons, 8, 0, 1, 2);
    setMinimumSize(308, 227);
    Dress(*this, "Wave", "Wave Options");
    // Creation order would put the device lists before the Info label; this order follows the rows
    // of the grid.
    setTabOrder(bitsPerSample_, samplingRate_);
    setTabOrder(samplingRate_, channels_);
    setTabOrder(channels_, acmButton_);
    setTabOrder(acmButton_, rateLabel_);
    setTabOrder(rateLabel_, recordDevice_);
    setTabOrder(recordDevice_, playbackDevice_);
    setTabOrder(playbackDevice_, ok_);
    setTabOrder(ok_, cancel_);

    for (QComboBox* list :
         {bitsPerSample_, samplingRate_, channels_, recordDevice_, playbackDevice_}) {
        connect(list, &QComboBox::currentIndexChanged, this, &WaveDialog::UpdateInfo);
    }
    connect(acmButton_, &QPushButton::clicked, this, &WaveDialog::ACMButtonClick);
    connect(ok_, &QPushButton::clicked, this, &WaveDialog::OKButtonClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    if (context_.Help != nullptr) {
        help::InstallHelpKey(*this, help::HelpContext::WaveOptions, *context_.Help);
    }
}

void WaveDialog::Load() {
    const AppSettings& settings = context_.Settings;
    int32_t samples = 0;
    int16_t temporary = 0;
    context_.Ctrl.get_NumSamples(&samples);
    context_.Ctrl.get_TemporaryFile(&temporary);
    // An empty temporary file is replaced at once; anything else waits for the next file.
    const bool emptyTemporary = samples < 1 && temporary != 0;
    // Example: a temporary file with no samples hides both warnings; a file with samples, or one
    // that is not temporary, shows them.
    warning1_->setVisible(!emptyTemporary);
    warning2_->setVisible(!emptyTemporary);
    samplingRate_->setCurrentIndex(samplingRate_->findText(QString::number(settings.SampleRate)));
    // Channels 1 is Mono at position 0, and 2 is Stereo at position 1.
    channels_->setCurrentIndex(settings.Channels - 1);
    // A stored code with no list position leaves the previous selection as it was.
    if (const std::optional<int> position = WaveFormatPosition(settings.BitsPerSample)) {
        bitsPerSample_->setCurrentIndex(*position);
    }
    // Copied, so a format picked and then cancelled does not reach the settings.
    pendingAcmFormat_ = settings.AcmFormat;
    recordDevice_->setCurrentIndex(settings.RecordDevice + 1);
    playbackDevice_->setCurrentIndex(settings.PlayDevice + 1);
}

int WaveDialog::Run() {
    Load();
    CentreOn(*this, parentWidget());
    return exec();
}

void WaveDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // On the first showing activated_ is still false, so this call does nothing and FormActivate
    // does the work.
    UpdateInfo();
    // A modal dialog is active once shown, whether or not a window manager says so.
    FormActivate();
}

bool WaveDialog::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return QDialog::event(event);
}

void WaveDialog::FormActivate() {
    // Until this is set, UpdateInfo returns at once, so the list changes Load makes before the
    // first showing do not query the control.
    activated_ = true;
    UpdateInfo();
}

WaveDialog::FormatChoice WaveDialog::ReadFormatChoice() const {
    FormatChoice choice;
    bool isNumber = false;
    const int rate = samplingRate_->currentText().toInt(&isNumber);
    // A list with nothing chosen, or a text that is not a number, leaves the rate empty.
    if (samplingRate_->currentIndex() >= 0 && isNumber) {
        choice.SampleRate = rate;
    }
    // With no channel selected this gives 0.
    choice.Channels = channels_->currentIndex() + 1;
    const int position = bitsPerSample_->currentIndex();
    if (position >= 0 && position < static_cast<int>(WaveFormatCodes.size())) {
        choice.Code = WaveFormatCodes[static_cast<size_t>(position)];
    }
    return choice;
}

void WaveDialog::UpdateInfo() {
    if (!activated_) {
        return;
    }
    const FormatChoice choice = ReadFormatChoice();
    // Only the compressed choice reads pendingAcmFormat_; the other codes are reckoned from rate
    // and channels.
    const bool compressed = choice.Code == AcmWaveCode;
    for (QWidget* widget :
         {static_cast<QWidget*>(rateCaption_), static_cast<QWidget*>(samplingRate_),
          static_cast<QWidget*>(channelsCaption_), static_cast<QWidget*>(channels_)}) {
        widget->setVisible(!compressed);
    }
    acmButton_->setVisible(compressed);
    if (compressed) {
        IKORA486Ctrl& ctrl = context_.Ctrl;
        VARIANT format;
        // The pending bytes are put into the control before its text is asked for, and the variant
        // is cleared once the control has it.
        InitVariantFromBytes(pendingAcmFormat_, &format);
        ctrl.put_AcmFormat(format);
        VariantClear(&format);
        BSTR text = nullptr;
        int16_t code = 0;
        ctrl.GetAcmFormatAsString(&text, &code);
        // The returned text is shown whatever code the call gave.
        rateLabel_->setText(QString::fromStdString(TakeBstr(text)));
        return;
    }
    // Without a rate there is nothing to reckon with.
    rateLabel_->setText(choice.SampleRate && choice.Code
                            ? QString::fromStdString(
                                  WaveInfoLine(*choice.SampleRate, choice.Channels, *choice.Code))
                            : QString());
}

void WaveDialog::ACMButtonClick() {
    // Example: ErrFormatUnusable shows the error and opens the chooser again; any other error is
    // shown and ends the loop; ErrNone keeps the chosen format.
    int16_t code = ErrNone;
    do {
        context_.Ctrl.ChooseSpecificAcmFormat(0, "Choose a Wave file format", 0, &code);
        if (code != ErrNone) {
            context_.ShowControlError(code);
        } else {
            VARIANT format;
            // The chooser leaves its pick in the control, and it is read back here into
            // pendingAcmFormat_.
            context_.Ctrl.get_AcmFormat(&format);
            pendingAcmFormat_ = BytesOf(format);
            VariantClear(&format);
            UpdateInfo();
        }
    } while (code == ErrFormatUnusable);  // the chosen format cannot be used: choose again
}

void WaveDialog::OKButtonClick() {
    AppSettings& settings = context_.Settings;
    const FormatChoice choice = ReadFormatChoice();
    // A missing rate or format code leaves the stored value as it was; channels, devices and the
    // compressed format are always written.
    if (choice.SampleRate) {
        settings.SampleRate = *choice.SampleRate;
    }
    settings.Channels = choice.Channels;
    if (choice.Code) {
        settings.BitsPerSample = *choice.Code;
    }
    // Position 0, Default, is stored as -1.
    settings.RecordDevice = recordDevice_->currentIndex() - 1;
    settings.PlayDevice = playbackDevice_->currentIndex() - 1;
    settings.AcmFormat = pendingAcmFormat_;
    SaveSettings(settings, context_.Messages);
    // Starting at -1, a count the control does not fill in does not look like an empty file.
    int32_t samples = -1;
    int16_t temporary = 0;
    context_.Ctrl.get_NumSamples(&samples);
    context_.Ctrl.get_TemporaryFile(&temporary);
    if (samples == 0 && temporary == 1 && context_.OpenTemporaryFile) {
        context_.OpenTemporaryFile();  // nothing recorded yet: the new format applies at once
    }
    accept();
}

}  // namespace sonvale
