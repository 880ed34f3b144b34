#include "app/window/MeterWidget.h"

#include <QPainter>

#include "app/host/HostedControl.h"

namespace sonvale {

MeterWidget::MeterWidget(HostedControl& control, QWidget* parent)
    : QWidget(parent), control_(control) {
    setAccessibleName("Level meter");
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&control_, &HostedControl::Painted, this, qOverload<>(&QWidget::update));
}

void MeterWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage surface = control_.Surface();
    if (surface.isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // The control paints in device pixels of its own window: scaled as the window is.
    painter.drawImage(rect(), surface);
}

}  // namespace sonvale
