#pragma once

#include <QByteArray>
#include <QIconEngine>
#include <QString>

namespace sonvale::icons {

/// An icon drawn from an SVG document at exactly the size asked for, in device pixels, so that it
/// is sharp at every scale. The disabled mode is a light grey of the same shape.
class SvgIconEngine final : public QIconEngine {
public:
    /// `path` names the document (a resource or a file); it is read once, here.
    explicit SvgIconEngine(const QString& path);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    SvgIconEngine(const SvgIconEngine&) = default;

    QString path_;
    QByteArray document_;
    QSize defaultSize_;  // empty when the document does not parse
};

}  // namespace sonvale::icons
