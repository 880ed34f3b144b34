/*
 * Qt Test cases for the About dialog. Each case builds a HelpWindow first, hands it to an
 * AboutDialog, and finds the dialog's parts by object name: aboutTitle, aboutIcon, aboutLink and
 * aboutOk. It then checks their text, look and behaviour. Two cases drive the help window through
 * the dialog, one by its link and one by F1, and read back the page and title it shows.
 * MakeAboutDialogTest hands the runner one instance.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "app/AppTests.h"
#include "app/about/AboutDialog.h"
#include "app/help/HelpWindow.h"

namespace sonvale::testing {

class AboutDialogTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsNameVersionAndIcon();
    void okCloses();
    void linkOpensTheHelpContents();
    void f1OpensTheAboutPage();
};

void AboutDialogTest::showsNameVersionAndIcon() {
    // The help window is declared before the dialog, so it is destroyed after the dialog that was
    // built on a reference to it.
    help::HelpWindow help;
    AboutDialog about(help);
    QCOMPARE(about.windowTitle(), QStringLiteral("About Sonvale"));
    QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::white));

    auto* title = about.findChild<QLabel*>(QStringLiteral("aboutTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Sonvale version 2.00"));
    QCOMPARE(title->font().pixelSize(), 15);

    auto* picture = about.findChild<QWidget*>(QStringLiteral("aboutIcon"));
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(32, 32));
    const QImage icon = picture->grab().toImage();
    // Samples the pixel halfway across and a quarter of the way down the grabbed icon, (16, 8) for
    // the 32x32 picture. Its blue must beat its red by more than 60, and a failure prints the
    // colour's name.
    const QColor middle = icon.pixelColor(icon.width() / 2, icon.height() / 4);
    QVERIFY2(middle.blue() > middle.red() + 60, qPrintable(middle.name()));

    auto* link = about.findChild<QLabel*>(QStringLiteral("aboutLink"));
    QVERIFY(link);
    QVERIFY(link->text().contains(QLatin1String("<a href=")));
    QVERIFY(link->text().contains(QLatin1String(">Sonvale Help</a>")));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    auto* ok = about.findChild<QPushButton*>(QStringLiteral("aboutOk"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    QVERIFY(ok->isDefault());
}

void AboutDialogTest::okCloses() {
    help::HelpWindow help;
    AboutDialog about(help);
    about.show();
    // The click is sent only once the window is exposed, so it reaches a button that is really on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("aboutOk")), Qt::LeftButton);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void AboutDialogTest::linkOpensTheHelpContents() {
    help::HelpWindow help;
    AboutDialog about(help);
    about.show();
    auto* link = about.findChild<QLabel*>(QStringLiteral("aboutLink"));
    // Emits the label's linkActivated signal directly through the meta-object with a help: link,
    // as a click on the link would, so no mouse position inside the text is needed. The help
    // window must be visible right after, with no turn of the event loop.
    QVERIFY(QMetaObject::invokeMethod(link, "linkActivated", Q_ARG(QString, "help:contents")));
    QVERIFY(help.isVisible());
    QCOMPARE(help.CurrentPage(), help::ContentsPage());
    QCOMPARE(help.CurrentTitle(), QStringLiteral("Sonvale Help"));
}

void AboutDialogTest::f1OpensTheAboutPage() {
    help::HelpWindow help;
    AboutDialog about(help);
    about.show();
    about.activateWindow();
    // F1 goes to the active window, so the dialog must be active before the key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&about));
    QTest::keyClick(&about, Qt::Key_F1);
    // QTRY_VERIFY keeps processing events until the help window shows or the wait times out.
    QTRY_VERIFY(help.isVisible());
    QCOMPARE(help.CurrentPage(), help::PageFor(help::HelpContext::About));
    QCOMPARE(help.CurrentTitle(), QStringLiteral("About Sonvale"));
}

std::unique_ptr<QObject> MakeAboutDialogTest() {
    return std::make_unique<AboutDialogTest>();
}

}  // namespace sonvale::testing

#include "AboutDialogTest.moc"
