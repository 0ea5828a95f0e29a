// Starts the program as main does, clicks the given buttons 20 ms apart
// from 100 ms on, and ends the main window after end_ms: "close" asks it to
// close, "destroy" destroys its window as another X client can (`xdotool
// windowclose`). Without an X server, the window system's report of that is
// handed to the program as the X11 plugin hands it. Prints the monotonic
// time of the end and the log's line count then.
//
// shutdown_driver <buttons, e.g. "3434"> <end_ms> [close|destroy]

#include "TApplication.h"
#include "uFrmVorlank.h"
#include "uProgram.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

void destroy_window(QWidget* w)
{
    const auto id = static_cast<xcb_window_t>(w->winId());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        xcb_destroy_window(other, id);
        xcb_flush(other);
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
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "close") != 0 && std::strcmp(argv[3], "destroy") != 0)) {
        std::fprintf(stderr, "usage: shutdown_driver <buttons> <end_ms> [close|destroy]\n");
        return 2;
    }
    const QString buttons = QString::fromLatin1(argv[1]);
    const int end_ms = std::atoi(argv[2]);
    const bool destroy = argc == 4 && std::strcmp(argv[3], "destroy") == 0;

    TApplication app(argc, argv);
    StartProgram();

    for (int i = 0; i < buttons.size(); ++i)
        QTimer::singleShot(100 + 20 * i, FrmVorlank, [c = buttons[i]] {
            QPushButton* b = c == '1' ? FrmVorlank->Button1
                           : c == '2' ? FrmVorlank->Button2
                           : c == '3' ? FrmVorlank->Button3
                                      : FrmVorlank->Button4;
            b->click();
        });
    // A window is destroyed once it is on screen, as a person sees it.
    std::function<void()> end = [destroy, &end] {
        if (destroy && !(FrmVorlank->windowHandle() && FrmVorlank->windowHandle()->isExposed())) {
            QTimer::singleShot(50, FrmVorlank, end);
            return;
        }
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("closing %lld %d\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    FrmVorlank->memMsg->blockCount());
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
