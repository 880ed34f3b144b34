/*
 * Tests the application theme: its style sheet, palette and button-face colour, and how checkable
 * tool buttons look when drawn. The drawing checks apply the theme, grab a 25 by 25 QToolButton
 * into an image and sample two pixels, comparing lightness and a blue-minus-red measure rather
 * than exact colours. cleanupTestCase clears the application's style sheet so later tests start
 * without it.
 */
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include "app/AppTests.h"
#include "app/resources/Icons.h"
#include "app/theme/Theme.h"

namespace sonvale::testing {
namespace {

struct SpeedButtonLook {
    QColor face;    // inside the frame, beside the glyph
    QColor border;  // the frame's top edge, mid-way along
};

// The 16-pixel glyph sits centred in 25 pixels, so (3, 12) samples the face left of it at
// mid-height and (12, 0) samples the top edge at its middle.
SpeedButtonLook LookOf(bool down, bool enabled) {
    QToolButton button;
    button.setCheckable(true);
    button.setChecked(down);
    button.setEnabled(enabled);
    button.setIcon(icons::Get(icons::Icon::StopGlyph));
    button.setIconSize(QSize(16, 16));
    button.setFixedSize(25, 25);
    const QImage image = button.grab().toImage();
    return {image.pixelColor(3, 12), image.pixelColor(12, 0)};
}

// Positive means a blue tint and near zero a grey; e.g. (200, 200, 230) gives 30.
int Blueness(const QColor& color) {
    return color.blue() - color.red();
}

}  // namespace

class ThemeTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase();
    void styleSheetNamesTheThemesColours();
    void buttonFaceForTheMeter();
    void applyingGivesTheApplicationItsLook();
    void speedButtonsShowDownAndUp();
};

void ThemeTest::cleanupTestCase() {
    qApp->setStyleSheet(QString());
}

void ThemeTest::styleSheetNamesTheThemesColours() {
    const QString sheet = theme::StyleSheet();
    QVERIFY(!sheet.isEmpty());
    for (const char* selector :
         {"QToolButton:checked", "QToolButton:checked:disabled", "QSlider::handle:horizontal",
          "QStatusBar", "QFrame#meterPanel", "QMenuBar", "QPushButton:default"}) {
        QVERIFY2(sheet.contains(QLatin1String(selector)), selector);
    }
    // The style sheet finds the meter panel by this object name, so the constant must stay in step
    // with the QFrame#meterPanel selector.
    QCOMPARE(QLatin1String(theme::MeterPanelName), QLatin1String("meterPanel"));
    const QPalette palette = theme::Palette();
    for (const QColor& colour : {theme::ButtonFaceColor(), palette.color(QPalette::Highlight),
                                 palette.color(QPalette::Text), palette.color(QPalette::Mid)}) {
        // Each colour must appear in the sheet in its #rrggbb form.
        QVERIFY2(sheet.contains(colour.name()), qPrintable(colour.name()));
    }
    QCOMPARE(palette.color(QPalette::Window), QColor(Qt::white));
}

void ThemeTest::buttonFaceForTheMeter() {
    const QColor face = theme::ButtonFaceColor();
    QCOMPARE(face, theme::Palette().color(QPalette::Button));
    // Built from the same components as the Qt face colour, so a face drawn with the COLORREF
    // matches the palette's button colour.
    QCOMPARE(theme::ButtonFaceColorRef(),
             kora486::RGB(static_cast<uint8_t>(face.red()), static_cast<uint8_t>(face.green()),
                          static_cast<uint8_t>(face.blue())));
    QCOMPARE(theme::ButtonFaceColorRef(), kora486::COLORREF{0x00f5f1ee});
}

void ThemeTest::applyingGivesTheApplicationItsLook() {
    QVERIFY(theme::ApplyTheme(*qApp));
    QCOMPARE(qApp->styleSheet(), theme::StyleSheet());
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor(Qt::white));
}

void ThemeTest::speedButtonsShowDownAndUp() {
    QVERIFY(theme::ApplyTheme(*qApp));
    const SpeedButtonLook up = LookOf(false, true);
    const SpeedButtonLook down = LookOf(true, true);
    const SpeedButtonLook upDisabled = LookOf(false, false);
    const SpeedButtonLook downDisabled = LookOf(true, false);

    // Up is a light neutral face; down is tinted and outlined in the accent.
    QVERIFY(up.face.lightness() > 225);
    QVERIFY(qAbs(Blueness(up.face)) < 12);
    QVERIFY(Blueness(down.face) > 15);
    QVERIFY(down.face.lightness() < up.face.lightness() - 8);
    QVERIFY(Blueness(down.border) > 60);
    // A disabled button that is down still looks down.
    QVERIFY(downDisabled.face.lightness() < upDisabled.face.lightness() - 8);
    QVERIFY(downDisabled.border.lightness() < upDisabled.border.lightness() - 40);
}

std::unique_ptr<QObject> MakeThemeTest() {
    return std::make_unique<ThemeTest>();
}

}  // namespace sonvale::testing

#include "ThemeTest.moc"
