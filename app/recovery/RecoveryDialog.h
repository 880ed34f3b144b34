#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "app/recovery/LeftRecordings.h"

namespace sonvale {

/// What the user may do with a recording left behind; each answers whether it was done (the
/// recording then leaves the list).
struct RecoveryActions {
    std::function<bool(const LeftRecording&)> Open;
    std::function<bool(const LeftRecording&)> Save;
    std::function<bool(const LeftRecording&)> Delete;
};

/// Offers the recordings an interrupted session left: open one to go on with it, save it under
/// a name, or delete it. Nothing happens to a file the user does not act on.
class RecoveryDialog final : public QDialog {
    Q_OBJECT

public:
    RecoveryDialog(std::vector<LeftRecording> left, RecoveryActions actions, QWidget* parent);

    QTreeWidget* List() const { return list_; }
    QPushButton* OpenButton() const { return open_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* DeleteButton() const { return delete_; }

private:
    void Act(const std::function<bool(const LeftRecording&)>& action, bool closes);
    void Fill();

    std::vector<LeftRecording> left_;
    RecoveryActions actions_;
    QTreeWidget* list_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace sonvale
