#pragma once

#include <QObject>
#include <memory>

#include "app/options/GeneralDialog.h"
#include "app/options/Mp3ChooserDialog.h"
#include "app/options/OptionsContext.h"
#include "app/options/TimeToneDialog.h"
#include "app/options/WaveDialog.h"

namespace sonvale {

/// The main window's four option dialogs, made once when the window is and kept hidden between
/// showings.
class OptionsDialogs final : public QObject {
    Q_OBJECT

public:
    /// The dialogs, owned by `window`, over `context` (which they keep).
    OptionsDialogs(OptionsContext context, QWidget& window);

    GeneralDialog& General() { return *general_; }
    WaveDialog& Wave() { return *wave_; }
    TimeToneDialog& TimeTone() { return *timeTone_; }
    Mp3ChooserDialog& Mp3Chooser() { return *mp3Chooser_; }
    OptionsContext& Context() { return context_; }

private:
    OptionsContext context_;
    GeneralDialog* general_;
    WaveDialog* wave_;
    TimeToneDialog* timeTone_;
    Mp3ChooserDialog* mp3Chooser_;
};

}  // namespace sonvale
