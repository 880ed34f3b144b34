#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "app/options/LocaleValues.h"
#include "app/options/OptionsContext.h"

namespace sonvale {

/// `TTimeTone`, "Time and Tone Options": the tones around a recording, the recording time limit
/// and VOX. Leaving an edit rewrites its value in the user's locale; a value that does not read
/// is shown as an error and stays as typed.
class TimeToneDialog final : public QDialog {
    Q_OBJECT

public:
    TimeToneDialog(OptionsContext& context, QWidget* parent, LocaleValues values = LocaleValues());

    /// Fills the dialog from the settings.
    void Load();
    /// Load, centred on the main window, shown modally; the dialog's result.
    int Run();

    QLineEdit* ToneStart() const { return toneStart_; }
    QLineEdit* ToneEnd() const { return toneEnd_; }
    QCheckBox* UseMaxRecord() const { return useMaxRecord_; }
    QLineEdit* MaxRecord() const { return maxRecord_; }
    QComboBox* VoxChannel() const { return voxChannel_; }
    QLineEdit* VoxPause() const { return voxPause_; }
    QLineEdit* VoxRestart() const { return voxRestart_; }
    QLineEdit* VoxTime() const { return voxTime_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    /// Normalises the text of an edit the focus leaves.
    void EditExit(QLineEdit& edit);
    void OKButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// How many decimals an edit shows; 0 for the time.
    int DecimalsOf(const QLineEdit& edit) const;

    OptionsContext& context_;
    LocaleValues values_;
    bool exiting_ = false;
    QLineEdit* toneStart_;
    QLineEdit* toneEnd_;
    QCheckBox* useMaxRecord_;
    QLineEdit* maxRecord_;
    QComboBox* voxChannel_;
    QLineEdit* voxPause_;
    QLineEdit* voxRestart_;
    QLineEdit* voxTime_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace sonvale
