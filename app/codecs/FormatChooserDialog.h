#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <cstdint>
#include <vector>

#include "kora486/IKora486Ctrl.h"

namespace sonvale {

/// The codec manager's format chooser as the program shows it: the format tags and, for the
/// chosen tag, its formats, both as the manager names them; only one tag when the caller
/// restricts it; the caller's format chosen at first when it is among them.
class FormatChooserDialog final : public QDialog {
    Q_OBJECT

public:
    FormatChooserDialog(const Kora486FormatChooserRequest& request, QWidget* parent);

    QComboBox* TagList() const { return tags_; }
    QComboBox* FormatList() const { return formats_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    /// The record of the format chosen now; empty when there is none.
    std::vector<uint8_t> Chosen() const;

private:
    struct Offer {
        uint16_t Tag;
        QString TagName;
        QString FormatName;
        std::vector<uint8_t> Record;
    };

    /// Lists the formats of the tag chosen in the tag list.
    void ListFormats();

    std::vector<Offer> offers_;
    QComboBox* tags_;
    QComboBox* formats_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

/// The title the chooser shows when its caller gives none.
inline constexpr const char* DefaultChooserTitle = "Sound Selection";

}  // namespace sonvale
