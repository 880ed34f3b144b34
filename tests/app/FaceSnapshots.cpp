// face_snapshots FOLDER: draws the program's icons, the About dialog, a help page and a sample of
// the themed window parts into PNG files, at the scale the desktop (or QT_SCALE_FACTOR) gives, for
// a person to look at.
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QSlider>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolButton>
#include <cstdio>

#include "app/about/AboutDialog.h"
#include "app/help/HelpWindow.h"
#include "app/resources/Icons.h"
#include "app/theme/Theme.h"

namespace {

using sonvale::icons::Icon;

// Writes the pixmap under folder in the format its suffix names, and prints the path with the
// pixel size. On failure it reports to stderr and returns false, so main can carry on and fail at
// the end.
bool Save(const QPixmap& pixmap, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "face_snapshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), pixmap.width(), pixmap.height());
    return true;
}

// Every icon at 16 and 32 pixels, normal and disabled, on white and on a dark panel (trays).
QPixmap IconSheet(qreal scale) {
    // Each icon gets a 40-pixel column. The rows hold it at 16 px, at 32 px, at 16 px disabled,
    // and at 22 px on the dark band, each centred: (40 - 16) / 2 = 12, (40 - 32) / 2 = 4, (40 -
    // 22) / 2 = 9.
    const int cell = 40;
    const int columns = int(sonvale::icons::AllIcons.size());
    // The size is in device pixels, and setting the ratio lets painting use logical pixels. With
    // 10 icons at scale 2, the file is 800x320.
    QPixmap sheet(QSize(columns * cell, 4 * cell) * scale);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // The fourth row is darkened before any icon is painted on it.
    painter.fillRect(QRect(0, 3 * cell, columns * cell, cell), QColor(0x2b, 0x2f, 0x36));
    for (int column = 0; column < columns; ++column) {
        const QIcon icon = sonvale::icons::Get(sonvale::icons::AllIcons[column]);
        const int x = column * cell;
        icon.paint(&painter, QRect(x + 12, 12, 16, 16));
        icon.paint(&painter, QRect(x + 4, cell + 4, 32, 32));
        icon.paint(&painter, QRect(x + 12, 2 * cell + 12, 16, 16), Qt::AlignCenter,
                   QIcon::Disabled);
        icon.paint(&painter, QRect(x + 9, 3 * cell + 9, 22, 22));
    }
    return sheet;
}

// A checkable tool button whose checked state shows it pressed, fixed at 25x25 with a 16-pixel
// icon.
QToolButton* SpeedButton(QWidget* parent, Icon glyph, bool down, bool enabled) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setChecked(down);
    button->setEnabled(enabled);
    button->setIcon(sonvale::icons::Get(glyph));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(25, 25);
    return button;
}

