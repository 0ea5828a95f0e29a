#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace platform {

// While it lives, tells of every close request that the window system sends
// to a top-level window. The toolkit drops such a request for a window that
// a modal box blocks; whoever shows the box can then carry it out later.
// Only X11 sends them this way; elsewhere nothing is told. UI thread only.
class close_request_watch : public QAbstractNativeEventFilter {
public:
    explicit close_request_watch(std::function<void(QWidget*)> requested);
    ~close_request_watch() override;
    close_request_watch(const close_request_watch&) = delete;
    close_request_watch& operator=(const close_request_watch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(QWidget*)> requested_;
    std::uint32_t protocols_ = 0;
    std::uint32_t delete_window_ = 0;
};

// While it lives, tells of every top-level window whose window in the
// window system was destroyed by another client (as `xdotool windowclose`
// does) instead of being asked to close: the toolkit itself takes no notice
// and would leave the program running without a window. Only X11 reports
// it; elsewhere nothing is told. UI thread only.
class window_destroyed_watch : public QAbstractNativeEventFilter {
public:
    explicit window_destroyed_watch(std::function<void(QWidget*)> destroyed);
    ~window_destroyed_watch() override;
    window_destroyed_watch(const window_destroyed_watch&) = delete;
    window_destroyed_watch& operator=(const window_destroyed_watch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(QWidget*)> destroyed_;
};

} // namespace platform
