#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs fn on the next modal dialog as soon as it is shown: call it before the
// action whose handler runs the dialog's own event loop.
inline void whenModal(std::function<void(QWidget *)> fn)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            fn(modal);
        }
    });
    poll->start(5);
}
