// Starts the program as main does, clicks the given buttons 20 ms apart
// from 100 ms on, and ends the main window after end_ms: "close" asks it to
// close, "destroy" destroys its window as another X client can (`xdotool
// windowclose`). Without an X server, the window system's report of that is
// handed to the program as the X11 plugin hands it. "idle" waits on from
// end_ms until every worker has ended, then opens test.mdb with the first
// button, so that the grid shows the table, and closes. Prints the monotonic
// time of the end, the log's line count, the resident memory (kB) before
// the first click and at the end, and the grid's rows.
//
// shutdown_driver <buttons, e.g. "3434"> <end_ms> [close|destroy|idle]

#include "TApplication.h"
#include "ThreadCount.h"
#include "uFrmVorlank.h"
#include "uProgram.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

long resident_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void destroy_window(QWidget* w)
{
    const auto id = static_cast<xcb_window_t>(w->winId());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        xcb_generic_error_t* error = xcb_request_check(other, xcb_destroy_window_checked(other, id));
        if (xcb_connection_has_error(other) || error)
            std::fprintf(stderr, "could not destroy the window: %s\n", error ? "X error" : "no connection");
        std::free(error);
        xcb_disconnect(other);
        return;
    }
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = id;
    event.window = id;
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string how = argc == 4 ? argv[3] : "close";
    if (argc < 3 || argc > 4 || (how != "close" && how != "destroy" && how != "idle")) {
        std::fprintf(stderr, "usage: shutdown_driver <buttons> <end_ms> [close|destroy|idle]\n");
        return 2;
    }
    const QString buttons = QString::fromLatin1(argv[1]);
    const int end_ms = std::atoi(argv[2]);
    const bool destroy = how == "destroy";
    const bool idle = how == "idle";

    TApplication app(argc, argv);
    StartProgram();
    long rss_at_start = -1;
    QTimer::singleShot(99, FrmVorlank, [&rss_at_start] { rss_at_start = resident_kb(); });

    for (int i = 0; i < buttons.size(); ++i)
        QTimer::singleShot(100 + 20 * i, FrmVorlank, [c = buttons[i]] {
            QPushButton* b = c == '1' ? FrmVorlank->Button1
                           : c == '2' ? FrmVorlank->Button2
                           : c == '3' ? FrmVorlank->Button3
                                      : FrmVorlank->Button4;
            b->click();
        });
    // A window is destroyed once it is on screen, as a person sees it.
    std::function<void()> end = [destroy, idle, &end, &rss_at_start] {
        if ((destroy && !(FrmVorlank->windowHandle() && FrmVorlank->windowHandle()->isExposed()))
            || (idle && platform::workers_running() > 0)) {
            QTimer::singleShot(50, FrmVorlank, end);
            return;
        }
        if (idle) {
            FrmVorlank->Button1->click();
            QCoreApplication::processEvents();
        }
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("closing %lld %d %ld %ld %d\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    FrmVorlank->memMsg->blockCount(), rss_at_start, resident_kb(),
                    FrmVorlank->DBGrid1->model()->rowCount());
        std::fflush(stdout);
        if (destroy)
            destroy_window(FrmVorlank);
        else
            FrmVorlank->close();
    };
    QTimer::singleShot(end_ms, FrmVorlank, end);
    Application->Run();
    return 0;
}
