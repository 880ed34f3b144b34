#pragma once

#include <QImage>
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <string>
#include <vector>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ComPtr.h"
#include "platform/windows/ChildWindows.h"

namespace sonvale {

/// The one recording control the program hosts, made as any host makes it: through the class
/// registry by its ProgID (registering the library installed beside the program, once, when it
/// is not registered yet), loaded with the main window's stored design state, and active in
/// place in a host window whose surface the program shows. Its notifications are dispatched from
/// Qt's event loop; its two stop events arrive as signals.
class HostedControl final : public QObject {
    Q_OBJECT

public:
    /// Makes the control, or says why it cannot in `error` and answers null.
    static std::unique_ptr<HostedControl> Create(std::string* error);
    ~HostedControl() override;

    kora486::IKORA486Ctrl& Ctrl() { return *ctrl_.Get(); }

    /// Activates the control in place in a window of `width` × `height` pixels.
    bool Activate(int width, int height, std::string* error);
    /// The control's window as it last painted itself; null before activation.
    QImage Surface() const;

Q_SIGNALS:
    /// The control's window painted itself.
    void Painted();
    void RecordingStopped(int errorCode);
    void PlaybackStopped(int errorCode);

private:
    class EventSink;

    HostedControl() = default;
    bool Connect(std::string* error);
    /// Watches the thread's wake descriptors, which a new window of the control adds to.
    void WatchNotifications();

    kora486::ComPtr<kora486::IKORA486Ctrl> ctrl_;
    kora486::ComPtr<kora486::IConnectionPoint> events_;
    kora486::ComPtr<kora486::IDispatch> sink_;
    uint32_t cookie_ = 0;
    kora486::WindowHandle hostWindow_ = 0;
    kora486::WindowHandle controlWindow_ = 0;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

/// The 84 bytes of the main window's stored design state for its control: white, 15 segments,
/// green, yellow and red, 240 × 17 pixels.
std::vector<uint8_t> MainWindowDesignState();

}  // namespace sonvale
