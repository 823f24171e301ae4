#pragma once
// TProgressPace: long operations report several times per frame; painting the
// progress and letting events run on every report costs more than the work.
// Due() says when the next screen update may happen: at most about 30 times a
// second, which still lets Esc through well within 50 ms.
#include <QElapsedTimer>

namespace vv {

class TProgressPace {
public:
    static constexpr qint64 IntervalMs = 33;

    // True on the first call and then once the interval has passed; each true
    // starts the next interval.
    bool Due() {
        if (FClock.isValid() && FClock.elapsed() < IntervalMs) return false;
        FClock.start();
        return true;
    }

    // A new operation: its first report is due at once, so an Esc already
    // waiting cancels it however short it is.
    void Restart() { FClock.invalidate(); }

private:
    QElapsedTimer FClock;
};

} // namespace vv
