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
    BeepCounter() {
        vv::BeepSound = [this] { ++count; };
    }
    ~BeepCounter() {
        vv::BeepSound = [] { QApplication::beep(); };
    }
};

// Offers every modal widget that comes up (checked every few milliseconds
// while an event loop runs) to action until it takes one by returning true.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<bool(QWidget*)> action) : FAction(std::move(action)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || FDone || FBusy) return;
            FBusy = true; // the action may run event loops of its own
            FDone = FAction(modal);
            FBusy = false;
            if (FDone) FTimer.stop();
        });
        FTimer.start(5);
    }
    bool Done() const { return FDone; }

private:
    std::function<bool(QWidget*)> FAction;
    bool FBusy = false;
    QTimer FTimer;
    bool FDone = false;
};
