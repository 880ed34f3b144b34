#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/options/OptionsContext.h"

namespace sonvale {

/// `TWave`, "Wave Options": the format, rate and channels of new files, the compressed format,
/// and the devices. The info line says how fast a recording in the chosen format grows, or
/// describes the compressed format.
class WaveDialog final : public QDialog {
    Q_OBJECT

public:
    /// Builds the dialog and its device lists, from the devices present now.
    WaveDialog(OptionsContext& context, QWidget* parent);

    /// Fills the dialog from the settings.
    void Load();
    /// Load, centred on the main window, shown modally; the dialog's result.
    int Run();

    /// What the format lists choose: the rate (none when no rate is selected), the channels
    /// and the format code (none when no format is selected).
    struct FormatChoice {
        std::optional<int32_t> SampleRate;
        int32_t Channels = 0;
        std::optional<int32_t> Code;
    };
    FormatChoice ReadFormatChoice() const;

    /// The compressed format the dialog works on until OK.
    const std::vector<uint8_t>& PendingAcmFormat() const { return pendingAcmFormat_; }
    bool WaveDialogActivated() const { return activated_; }

    QComboBox* BitsPerSample() const { return bitsPerSample_; }
    QComboBox* SamplingRate() const { return samplingRate_; }
    QComboBox* Channels() const { return channels_; }
    QComboBox* RecordDevice() const { return recordDevice_; }
    QComboBox* PlaybackDevice() const { return playbackDevice_; }
    QPushButton* ACMButton() const { return acmButton_; }
    QLabel* RateLabel() const { return rateLabel_; }
    QLabel* Warning1() const { return warning1_; }
    QLabel* Warning2() const { return warning2_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void FormActivate();
    void ACMButtonClick();
    void OKButtonClick();
    /// The info line, brought in line with the lists (nothing before the first activation).
    void UpdateInfo();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    OptionsContext& context_;
    std::vector<uint8_t> pendingAcmFormat_;
    bool activated_ = false;
    QComboBox* bitsPerSample_;
    QComboBox* samplingRate_;
    QComboBox* channels_;
    QComboBox* recordDevice_;
    QComboBox* playbackDevice_;
    QLabel* rateCaption_;
    QLabel* channelsCaption_;
    QPushButton* acmButton_;
    QLabel* rateLabel_;
    QLabel* warning1_;
    QLabel* warning2_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace sonvale
