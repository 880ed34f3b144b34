/*
 * Builds the About dialog in its constructor: a white, fixed-size grid with the program's icon
 * beside the title and a help link, and an OK button below. The icon is a private widget that
 * repaints its QIcon into its own rectangle at each paint. The link and the F1 key both lead into
 * the given help window.
 */
#include "app/about/AboutDialog.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <utility>

#include "app/help/HelpKey.h"
#include "app/help/HelpWindow.h"
#include "app/resources/Icons.h"

namespace sonvale {
namespace {

// Width and height in pixels of the icon square; it fixes the widget's size, so the layout never
// stretches the picture.
constexpr int IconSize = 32;

// The program's icon, drawn from its SVG at every paint, so that it is sharp on any screen the
// dialog is moved to.
class IconPicture final : public QWidget {
public:
    IconPicture(QIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
        setFixedSize(IconSize, IconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icon_.paint(&painter, rect());
    }

private:
    QIcon icon_;
};

}  // namespace

AboutDialog::AboutDialog(help::HelpWindow& help, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Sonvale"));
    // Drops the title bar's question-mark button; help is reached through the link and F1 instead.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QIcon programIcon = icons::Get(icons::Icon::Program);
    setWindowIcon(programIcon);

    // White whatever the theme, as the program's other windows are.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* picture = new IconPicture(programIcon, this);
    picture->setObjectName(QStringLiteral("aboutIcon"));

    auto* title = new QLabel(QStringLiteral("Sonvale version 2.00"), this);
    title->setObjectName(QStringLiteral("aboutTitle"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setPixelSize(15);
    title->setFont(titleFont);

    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("aboutLink"));
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral(
        "<a href=\"help:contents\" style=\"color: #2f6fb3; text-decoration: underline;\">"
        "Sonvale Help</a>"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The help: link is handled by the connection below and is not passed to the desktop to open.
    link->setOpenExternalLinks(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(tr("Opens the Sonvale help pages"));
    // The help window is the connection's context, so the connection ends if that window is
    // destroyed first; the link's target is ignored and the contents page always opens.
    connect(link, &QLabel::linkActivated, &help, [&help] { help.ShowContents(); });

    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The dialog keeps the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(8, 8, 12, 10);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(6);
    layout->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(title, 0, 1);
    layout->addWidget(link, 1, 1);
    // Row 2 stays empty as an 8-pixel gap above the button row, which spans both columns with the
    // button pushed right.
    layout->setRowMinimumHeight(2, 8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons, 3, 0, 1, 2);
    layout->setColumnMinimumWidth(1, 200);

    help::InstallHelpKey(*this, help::HelpContext::About, help);
}

}  // namespace sonvale
