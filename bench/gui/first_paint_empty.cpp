// The peer: an empty Qt window of the same size, ending at its first paint.
#include "first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(565, 495);
    exit_after_first_paint watch;
    window.installEventFilter(&watch);
    window.show();
    app.exec();
    return 1;
}
