/*
 * Checks how TApplication handles exceptions thrown from event handlers, how its wait cursor
 * nests, its dialog strings, its hint window and quitting. RunInHandler queues an action on a
 * zero-delay timer and waits, so the action runs inside the event loop as a real handler would.
 * MessageBoxCatcher accepts modal message boxes and records them. HookRecorder takes over
 * OnException for one test. Tests without a hook see the default report, which is a message box.
 * quitMarksTerminated leaves the application terminated, which is why the runner executes this
 * class last.
 */
#include "PlatformQtTests.h"

#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/HintWindow.h"
#include "platform/qt/ResourceStrings.h"

#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vv;

namespace {

// Delivers a timer event whose handler runs action, as an event handler of
// the program would.
void RunInHandler(std::function<void()> action) {
    // The timer is bound to a local QObject, so it cannot fire after this call returns; the 20 ms
    // wait gives the event loop time to deliver it.
    QObject target;
    QTimer::singleShot(0, &target, std::move(action));
    QTest::qWait(20);
}

// Closes the next modal message box and remembers its icon and text.
struct MessageBoxCatcher {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int seen = 0;
    QTimer timer;
    // The catcher polls every 5 ms because a message box runs its own nested event loop; the timer
    // keeps firing inside that loop while the handler is blocked.
    MessageBoxCatcher() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                icon = box->icon();
                ++seen;
                // Accepting the box closes it, which lets the throwing handler's report return.
                box->accept();
            }
        });
        timer.start(5);
    }
};

struct HookRecorder {
    QStringList messages;
    QList<QObject*> senders;
    HookRecorder() {
        // The hook replaces any earlier OnException; the destructor resets it to nullptr so that
        // later tests fall back to message boxes.
        TApplication::Instance()->OnException = [this](QObject* sender, const std::exception& e) {
            senders << sender;
            messages << QString::fromUtf8(e.what());
        };
    }
    ~HookRecorder() { TApplication::Instance()->OnException = nullptr; }
};

} // namespace

void ApplicationTest::exceptionFromHandlerReachesHook() {
    HookRecorder hook;
    QObject target;
    // This exception comes from a plain timer handler, yet the hook still receives its message and
    // a non-null sender.
    QTimer::singleShot(0, &target, [] { throw EInvalidGraphicOperation("GIF encoded data is corrupt"); });
    QTest::qWait(20);
    QCOMPARE(hook.messages, QStringList{"GIF encoded data is corrupt"});
    QVERIFY(hook.senders.value(0) != nullptr);
    // The program goes on handling events.
    bool later = false;
    RunInHandler([&] { later = true; });
    QVERIFY(later);
}

void ApplicationTest::abortIsSilent() {
    HookRecorder hook;
    MessageBoxCatcher boxes;
    RunInHandler([] { throw EAbort(); });
    QCOMPARE(hook.messages.size(), 0);
    QCOMPARE(boxes.seen, 0);
}

void ApplicationTest::notImplementedShowsInformationOnly() {
    HookRecorder hook;
    MessageBoxCatcher boxes;
    // The hourglass is set first, so the check at the end shows that reporting the exception
    // resets the cursor to crDefault.
    SetScreenCursor(crHourGlass);
    RunInHandler([] { throw ENotImplemented(); });
    QCOMPARE(boxes.seen, 1);
    QCOMPARE(boxes.text, QString("Function not yet implemented"));
    QCOMPARE(boxes.icon, QMessageBox::Information);
    QCOMPARE(hook.messages.size(), 0);
    QCOMPARE(ScreenCursor(), crDefault);
}

void ApplicationTest::foreignExceptionIsReported() {
    HookRecorder hook;
    RunInHandler([] { throw std::runtime_error("from the library"); });
    // A thrown value that is not a std::exception still reaches the hook, with the text "Unknown
    // exception".
    RunInHandler([] { throw 42; });
    QCOMPARE(hook.messages, (QStringList{"from the library", "Unknown exception"}));
}

void ApplicationTest::failingHookDoesNotEscape() {
    // This hook throws again; the test passes only if that second exception is contained and
    // events keep running.
    TApplication::Instance()->OnException = [](QObject*, const std::exception&) { throw std::runtime_error("again"); };
    RunInHandler([] { throw Exception("first"); });
    TApplication::Instance()->OnException = nullptr;
    bool alive = false;
    RunInHandler([&] { alive = true; });
    QVERIFY(alive);
}

// The rows show that a full stop is appended only when the last character sorts above '.'. A
// letter gets one, '.' itself does not, '!' sorts below and is kept as it is, '?' sorts above and
// becomes "?.", and an empty message stays empty.
void ApplicationTest::plainReportAddsFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full"
                            << "Disk full.";
    QTest::newRow("full stop") << "Disk full."
                               << "Disk full.";
    QTest::newRow("exclamation sorts below") << "Disk full!"
                                             << "Disk full!";
    QTest::newRow("question mark sorts above") << "Disk full?"
                                               << "Disk full?.";
    QTest::newRow("empty") << ""
                           << "";
}

