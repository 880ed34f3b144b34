/*
 * Shows the program's help pages in a QTextBrowser under a row of Contents, Back and Forward
 * buttons. Pages come in through ShowPage, which admits only addresses IsHelpPage accepts, and
 * Present then brings the window up with a modality matched to whatever modal dialog is active.
 * The browser's history signals enable and disable Back and Forward, and each change of page
 * retitles the window. HelpBrowser serves the pages' icon images from the program's icon set,
 * drawn at the screen's scale.
 */
#include "app/help/HelpWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/resources/Icons.h"

namespace sonvale::help {
namespace {

// Logical pixels; the pixmap is multiplied by the widget's device pixel ratio.
constexpr int PageIconSize = 16;

// The pages show the program's icons and glyphs at 16 pixels. They are drawn here from their SVG
// at the window's scale, so that they are as sharp as on the buttons.
class HelpBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("qrc")) {
            const QString path = QLatin1Char(':') + name.path();
            // A linear search by resource path; an image that is not one of the icons falls
            // through to the browser's own loading.
            for (const icons::Icon icon : icons::AllIcons) {
                if (icons::ResourcePath(icon) == path) {
                    return icons::Get(icon)
                        .pixmap(QSize(PageIconSize, PageIconSize), devicePixelRatioF())
                        .toImage();
                }
            }
        }
        return QTextBrowser::loadResource(type, name);
    }
};

}  // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      browser_(new HelpBrowser(this)),
      contents_(new QPushButton(tr("&Contents"), this)),
      back_(new QPushButton(tr("&Back"), this)),
      forward_(new QPushButton(tr("&Forward"), this)) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Sonvale Help"));
    setWindowIcon(icons::Get(icons::Icon::Program));

    browser_->setObjectName(QStringLiteral("helpBrowser"));
    // Links with other schemes open in the desktop's browser instead of in this window.
    browser_->setOpenExternalLinks(true);
    // Set before any page is loaded, since the default style sheet applies to documents set after
    // it.
    browser_->document()->setDefaultStyleSheet(PageStyleSheet());
    browser_->document()->setDocumentMargin(12);

    // Both start disabled, as there is no history yet; the browser's signals below enable them
    // from then on.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    for (QPushButton* button : {contents_, back_, forward_}) {
        button->setAutoDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->setSpacing(6);
    buttons->addWidget(contents_);
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buttons);
    layout->addWidget(browser_);

    // Loads the contents straight into the browser, without the check and raise of ShowPage, as
    // the window is already shown when its button is clicked.
    connect(contents_, &QPushButton::clicked, this,
            [this] { browser_->setSource(ContentsPage()); });
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
    // Fires for every change of page, by link, button or ShowPage, so the title always follows the
    // page shown.
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::FollowTitle);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // close hides the window without destroying it, so it is reused by the next ShowPage.
    connect(close, &QShortcut::activated, this, &QWidget::close);

    resize(560, 480);
}

bool HelpWindow::ShowContents() {
    return ShowPage(ContentsPage());
}

bool HelpWindow::ShowContext(HelpContext context) {
    return ShowPage(PageFor(context));
}

bool HelpWindow::ShowPage(const QUrl& page) {
    // A rejected address leaves the current page and the window as they were.
    if (!IsHelpPage(page)) {
        return false;
    }
    // The page is set before the window is presented, so it appears with the new page.
    browser_->setSource(page);
    Present();
    return true;
}

QUrl HelpWindow::CurrentPage() const {
    return browser_->source();
}

QString HelpWindow::CurrentTitle() const {
    return browser_->documentTitle();
}

void HelpWindow::Present() {
    // A modal dialog blocks input to every other window, so help asked for from one comes up
    // modal above it; help asked for anywhere else stays an ordinary window beside the program.
    QWidget* modal = QApplication::activeModalWidget();
    // When help is itself the active modal window, its modality is left as it is.
    if (modal != this) {
        // F1 in the General Options dialog finds that dialog active and makes help
        // application-modal; a later Help, Contents from the main window finds no modal window and
        // makes it non-modal again.
        const Qt::WindowModality wanted = modal != nullptr ? Qt::ApplicationModal : Qt::NonModal;
        if (windowModality() != wanted) {
            // Modality takes effect when a window is shown.
            hide();
            setWindowModality(wanted);
        }
    }
    // raise and activateWindow also bring forward a window that is already showing behind others.
    show();
    raise();
    activateWindow();
}

void HelpWindow::FollowTitle() {
    const QString title = browser_->documentTitle();
    const QString name = QStringLiteral("Sonvale Help");
    // A page titled "About" gives "Sonvale Help - About"; an empty title or one equal to the name
    // gives just "Sonvale Help", never "Sonvale Help - Sonvale Help".
    setWindowTitle(title.isEmpty() || title == name ? name : name + QStringLiteral(" - ") + title);
}

}  // namespace sonvale::help
