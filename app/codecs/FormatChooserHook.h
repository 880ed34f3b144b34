#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string>

#include "kora486/IKora486Ctrl.h"

namespace sonvale {

/// Registers the program's format chooser (FormatChooserDialog, owned by `owner`) as the codec
/// manager's chooser for every control in the process, and takes it away again when destroyed.
/// The control library is reached as any host reaches it: the module the class registry names
/// for the control, already loaded, and its exported Kora486SetFormatChooser.
class FormatChooserHook final : public QObject {
    Q_OBJECT

public:
    explicit FormatChooserHook(QWidget& owner);
    ~FormatChooserHook() override;

    /// Whether the chooser is registered; when not, why in Error().
    bool Registered() const { return setChooser_ != nullptr; }
    const std::string& Error() const { return error_; }

private:
    QPointer<QWidget> owner_;
    void* module_ = nullptr;
    decltype(&Kora486SetFormatChooser) setChooser_ = nullptr;
    std::string error_;
};

}  // namespace sonvale