// The parts of the main window the theme draws, laid out roughly as the window has them.
QMainWindow* Sampler() {
    auto* window = new QMainWindow;
    window->menuBar()->addMenu(QStringLiteral("&File"));
    window->menuBar()->addMenu(QStringLiteral("&Options"));
    window->menuBar()->addMenu(QStringLiteral("&Help"));
    auto* centre = new QWidget(window);
    auto* grid = new QGridLayout(centre);
    grid->setContentsMargins(4, 4, 4, 0);

    auto* panel = new QFrame(centre);
    panel->setObjectName(QLatin1String(sonvale::theme::MeterPanelName));
    panel->setFixedHeight(25);
    auto* caption = new QLabel(QStringLiteral("Peak level"), panel);
    caption->move(6, 4);
    // The meter panel spans all nine grid columns, as the two sliders below do.
    grid->addWidget(panel, 0, 0, 1, 9);

    const struct {
        Icon glyph;
        bool down;
        bool enabled;
    } buttons[] = {
        {Icon::RecordGlyph, true, true},  {Icon::PlayGlyph, false, false},
        {Icon::PauseGlyph, false, true},  {Icon::StopGlyph, false, true},
        {Icon::VoxGlyph, true, false},    {Icon::VoxPausedGlyph, true, false},
        {Icon::InsertGlyph, false, true}, {Icon::MixerGlyph, false, true},
    };
    int column = 0;
    // The eight buttons fill columns 0 to 7 of row 1. Column 8 stretches, so the buttons stay
    // packed to the left.
    for (const auto& b : buttons) {
        grid->addWidget(SpeedButton(centre, b.glyph, b.down, b.enabled), 1, column++);
    }
    grid->setColumnStretch(8, 1);
    auto* bar = new QSlider(Qt::Horizontal, centre);
    bar->setRange(0, 500);
    bar->setValue(180);
    grid->addWidget(bar, 2, 0, 1, 9);
    // A second slider, disabled, so the sheet also shows the theme's disabled look.
    auto* disabledBar = new QSlider(Qt::Horizontal, centre);
    disabledBar->setRange(0, 500);
    disabledBar->setValue(320);
    disabledBar->setEnabled(false);
    grid->addWidget(disabledBar, 3, 0, 1, 9);
    grid->addWidget(new QLabel(QStringLiteral("0"), centre), 4, 0);
    grid->addWidget(new QLabel(QStringLiteral("Time"), centre), 4, 4);
    grid->addWidget(new QLabel(QStringLiteral("0:01:05.250"), centre), 4, 7, 1, 2, Qt::AlignRight);
    window->setCentralWidget(centre);
    auto* name = new QLabel(QStringLiteral("(Untitled)"));
    name->setFixedWidth(170);
    window->statusBar()->setSizeGripEnabled(false);
    window->statusBar()->addWidget(name);
    window->statusBar()->addWidget(new QLabel(QStringLiteral("0:00:21.500")), 1);
    window->setFixedWidth(300);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the environment chooses one, so the tool runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // argc is checked after QApplication is built, because QApplication removes the Qt options it
    // recognises from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: face_snapshots FOLDER\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath of "." creates the folder and any missing parents, and succeeds if the folder already
    // exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "face_snapshots: cannot make %s\n", argv[1]);
        return 1;
    }
    // Nothing is drawn when the theme cannot be applied.
    if (!sonvale::theme::ApplyTheme(application)) {
        std::fprintf(stderr, "face_snapshots: the style sheet is missing\n");
        return 1;
    }
    const qreal scale = application.devicePixelRatio();
    // The scale, as a percentage, ends every file name: a scale of 1.5 gives "-150.png".
    const QString suffix = QStringLiteral("-%1.png").arg(qRound(scale * 100));
    bool saved = Save(IconSheet(scale), folder, QStringLiteral("icons") + suffix);
    for (const Icon icon : sonvale::icons::AllIcons) {
        for (const int size : {16, 32}) {
            // &= lets every later snapshot still be taken after a failed save, while the failure
            // still reaches the exit code.
            saved &= Save(
                sonvale::icons::Get(icon).pixmap(QSize(size, size), scale), folder,
                QStringLiteral("icon-%1-%2").arg(sonvale::icons::NameOf(icon)).arg(size) + suffix);
        }
    }

    sonvale::help::HelpWindow help;
    // The help window is declared first, so it outlives the dialog built on it.
    sonvale::AboutDialog about(help);
    about.show();
    saved &= Save(about.grab(), folder, QStringLiteral("about") + suffix);
    about.hide();

    // Each grab follows a page change, so the two files show two different help pages.
    help.ShowContext(sonvale::help::HelpContext::MainWindow);
    saved &= Save(help.grab(), folder, QStringLiteral("help-main-window") + suffix);
    help.ShowContents();
    saved &= Save(help.grab(), folder, QStringLiteral("help-contents") + suffix);
    help.hide();

    QMainWindow* sampler = Sampler();
    sampler->show();
    saved &= Save(sampler->grab(), folder, QStringLiteral("window-parts") + suffix);
    // The sampler has no parent, so it is deleted here by hand.
    delete sampler;
    // Exits with 1 if any file failed to save.
    return saved ? 0 : 1;
}
