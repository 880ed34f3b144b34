#pragma once

#include <QWidget>

namespace sonvale {

class HostedControl;

/// `rc1`: where the hosted control's own window lies in the main window. It shows the surface
/// the control paints and repaints whenever the control has painted.
class MeterWidget final : public QWidget {
    Q_OBJECT

public:
    MeterWidget(HostedControl& control, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HostedControl& control_;
};

}  // namespace sonvale
