/*
 * Gives the application its look from three parts that must agree: a fixed set of colours fed into
 * the palette, the style sheet read from the face resources, and the Fusion style. ApplyTheme sets
 * the style, then the palette, then the sheet. ButtonFaceColor and its drawing-colour form give
 * the button face to code that paints its own background.
 */
#include "app/theme/Theme.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

#include "app/resources/FaceResources.h"

namespace sonvale::theme {
namespace {

// The style sheet names the same colours; the theme test checks that they agree.
constexpr QRgb Window = 0xffffff;
constexpr QRgb Text = 0x1f2933;
constexpr QRgb QuietText = 0x7b8794;
constexpr QRgb DisabledText = 0x9aa5b1;
constexpr QRgb ButtonFace = 0xeef1f5;
constexpr QRgb FaintFace = 0xf4f6f8;
constexpr QRgb Line = 0xc5ccd6;
constexpr QRgb DarkLine = 0x9aa5b1;
constexpr QRgb Shadow = 0x616e7c;
constexpr QRgb Accent = 0x2f6fb3;
constexpr QRgb VisitedAccent = 0x24588f;

}  // namespace

QString StyleSheet() {
    EnsureFaceResources();
    QFile file(QStringLiteral(":/sonvale/theme/sonvale.qss"));
    // A missing resource gives an empty sheet, which ApplyTheme reports as false.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QPalette Palette() {
    QPalette palette;
    const auto all = [&palette](QPalette::ColorRole role, QRgb rgb) {
        // setColor without a group sets the colour in every group, so the disabled overrides below
        // must come after these calls.
        palette.setColor(role, QColor(rgb));
    };
    all(QPalette::Window, Window);
    all(QPalette::WindowText, Text);
    all(QPalette::Base, Window);
    all(QPalette::AlternateBase, FaintFace);
    all(QPalette::Text, Text);
    all(QPalette::PlaceholderText, QuietText);
    all(QPalette::Button, ButtonFace);
    all(QPalette::ButtonText, Text);
    all(QPalette::BrightText, Window);
    all(QPalette::Light, Window);
    all(QPalette::Midlight, FaintFace);
    all(QPalette::Mid, Line);
    all(QPalette::Dark, DarkLine);
    all(QPalette::Shadow, Shadow);
    all(QPalette::Highlight, Accent);
    all(QPalette::HighlightedText, Window);
    all(QPalette::Link, Accent);
    all(QPalette::LinkVisited, VisitedAccent);
    all(QPalette::ToolTipBase, Window);
    all(QPalette::ToolTipText, Text);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(DisabledText));
    }
    return palette;
}

bool ApplyTheme(QApplication& application) {
    // When Fusion cannot be created, the current style stays and the palette and sheet are still
    // applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(fusion);
    }
    application.setPalette(Palette());
    const QString sheet = StyleSheet();
    // The palette is already set when the sheet is missing, so the program still gets the theme's
    // colours.
    if (sheet.isEmpty()) {
        return false;
    }
    application.setStyleSheet(sheet);
    return true;
}

QColor ButtonFaceColor() {
    return QColor(ButtonFace);
}

kora486::COLORREF ButtonFaceColorRef() {
    const QColor face = ButtonFaceColor();
    // Repacks the channels for the control: 0xeef1f5 becomes the drawing colour 0x00f5f1ee.
    return kora486::RGB(static_cast<uint8_t>(face.red()), static_cast<uint8_t>(face.green()),
                        static_cast<uint8_t>(face.blue()));
}

}  // namespace sonvale::theme
