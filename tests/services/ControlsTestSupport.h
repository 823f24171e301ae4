#pragma once
// Helpers of the controls' tests: counting beeps and events, and watching
// for a modal window.
#include "platform/qt/Application.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Counts the program's beeps while alive.
struct BeepCounter {
    int count = 0;
    BeepCounter() { vv::BeepSound = [this] { ++count; }; }
    ~BeepCounter() { vv::BeepSound = [] { QApplication::beep(); }; }
};

// Calls action once with the first modal widget that comes up (checked every
// few milliseconds while the event loop runs).
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> action) : FAction(std::move(action)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && !FDone) {
                FDone = true;
                FTimer.stop();
                FAction(modal);
            }
        });
        FTimer.start(5);
    }
    bool Done() const { return FDone; }

private:
    std::function<void(QWidget*)> FAction;
    QTimer FTimer;
    bool FDone = false;
};
