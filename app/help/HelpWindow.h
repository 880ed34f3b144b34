#pragma once

#include <QUrl>
#include <QWidget>

#include "app/help/HelpPages.h"

class QPushButton;
class QTextBrowser;

namespace sonvale::help {

/// The window the program's help pages are read in. It is made once and reused; showing a page
/// brings it to the front. Opened from a modal dialog, it comes up above that dialog and usable
/// (modal itself until it is closed); opened from anywhere else it is an ordinary window.
class HelpWindow final : public QWidget {
    Q_OBJECT

public:
    /// With a `parent`, the window stays a window of its own, kept above the parent.
    explicit HelpWindow(QWidget* parent = nullptr);

    /// Shows the contents page (Help, Contents; the About dialog's link).
    bool ShowContents();

    /// Shows the page of a window's help context (F1).
    bool ShowContext(HelpContext context);

    /// Shows one of the program's help pages. False, showing nothing, for any other address.
    bool ShowPage(const QUrl& page);

    /// The page shown, or an empty address before the first.
    QUrl CurrentPage() const;

    /// The title of the page shown.
    QString CurrentTitle() const;

    QTextBrowser& Browser() { return *browser_; }

private:
    void Present();
    void FollowTitle();

    QTextBrowser* browser_;
    QPushButton* contents_;
    QPushButton* back_;
    QPushButton* forward_;
};

}  // namespace sonvale::help
