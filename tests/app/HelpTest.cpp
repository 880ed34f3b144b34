/*
 * Tests the help window: each help context opens its titled page, the contents page links every
 * context's page, each page's links stay inside the help and its pictures load, addresses outside
 * the help are refused, the Contents button returns to the contents page, and F1 in a window opens
 * its context's page. Every test builds its own HelpWindow. ReferencesOf walks the rendered
 * document to collect the addresses that the link and picture tests compare.
 */
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include "app/AppTests.h"
#include "app/help/HelpKey.h"
#include "app/help/HelpWindow.h"

namespace sonvale::testing {
namespace {

using help::HelpContext;

// Every link and picture of the page in the browser, as addresses resolved against the page.
struct PageReferences {
    // Anchor targets, resolved against the page, so they compare equal to the addresses that
    // PageFor gives.
    QList<QUrl> links;
    // Image names taken from image character formats, resolved the same way.
    QList<QUrl> pictures;
};

// Visits every fragment of every block; a fragment with an image format counts as a picture even
// if it is also a link, and anchors with an empty href, which only name a place, are skipped.
PageReferences ReferencesOf(const QTextBrowser& browser) {
    PageReferences found;
    const QUrl page = browser.source();
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat()) {
                found.pictures << page.resolved(QUrl(format.toImageFormat().name()));
            } else if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                found.links << page.resolved(QUrl(format.anchorHref()));
            }
        }
    }
    return found;
}

}  // namespace

class HelpTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachContextOpensItsPage_data();
    void eachContextOpensItsPage();
    void contentsLinksEveryPage();
    void linksAndPicturesResolve_data();
    void linksAndPicturesResolve();
    void onlyHelpPagesAreShown();
    void contentsButtonGoesHome();
    void f1OpensThePageOfItsWindow_data();
    void f1OpensThePageOfItsWindow();
};

void HelpTest::eachContextOpensItsPage_data() {
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("title");
    // The numbers are HelpContext values, stored as ints and cast back in the test.
    QTest::addRow("About") << 1 << QStringLiteral("About Sonvale");
    QTest::addRow("main window") << 5 << QStringLiteral("The Sonvale window");
    QTest::addRow("General Options") << 6 << QStringLiteral("General Options");
    QTest::addRow("Wave Options") << 7 << QStringLiteral("Wave Options");
    QTest::addRow("Time and Tone Options") << 8 << QStringLiteral("Time and Tone Options");
}

void HelpTest::eachContextOpensItsPage() {
    QFETCH(int, context);
    QFETCH(QString, title);

    help::HelpWindow help;
    QVERIFY(help.ShowContext(static_cast<HelpContext>(context)));
    QVERIFY(help.isVisible());
    QCOMPARE(help.CurrentPage(), help::PageFor(static_cast<HelpContext>(context)));
    QCOMPARE(help.CurrentTitle(), title);
    QCOMPARE(help.windowTitle(), QStringLiteral("Sonvale Help - ") + title);
    // The page text must begin with its title and run past 200 characters, so a missing or stub
    // page fails.
    QVERIFY(help.Browser().toPlainText().startsWith(title));
    QVERIFY(help.Browser().toPlainText().size() > 200);
}

void HelpTest::contentsLinksEveryPage() {
    help::HelpWindow help;
    QVERIFY(help.ShowContents());
    QCOMPARE(help.CurrentTitle(), QStringLiteral("Sonvale Help"));
    QCOMPARE(help.windowTitle(), QStringLiteral("Sonvale Help"));
    const QList<QUrl> links = ReferencesOf(help.Browser()).links;
    for (const HelpContext context : help::AllHelpContexts) {
        QVERIFY2(links.contains(help::PageFor(context)),
                 qPrintable(help::PageFor(context).toString()));
    }
}

void HelpTest::linksAndPicturesResolve_data() {
    QTest::addColumn<QUrl>("page");
    QTest::addRow("contents") << help::ContentsPage();
    for (const HelpContext context : help::AllHelpContexts) {
        // Rows are named by the context's integer value, giving one row per context plus the
        // contents page.
        QTest::addRow("%d", static_cast<int>(context)) << help::PageFor(context);
    }
}

void HelpTest::linksAndPicturesResolve() {
    QFETCH(QUrl, page);
    help::HelpWindow help;
    QVERIFY(help.ShowPage(page));
    const PageReferences references = ReferencesOf(help.Browser());
    for (const QUrl& link : references.links) {
        // Any link that IsHelpPage rejects fails the row and prints its address.
        QVERIFY2(help::IsHelpPage(link), qPrintable(link.toString()));
    }
    for (const QUrl& picture : references.pictures) {
        // The browser's own loadResource finds the picture the same way rendering does; a null
        // image means it could not be loaded.
        const QImage image =
            help.Browser().loadResource(QTextDocument::ImageResource, picture).value<QImage>();
        QVERIFY2(!image.isNull(), qPrintable(picture.toString()));
    }
}

void HelpTest::onlyHelpPagesAreShown() {
    help::HelpWindow help;
    // The refused addresses are an outside web page, a help resource that does not exist, a
    // resource that is not a help page, a local file, and an empty address.
    for (const char* address : {"https://example.org/help.html", "qrc:/sonvale/help/missing.html",
                                "qrc:/sonvale/icons/main.svg", "file:///etc/passwd", ""}) {
        QVERIFY2(!help.ShowPage(QUrl(QLatin1String(address))), address);
    }
    // With every address refused, the window must stay hidden and keep no current page.
    QVERIFY(!help.isVisible());
    QVERIFY(help.CurrentPage().isEmpty());
}

void HelpTest::contentsButtonGoesHome() {
    help::HelpWindow help;
    QVERIFY(help.ShowContext(HelpContext::WaveOptions));
    QPushButton* contents = nullptr;
    // The button is found by its text, ampersand included; if several match, the last one wins.
    for (QPushButton* button : help.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("&Contents")) {
            contents = button;
        }
    }
    QVERIFY(contents);
    QTest::mouseClick(contents, Qt::LeftButton);
    QCOMPARE(help.CurrentPage(), help::ContentsPage());
}

void HelpTest::f1OpensThePageOfItsWindow_data() {
    QTest::addColumn<bool>("modal");
    QTest::addRow("ordinary window") << false;
    QTest::addRow("modal dialog") << true;
}

void HelpTest::f1OpensThePageOfItsWindow() {
    QFETCH(bool, modal);

    help::HelpWindow help;
    QDialog window;
    window.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    help::InstallHelpKey(window, HelpContext::WaveOptions, help);
    window.show();
    window.activateWindow();
    // Waits for the dialog to become active so that the F1 key press reaches it.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_F1);
    // The key is handled through events, so this polls until the help window appears.
    QTRY_VERIFY(help.isVisible());
    QCOMPARE(help.CurrentPage(), help::PageFor(HelpContext::WaveOptions));
    // Help opened from a modal dialog must not be blocked by it.
    QCOMPARE(help.isModal(), modal);
    // From a modal dialog the help window itself becomes the active modal widget; otherwise no
    // modal widget exists.
    QCOMPARE(QApplication::activeModalWidget(), modal ? &help : nullptr);

    help.close();
    window.close();
}

std::unique_ptr<QObject> MakeHelpTest() {
    return std::make_unique<HelpTest>();
}

}  // namespace sonvale::testing

#include "HelpTest.moc"
