#pragma once
// Runs the GUI thread's events for a while, or until a condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace vv::test {

inline void PumpEvents(int milliseconds, const std::function<bool()>& until = {}) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (until && until()) return;
        QThread::msleep(1);
    }
}

} // namespace vv::test
