/*
 * Tests the icon set: every icon renders at 16 and 32 pixels and at double scale with a plausible
 * share of drawn pixels, the stop glyph's square has sharp pixel edges, the disabled record glyph
 * turns grey and fainter, and every icon's name converts back to the icon and has a resource file.
 * Each icon yields three rendering rows, and the older uppercase names are also checked against
 * the icons they map to.
 */
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "app/AppTests.h"
#include "app/resources/Icons.h"

// Registering Icon as a metatype lets it be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(sonvale::icons::Icon)

namespace sonvale::testing {
namespace {

using icons::Icon;

// The share of the image's pixels that are not fully transparent.
double Coverage(const QImage& image) {
    // Any pixel with alpha above zero counts as covered, even one that is only partly transparent.
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    // For example, 64 covered pixels of a 16 by 16 image give 0.25.
    return double(covered) / (image.width() * image.height());
}

}  // namespace

class IconsTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyIconRendersWithPixels_data();
    void everyIconRendersWithPixels();
    void glyphEdgesFallOnPixelEdges_data();
    void glyphEdgesFallOnPixelEdges();
    void disabledGlyphIsGrey();
    void namesAndResources();
};

void IconsTest::everyIconRendersWithPixels_data() {
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("scale");
    // Each icon gets three rows: 16 and 32 pixels at normal scale, and 16 pixels at double scale.
    for (const Icon icon : icons::AllIcons) {
        const QByteArray name = icons::NameOf(icon).toLatin1();
        QTest::addRow("%s 16 px", name.constData()) << icon << 16 << 1.0;
        QTest::addRow("%s 32 px", name.constData()) << icon << 32 << 1.0;
        QTest::addRow("%s 16 px at 200 %%", name.constData()) << icon << 16 << 2.0;
    }
}

void IconsTest::everyIconRendersWithPixels() {
    QFETCH(Icon, icon);
    QFETCH(int, size);
    QFETCH(qreal, scale);

    const QIcon drawn = icons::Get(icon);
    QVERIFY(!drawn.isNull());
    const QPixmap pixmap = drawn.pixmap(QSize(size, size), scale);
    // For example, 16 pixels at scale 2.0 must give a 32 by 32 pixmap whose device pixel ratio is
    // 2.
    const int devicePixels = qRound(size * scale);
    QCOMPARE(pixmap.size(), QSize(devicePixels, devicePixels));
    QCOMPARE(pixmap.devicePixelRatio(), scale);

    const QImage image = pixmap.toImage();
    const double coverage = Coverage(image);
    // The bounds reject a nearly blank image and a nearly filled square; at 16 pixels, more than
    // about 20 of the 256 pixels must be drawn.
    QVERIFY2(coverage > 0.08, qPrintable(QStringLiteral("coverage %1").arg(coverage)));
    QVERIFY2(coverage < 0.95, qPrintable(QStringLiteral("coverage %1").arg(coverage)));
}

void IconsTest::glyphEdgesFallOnPixelEdges_data() {
    // The stop glyph's square spans 4 to 12 of 16 units; drawn from SVG at the device size, its
    // edges are whole pixels, with no blurred column either side.
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("scale");
    QTest::addRow("16 px") << 16 << 1.0;
    QTest::addRow("32 px") << 32 << 1.0;
    QTest::addRow("16 px at 200 %%") << 16 << 2.0;
    QTest::addRow("24 px") << 24 << 1.0;
}

void IconsTest::glyphEdgesFallOnPixelEdges() {
    QFETCH(int, size);
    QFETCH(qreal, scale);

    const QImage image = icons::Get(Icon::StopGlyph).pixmap(QSize(size, size), scale).toImage();
    // The image width is in device pixels, so at 32 wide the square spans columns 8 to 23: column
    // 7 must be fully transparent, 8 and 23 fully opaque, and 24 transparent again; at 24 wide the
    // span is 6 to 17.
    const int left = image.width() * 4 / 16;
    const int right = image.width() * 12 / 16;
    const int middle = image.height() / 2;
    QCOMPARE(qAlpha(image.pixel(left - 1, middle)), 0);
    QCOMPARE(qAlpha(image.pixel(left, middle)), 255);
    QCOMPARE(qAlpha(image.pixel(right - 1, middle)), 255);
    QCOMPARE(qAlpha(image.pixel(right, middle)), 0);
}

void IconsTest::disabledGlyphIsGrey() {
    const QIcon record = icons::Get(Icon::RecordGlyph);
    const QImage normal = record.pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage();
    const QImage disabled = record.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
    // The centre pixel lies inside the record glyph in both states.
    const QColor red = normal.pixelColor(8, 8);
    const QColor grey = disabled.pixelColor(8, 8);
    QVERIFY(red.red() > red.blue() + 100);
    QVERIFY(grey.alpha() > 0);
    QVERIFY(grey.alpha() < red.alpha());
    // Grey means the red and blue channels are within 12 of each other; the corner pixel must stay
    // transparent in the disabled state.
    QVERIFY(qAbs(grey.red() - grey.blue()) <= 12);
    QCOMPARE(qAlpha(disabled.pixel(0, 0)), 0);
}

void IconsTest::namesAndResources() {
    for (const Icon icon : icons::AllIcons) {
        const QString name = icons::NameOf(icon);
        QVERIFY(icons::FromName(name) == std::optional<Icon>(icon));
        QVERIFY2(QFile::exists(icons::ResourcePath(icon)), qPrintable(name));
    }
    // The uppercase names map to icons, but the lookup is case-sensitive, so the lowercase form of
    // the same name fails.
    QVERIFY(icons::FromName(u"MAINICON") == std::optional<Icon>(Icon::Program));
    QVERIFY(icons::FromName(u"PAUSEICON") == std::optional<Icon>(Icon::Paused));
    QVERIFY(icons::FromName(u"PLAYICON") == std::optional<Icon>(Icon::Playing));
    QVERIFY(icons::FromName(u"RECICON") == std::optional<Icon>(Icon::Recording));
    QVERIFY(icons::FromName(u"WAVICON") == std::optional<Icon>(Icon::WavDocument));
    QVERIFY(icons::FromName(u"vox-paused") == std::optional<Icon>(Icon::VoxPausedGlyph));
    QVERIFY(icons::FromName(u"mainicon") == std::nullopt);
    QVERIFY(icons::FromName(u"") == std::nullopt);
    QVERIFY(icons::FromName(u"speaker") == std::nullopt);
}

std::unique_ptr<QObject> MakeIconsTest() {
    return std::make_unique<IconsTest>();
}

}  // namespace sonvale::testing

#include "IconsTest.moc"
