#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/MessageBoxes.h"
#include "platform/com/ComPtr.h"
#include "platform/com/PropertyPage.h"

namespace sonvale {

/// The frame in which the program shows an object's property pages: one tab per page the object
/// names and the class registry can make, each page's dialog rendered from its template (items
/// at their dialog-unit places, in the template's font), with OK, Cancel and Apply. Apply and OK
/// apply the pages that say they hold changes; a page that refuses keeps the frame open. The
/// pages' message boxes go through the program's.
class PropertyFrame final : public QDialog {
    Q_OBJECT

public:
    /// A frame over the pages `object` names; PageCount() is 0 when none could be made, and
    /// Error() then says why.
    PropertyFrame(kora486::IUnknown& object, MessageBoxes& messages, QWidget* parent);
    ~PropertyFrame() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    const std::string& Error() const { return error_; }
    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }
    /// The edit of item `id` on page `page`; null when there is none.
    QLineEdit* Edit(int page, int32_t id) const;

    /// Applies every page that holds changes; false when one refused (it stays dirty).
    bool ApplyPages();

private:
    class Site;
    class PageDialog;
    struct Page {
        kora486::ComPtr<kora486::IPropertyPage> page;
        Site* site;
        QWidget* tab;
    };

    void StatusChanged();
    void Close();

    MessageBoxes& messages_;
    std::vector<Page> pages_;
    std::string error_;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
};

/// Shows the property pages of `object` in a frame owned by `parent`, modal; says in a message
/// box when it has none that can be shown.
void ShowPropertyFrame(kora486::IUnknown& object, MessageBoxes& messages, QWidget* parent);

}  // namespace sonvale
