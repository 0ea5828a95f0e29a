// Starts the program as main does, clicks the given buttons 20 ms apart
// from 100 ms on, and closes the main window after close_ms. Prints the
// monotonic time of the close and the log's line count then.
//
// shutdown_driver <buttons, e.g. "3434"> <close_ms>

#include "TApplication.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: shutdown_driver <buttons> <close_ms>\n");
        return 2;
    }
    const QString buttons = QString::fromLatin1(argv[1]);
    const int close_ms = std::atoi(argv[2]);

    TApplication app(argc, argv);
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);

    for (int i = 0; i < buttons.size(); ++i)
        QTimer::singleShot(100 + 20 * i, FrmVorlank, [c = buttons[i]] {
            QPushButton* b = c == '1' ? FrmVorlank->Button1
                           : c == '2' ? FrmVorlank->Button2
                           : c == '3' ? FrmVorlank->Button3
                                      : FrmVorlank->Button4;
            b->click();
        });
    QTimer::singleShot(close_ms, FrmVorlank, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("closing %lld %d\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    FrmVorlank->memMsg->blockCount());
        std::fflush(stdout);
        FrmVorlank->close();
    });
    Application->Run();
    return 0;
}
