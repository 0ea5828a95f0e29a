/*
 * Two native event filters look at the raw xcb events that Qt receives and pass the matching
 * top-level widget to a callback. Each constructor installs its filter on the application and each
 * destructor removes it. Both filters return false whatever they find, so Qt still handles the
 * event as usual.
 */
#include "CloseRequests.h"

#include <QApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::uint32_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks for an existing atom only: a name unknown to the server gives 0, the same result
    // as a failed request.
    const auto cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return 0;
    const std::uint32_t a = reply->atom;
    // xcb allocates the reply with malloc and leaves it to the caller to free.
    std::free(reply);
    return a;
}

} // namespace

close_request_watch::close_request_watch(std::function<void(QWidget*)> requested)
    : requested_(std::move(requested))
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    protocols_ = atom(x11->connection(), "WM_PROTOCOLS");
    delete_window_ = atom(x11->connection(), "WM_DELETE_WINDOW");
    // With either atom 0 the filter is not installed, so Qt never has it compare events with an
    // unset atom.
    if (protocols_ && delete_window_)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

close_request_watch::~close_request_watch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool close_request_watch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client. Masked off, 0xA1 becomes 0x21, which is
    // XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* m = static_cast<const xcb_client_message_event_t*>(message);
    if (m->format != 32 || m->type != protocols_ || m->data.data32[0] != delete_window_)
        return false;
    // internalWinId() reads the id without creating a native window, which winId() would do for
    // each widget that has none yet.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() == m->window && requested_)
            requested_(w);
    return false;
}

window_destroyed_watch::window_destroyed_watch(std::function<void(QWidget*)> destroyed)
    : destroyed_(std::move(destroyed))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

window_destroyed_watch::~window_destroyed_watch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool window_destroyed_watch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* d = static_cast<const xcb_destroy_notify_event_t*>(message);
    // Our own windows, destroyed by the toolkit, are no longer top-levels
    // with that id by the time the report comes.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() == d->window && w->isVisible() && destroyed_)
            destroyed_(w);
    return false;
}

} // namespace platform