void ApplicationTest::plainReportAddsFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    MessageBoxCatcher boxes;
    TApplication::Instance()->SetTitle("ZD Gif Vavavezo");
    RunInHandler([&] { throw Exception(message.toStdString()); });
    QCOMPARE(boxes.seen, 1);
    QCOMPARE(boxes.text, shown);
    QCOMPARE(boxes.icon, QMessageBox::Critical);
}

void ApplicationTest::waitCursorNests() {
    SetScreenCursor(crCross);
    // There is no matching BeginWaitCursor here, so the cursor must stay crCross.
    EndWaitCursor(); // unmatched: nothing happens
    QCOMPARE(ScreenCursor(), crCross);
    BeginWaitCursor();
    BeginWaitCursor();
    QCOMPARE(ScreenCursor(), crHourGlass);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Two begins need two ends: after only the first end the hourglass remains, and the second end
    // restores the cursor that was there before.
    EndWaitCursor();
    QCOMPARE(ScreenCursor(), crHourGlass);
    EndWaitCursor();
    QCOMPARE(ScreenCursor(), crCross);
    // Going back to crDefault must also remove Qt's override cursor.
    SetScreenCursor(crDefault);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void ApplicationTest::resourceStringsOfTheDialogs() {
    QCOMPARE(LoadStr(65362), QString("Error"));
    QCOMPARE(LoadStr(65403), QString("OK"));
    QCOMPARE(LoadStr(61254), QString("Details"));
    // The loaded strings are Qt templates with %1, %2 and %3 placeholders, which the arg calls
    // fill in.
    QCOMPARE(LoadStr(65320).arg("Disk failure", "00000005", "5"),
             QString("Disk failure.\r\nError Code: 00000005 (5)."));
    QCOMPARE(LoadStr(65321).arg("vavavezo", "Oops."), QString("Exception in module vavavezo.\r\nOops."));
    QCOMPARE(LoadStr(61160), QString("Customize Speedbar"));
    QCOMPARE(LoadStr(65407), QString("&Help"));
    // An identifier with no string yields an empty result, not an error.
    QVERIFY(LoadStr(1).isEmpty());
}

void ApplicationTest::tooltipsGoThroughHintWindow() {
    TApplication* app = TApplication::Instance();
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton("New", &window);
    button->setToolTip("New");
    auto* plain = new QWidget(&window);
    plain->setGeometry(100, 0, 50, 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QPoint global = button->mapToGlobal(QPoint(5, 5));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), global);
    QApplication::sendEvent(button, &help);
    THintWindow* hint = app->HintWindow();
    QVERIFY(hint && hint->isVisible());
    QCOMPARE(hint->Caption(), QString("New"));
    // The hint is placed 20 pixels below the global point of the help event.
    QCOMPARE(hint->pos(), global + QPoint(0, 20));

    // Any key press on the widget hides the visible hint.
    QTest::keyClick(button, Qt::Key_A);
    QVERIFY(!hint->isVisible());

    // A widget without a hint (nor a parent with one) shows none.
    QHelpEvent none(QEvent::ToolTip, QPoint(5, 5), plain->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(plain, &none);
    QVERIFY(!hint->isVisible());
}

namespace {
// This empty subclass exists only so that dynamic_cast can tell which factory built the hint
// window.
class MarkedHintWindow : public THintWindow {};
} // namespace

void ApplicationTest::hintWindowClassIsReplaced() {
    TApplication* app = TApplication::Instance();
    // Setting the class replaces the current hint window at once. Switching hints off destroys it,
    // and switching them back on rebuilds it from the current class.
    app->SetHintWindowClass([] { return std::make_unique<MarkedHintWindow>(); });
    QVERIFY(dynamic_cast<MarkedHintWindow*>(app->HintWindow()));
    app->SetShowHint(false);
    QVERIFY(app->HintWindow() == nullptr);
    app->SetShowHint(true);
    QVERIFY(dynamic_cast<MarkedHintWindow*>(app->HintWindow()));
    // Restoring the plain class keeps ordinary hint windows for the tests that follow.
    app->SetHintWindowClass([] { return std::make_unique<THintWindow>(); });
    QVERIFY(!dynamic_cast<MarkedHintWindow*>(app->HintWindow()));
}

void ApplicationTest::quitMarksTerminated() {
    TApplication* app = TApplication::Instance();
    QVERIFY(!app->Terminated());
    QEvent quit(QEvent::Quit);
    // Sending a Quit event straight to the application sets Terminated.
    QApplication::sendEvent(app, &quit);
    QVERIFY(app->Terminated());
}
