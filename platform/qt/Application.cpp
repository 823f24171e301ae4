/*
 * Extends QApplication so that every delivered event passes through notify. There, tooltip events
 * become the program's own hint window, and any exception a handler lets escape is caught. The
 * shown hint is tracked in FHintControl and hidden by a single-shot timer, by input, by leaving
 * the control or by entering an unrelated widget. Caught exceptions go to OnException or a plain
 * message box. Objects given to Own live until the destructor pops them, newest first.
 */
#include "Application.h"

#include "Cursors.h"
#include "HintWindow.h"
#include "MessageBoxes.h"
#include "platform/core/Exceptions.h"

#include <QHelpEvent>
#include <QScreen>
#include <QTimer>

namespace vv {

namespace {
// Where the pointer's hot spot sits above the hint: the hint goes just below
// an arrow cursor.
constexpr int CursorHeightMargin = 20;

// The widget whose tooltip a help event at w shows: w or its nearest
// ancestor inside the same window that has one.
QWidget* HintOwner(QWidget* w) {
    // Stops after the window widget, so widgets inside a window never use a tooltip from a parent
    // window.
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (!w->toolTip().isEmpty()) return w;
    return nullptr;
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    FTitle = applicationName();
    FHintHideTimer = new QTimer(this);
    FHintHideTimer->setSingleShot(true);
    // Each shown hint disappears HintHidePause milliseconds after it appears, unless it was
    // cancelled earlier.
    connect(FHintHideTimer, &QTimer::timeout, this, &TApplication::CancelHint);
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { FTerminated = true; });
    FHintWindowClass = [] { return std::make_unique<THintWindow>(); };
    // Hints start on, so the window is made here directly; SetShowHint(true) would return early on
    // the unchanged value.
    FHintWindow = FHintWindowClass();
}

TApplication::~TApplication() {
    // The hint window goes first. Owned objects then go newest first, the reverse of the order Own
    // received them.
    FHintWindow.reset();
    while (!FOwned.empty()) FOwned.pop_back();
}

TApplication* TApplication::Instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

// Kept apart from Qt's display name, which window systems append to every
// window caption.
void TApplication::SetTitle(const QString& title) { FTitle = title; }

void TApplication::HandleException(QObject* sender, const std::exception& e) {
    // Releases any mouse grab first, so the report's box gets the clicks that a grabbing widget
    // would otherwise take.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    try {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (...) {
        // A failing report must not take the program down with it.
    }
}

void TApplication::ShowException(const std::exception& e) {
    QString message = QString::fromUtf8(e.what());
    // Example: "Disk full" ends in 'l', which sorts above '.', so it becomes "Disk full."; "Done!"
    // and "Done." are left as they are.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) message += QLatin1Char('.');
    MessageBox(message, FTitle, QMessageBox::Critical);
}

void TApplication::Terminate() {
    FTerminated = true;
    quit();
}

void TApplication::NormalizeTopMosts() { ++FTopMostLevel; }

void TApplication::RestoreTopMosts() {
    // The level never drops below zero, so an unmatched restore does nothing.
    if (FTopMostLevel > 0) --FTopMostLevel;
}

void TApplication::SetHintWindowClass(THintWindowClass hintClass) {
    FHintWindowClass = std::move(hintClass);
    // SetShowHint ignores an unchanged value, so switching hints off and on is what replaces a
    // live window with one of the new class.
    if (FShowHint) {
        SetShowHint(false);
        SetShowHint(true);
    }
}

void TApplication::SetShowHint(bool value) {
    if (value == FShowHint) return;
    FShowHint = value;
    if (value)
        FHintWindow = FHintWindowClass ? FHintWindowClass() : std::make_unique<THintWindow>();
    else {
        FHintHideTimer->stop();
        FHintWindow.reset();
        FHintControl = nullptr;
    }
}

void TApplication::CancelHint() {
    FHintHideTimer->stop();
    FHintControl = nullptr;
    if (FHintWindow && FHintWindow->isVisible()) FHintWindow->ReleaseHint();
}

bool TApplication::ShowHintFor(QWidget* widget, const QPoint& globalPos) {
    QWidget* owner = HintOwner(widget);
    if (!owner || !FHintWindow) {
        CancelHint();
        return owner != nullptr;
    }
    QScreen* screen = screenAt(globalPos);
    if (!screen) screen = primaryScreen();
    const int maxWidth = screen ? screen->geometry().width() : 640;
    QRect rect = FHintWindow->CalcHintRect(maxWidth, owner->toolTip());
    // The hint starts at the pointer's x position, CursorHeightMargin pixels below it.
    rect.moveTopLeft(globalPos + QPoint(0, CursorHeightMargin));
    FHintControl = owner;
    FHintWindow->ActivateHint(rect, owner->toolTip());
    FHintHideTimer->start(HintHidePause);
    return true;
}

bool TApplication::HelpContext(int context) { return OnHelp ? OnHelp(context, HelpFile) : false; }

std::unique_ptr<QObject> TApplication::Release(QObject* object) {
    for (auto it = FOwned.begin(); it != FOwned.end(); ++it)
        if (it->get() == object) {
            std::unique_ptr<QObject> released = std::move(*it);
            FOwned.erase(it);
            return released;
        }
    return nullptr;
}

bool TApplication::event(QEvent* event) {
    if (event->type() == QEvent::Quit) FTerminated = true;
    return QApplication::event(event);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        switch (event->type()) {
        case QEvent::ToolTip:
            // Tooltip events return here without reaching QApplication::notify, so Qt's own
            // tooltip never shows while hints are on.
            if (FShowHint && receiver->isWidgetType())
                return ShowHintFor(static_cast<QWidget*>(receiver), static_cast<QHelpEvent*>(event)->globalPos());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
            if (FHintControl) CancelHint();
            break;
        case QEvent::Leave:
            if (FHintControl && receiver == FHintControl) CancelHint();
            break;
        case QEvent::Enter:
            // Entering the hinted control passes through its parents first.
            if (FHintControl && receiver->isWidgetType()) {
                auto* entered = static_cast<QWidget*>(receiver);
                // The hint stays while the entered widget is a parent on the way to the hinted
                // control, or takes its tooltip from that control.
                if (!entered->isAncestorOf(FHintControl) && HintOwner(entered) != FHintControl) CancelHint();
            }
            break;
        default: break;
        }
        return QApplication::notify(receiver, event);
    } catch (const EAbort&) {
        // A user's cancel: the command unwinds without a word.
    } catch (const ENotImplemented& e) {
        // Resets any cursor the failing command left, then shows the message; a failure of that
        // box is swallowed too.
        SetScreenCursor(crDefault);
        try {
            ShowInformation(QString::fromUtf8(e.what()));
        } catch (...) {}
    } catch (const std::exception& e) {
        HandleException(receiver, e);
    } catch (...) {
        // Exceptions not derived from std::exception reach the same hook as a generic Exception.
        HandleException(receiver, Exception("Unknown exception"));
    }
    return false;
}

std::function<void()> BeepSound = [] { QApplication::beep(); };

void Beep() {
    // An emptied BeepSound makes Beep silent.
    if (BeepSound) BeepSound();
}

} // namespace vv
