#pragma once
// The application object: title, the hook that exceptions escaping event
// handlers reach, the hint window class, help requests and the small
// services the forms ask of "the application" (process pending events, beep).
#include <QApplication>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace vv {

class THintWindow;

// Receives an exception that escaped an event handler; sender is the object
// whose event was being delivered (may be null).
using TExceptionEvent = std::function<void(QObject* sender, const std::exception& e)>;
// Creates the application's hint window.
using THintWindowClass = std::function<std::unique_ptr<THintWindow>()>;
// Opens help for a context in a help file; returns true when help was shown.
using THelpEvent = std::function<bool(int helpContext, const QString& helpFile)>;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The running TApplication; null when the QApplication is of another kind.
    static TApplication* Instance();

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);

    // Called for every exception that leaves an event handler, except the
    // silent EAbort and ENotImplemented (which shows its information box).
    // Unassigned: the exception is shown in a plain message box.
    TExceptionEvent OnException;
    void HandleException(QObject* sender, const std::exception& e);
    // The plain report: a message box titled with the application title, the
    // error icon and OK; a full stop is added when the last character sorts
    // above ".".
    void ShowException(const std::exception& e);

    // True once the application has been asked to quit.
    bool Terminated() const { return FTerminated; }
    void Terminate();

    // Bracket a report shown over stay-on-top windows; calls nest. The window
    // managers we run under already keep the newest stay-on-top window (the
    // report) above the others, so only the nesting is tracked.
    void NormalizeTopMosts();
    void RestoreTopMosts();
    int TopMostLevel() const { return FTopMostLevel; }

    // Hints: every tooltip of the program is shown in a window of this class.
    void SetHintWindowClass(THintWindowClass hintClass);
    // Switching hints on creates the hint window, switching off frees it.
    void SetShowHint(bool value);
    THintWindow* HintWindow() const { return FHintWindow.get(); }
    void CancelHint();
    // Milliseconds a hint stays up.
    int HintHidePause = 2500;

    // Help: the help file in use and the viewer hook.
    QString HelpFile;
    THelpEvent OnHelp;
    bool HelpContext(int context);

    // Objects owned by the application, freed before it goes (first-in,
    // last-out). Release hands ownership back.
    template <class T> T* Own(std::unique_ptr<T> object) {
        T* raw = object.get();
        FOwned.push_back(std::move(object));
        return raw;
    }
    std::unique_ptr<QObject> Release(QObject* object);

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    bool ShowHintFor(QWidget* widget, const QPoint& globalPos);

    QString FTitle;
    bool FTerminated = false;
    int FTopMostLevel = 0;
    bool FShowHint = true;
    THintWindowClass FHintWindowClass;
    std::unique_ptr<THintWindow> FHintWindow;
    QPointer<QWidget> FHintControl;
    QTimer* FHintHideTimer = nullptr;
    std::vector<std::unique_ptr<QObject>> FOwned;
};

// Sounds the system beep through BeepSound (the system's beep unless
// replaced, as tests do to count beeps).
void Beep();
extern std::function<void()> BeepSound;

} // namespace vv
