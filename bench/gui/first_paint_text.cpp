// A second peer, for reading the figures: the empty window with one line of
// Chinese text in the program's font, i.e. the least any window showing such
// text pays for the font set-up.
#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    QFont face;
    face.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    face.setPixelSize(11);
    window.setFont(face);
    window.resize(565, 495);
    auto* label = new QLabel(QStringLiteral("普通（正常）连接演示"), &window);
    label->move(320, 16);
    exit_after_first_paint watch;
    window.installEventFilter(&watch);
    window.show();
    app.exec();
    return 1;
}
