/*
 * Draws an SVG icon at whatever pixel size is asked for, reading the document once at construction
 * and parsing its default size, which sets the drawn size. paint turns the logical rectangle into
 * device pixels and asks pixmap, which renders through QSvgRenderer, greys the image for the
 * disabled mode and keeps it in the shared QPixmapCache under path, size and mode.
 */
#include "app/resources/SvgIconEngine.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace sonvale::icons {
namespace {

// A document that cannot be opened comes back empty, which DefaultSizeOf turns into an empty size
// and so a null icon.
QByteArray ReadDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QSize DefaultSizeOf(const QByteArray& document) {
    if (document.isEmpty()) {
        return {};
    }
    QSvgRenderer renderer(document);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

// A disabled glyph keeps its shape in a light grey: darker parts stay a little darker, so a
// two-tone glyph still reads.
void MakeDisabled(QImage& image) {
    // Each premultiplied pixel is unpremultiplied to read its grey, then premultiplied again;
    // alpha keeps 70% and grey maps into 140 to 229, so opaque black becomes 140,144,150 at alpha
    // 178.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = qUnpremultiply(line[x]);
            const int alpha = qAlpha(pixel) * 7 / 10;
            const int grey = 140 + qGray(pixel) * 35 / 100;
            line[x] = qPremultiply(qRgba(grey, grey + 4, grey + 10, alpha));
        }
    }
}

}  // namespace

SvgIconEngine::SvgIconEngine(const QString& path)
    : path_(path), document_(ReadDocument(path)), defaultSize_(DefaultSizeOf(document_)) {}

void SvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                          QIcon::State state) {
    // Example: a 17×17 rect at device pixel ratio 2 asks for a 34×34 pixmap, which then draws back
    // into 17×17 logical pixels.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    drawn.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, drawn);
}

QSize SvgIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (defaultSize_.isEmpty()) {
        return {};
    }
    // Fits the default size inside the request and keeps its shape: a 24×24 document asked for
    // 17×34 gives 17×17.
    return defaultSize_.scaled(size, Qt::KeepAspectRatio);
}

QPixmap SvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    const QSize drawn = actualSize(size, mode, state);
    if (drawn.isEmpty()) {
        return {};
    }
    const bool disabled = mode == QIcon::Disabled;
    // The key leaves out the state, so every state of a mode shares one pixmap, and every mode but
    // Disabled draws the same.
    const QString cacheKey = QStringLiteral("sonvale-svg:%1:%2x%3:%4")
                                 .arg(path_)
                                 .arg(drawn.width())
                                 .arg(drawn.height())
                                 .arg(disabled ? 1 : 0);
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached)) {
        return cached;
    }

    QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QSvgRenderer renderer(document_);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(drawn)));
    }
    if (disabled) {
        MakeDisabled(image);
    }
    QPixmap result = QPixmap::fromImage(image);
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QIconEngine* SvgIconEngine::clone() const {
    return new SvgIconEngine(*this);
}

QString SvgIconEngine::key() const {
    return QStringLiteral("sonvale-svg");
}

bool SvgIconEngine::isNull() {
    return defaultSize_.isEmpty();
}

}  // namespace sonvale::icons
