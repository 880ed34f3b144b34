#pragma once

#include <QWidget>

#include "app/messages/MessageBoxes.h"

namespace sonvale {

/// Every message box of the program, shown as a Qt message box owned by `owner`.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    MessageAnswer Show(const Message& message) override;

private:
    QWidget* owner_;
};

}  // namespace sonvale
