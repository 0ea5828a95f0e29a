/*
 * Polls every 10 milliseconds until a visible message box is the active modal window, then passes
 * it to the callback, once.
 */
#include "boxes.h"

#include <QApplication>
#include <QTimer>

namespace test_support {

void when_box_shows(std::function<void(QMessageBox*)> answer)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the answer, which may run an event loop in which the timer would fire
        // again.
        poll->stop();
        poll->deleteLater();
        answer(box);
    });
    poll->start();
}

} // namespace test_support
