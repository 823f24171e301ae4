/*
 * Tests the error dialog that InstallErrorDialog hooks into the application's exception handling.
 * Exceptions thrown from event handlers bring the dialog up, and the tests check its texts,
 * details panel, help context and the chain of exception handlers. Most go through ShowError,
 * which schedules the throw on a zero timer and uses a ModalWatcher to catch the dialog once it is
 * modal, run the checks on it and dismiss it with OK. The dialog is one shared object that
 * outlives each test, so tests that set OnErrorMessage, OnHelp or DefaultErrorHelpContext reset
 * them afterwards. previousHandlerTakesPrecedence removes the dialog and installs it again before
 * its last check.
 */
#include "ControlsTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "services/ErrorDialog.h"
#include "services/ShadowLabel.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace vv;

namespace {

// The file name of the running executable, which the details text names as the module.
QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

// Raises an exception from an event handler and lets inspect look at the
// error dialog it brings up; the dialog is then closed with OK. Top-most
// windows are normalised while the dialog shows and restored after it.
void ShowError(std::function<void()> raise, std::function<void(TQvErrorDialog&)> inspect) {
    // Records the top-most level while the dialog is up; -1 would mean that the watcher never ran
    // its action.
    int topMostLevelShown = -1;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<TQvErrorDialog*>(modal);
        // Any other modal window is passed over, and the watcher keeps polling until the error
        // dialog appears.
        if (!dialog) return false;
        topMostLevelShown = TApplication::Instance()->TopMostLevel();
        inspect(*dialog);
        dialog->OKBtn->click();
        return true;
    });
    QObject target;
    // The throw runs later from the event loop, not from this call, so it reaches the
    // application's exception handler as a handler's error would. Because the timer is tied to
    // target, it is dropped if this function returns first.
    QTimer::singleShot(0, &target, std::move(raise));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.Done(), 3000);
    // After OK the dialog holds no current exception. The top-most level was 1 while the dialog
    // showed and must be back to 0 now.
    QVERIFY(ErrorDialog->CurrentException() == nullptr);
    QCOMPARE(topMostLevelShown, 1);
    QCOMPARE(TApplication::Instance()->TopMostLevel(), 0);
}

// Reads the details panel's text, which is filled when the details open.
QString Details(TQvErrorDialog& dialog) { return dialog.MessageText->toPlainText(); }

} // namespace

class ErrorDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallErrorDialog(); }
    void texts_data();
    void texts();
    void detailsOpenAndClose();
    void missingAddress();
    void helpOnlyWithContext();
    void secondExceptionGoesToMessageBox();
    void hookMayRewriteMessage();
    void previousHandlerTakesPrecedence();
    void nothingAfterQuit();
};

void ErrorDialogTest::texts_data() {
    QTest::addColumn<int>("kind"); // 0 Exception, 1 I/O error, 2 OS error, 3 runtime_error
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("detailText");
    QTest::addColumn<QString>("className");
    QTest::newRow("plain") << 0 << "GIF encoded data is corrupt" << 0 << "GIF encoded data is corrupt."
                           << "GIF encoded data is corrupt."
                           << "Exception";
    // A trailing full stop is not detected, so a second one is appended, giving "Done..".
    QTest::newRow("ends with full stop") << 0 << "Done." << 0 << "Done.."
                                         << "Done.."
                                         << "Exception";
    QTest::newRow("blanks trimmed") << 0 << " \t padded \r\n"
                                    << 0 << "padded."
                                    << "padded."
                                    << "Exception";
    // With CRLF line breaks the short text keeps only the first line, while the details turn CRLF
    // into LF and add the full stop at the end.
    QTest::newRow("several lines") << 0 << "First line\r\nSecond line" << 0 << "First line"
                                   << "First line\nSecond line."
                                   << "Exception";
    // Bare line feeds do not split the short text: it keeps both lines.
    QTest::newRow("bare line feeds") << 0 << "First\nSecond" << 0 << "First\nSecond."
                                     << "First\nSecond."
                                     << "Exception";
    QTest::newRow("I/O error 5") << 1 << "Access denied" << 5 << "Access denied."
                                 << "Access denied.\nError Code: 00000005 (5)."
                                 << "EInOutError";
    // The code is printed as eight hexadecimal digits and then as a signed int, which turns
    // negative once the top bit is set.
    QTest::newRow("OS error, top bit") << 2 << "Failure" << int(0x80070005) << "Failure."
                                       << "Failure.\nError Code: 80070005 (-2147024891)."
                                       << "EOSError";
    // An exception outside the program's own hierarchy is still shown, under its standard class
    // name.
    QTest::newRow("foreign") << 3 << "vector::_M_range_check" << 0 << "vector::_M_range_check."
                             << "vector::_M_range_check."
                             << "std::runtime_error";
}

void ErrorDialogTest::texts() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QString, shortText);
    QFETCH(QString, detailText);
    QFETCH(QString, className);
    // Converted before the lambda so that the exceptions receive a std::string captured by value.
    const std::string text = message.toStdString();
    ShowError(
        [=] {
            switch (kind) {
            case 1: throw EInOutError(text, code);
            case 2: throw EOSError(text, code);
            case 3: throw std::runtime_error(text);
            default: throw Exception(text);
            }
        },
        [&](TQvErrorDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Error"));
            QCOMPARE(dialog.OKBtn->text(), QString("OK"));
            QCOMPARE(dialog.ErrorText->text(), shortText);
            QVERIFY(!dialog.DetailsShown());
            QCOMPARE(dialog.DetailsBtn->text(), QString("&Details >>"));
            QVERIFY(dialog.DetailsBtn->isEnabled());
            // Closed, the dialog is 108 pixels high. Opening the details adds the 144-pixel panel,
            // giving 252.
            QCOMPARE(dialog.height(), 108);
            QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

            dialog.DetailsBtn->click();
            QCOMPARE(dialog.DetailsBtn->text(), QString("<< &Details"));
            QCOMPARE(dialog.height(), 252);
            // The details begin with a line naming the module, followed by the detail text of the
            // row.
            QCOMPARE(Details(dialog), "Exception in module " + ProgramName() + ".\n" + detailText);
            QCOMPARE(dialog.ErrorType->text(), className);
            QVERIFY(dialog.TypeLabel->isEnabled());
            // Where the throw happened: in this program, so the module-relative
            // address is known.
            QVERIFY(QRegularExpression("^[0-9A-F]{8,16}$").match(dialog.ErrorAddress->text()).hasMatch());
            // All zeros is what an exception that was never thrown shows (see missingAddress), so
            // a thrown one must differ.
            QVERIFY(dialog.ErrorAddress->text() != "00000000");
            QVERIFY(dialog.AddrLabel->isEnabled());
        });
}

void ErrorDialogTest::detailsOpenAndClose() {
    ShowError([] { throw Exception("Reopened"); },
              [](TQvErrorDialog& dialog) {
                  // Two rounds check that the panel can open and close repeatedly with the same
                  // results.
                  for (int round = 0; round < 2; ++round) {
                      dialog.DetailsBtn->click();
                      QVERIFY(dialog.DetailsShown());
                      QCOMPARE(dialog.DetailsPanel->height(), 144);
                      QVERIFY(dialog.DetailsPanel->isEnabled());
                      QCOMPARE(Details(dialog), "Exception in module " + ProgramName() + ".\nReopened.");
                      dialog.MessageText->setPlainText("stale"); // refilled on the next opening
                      dialog.DetailsBtn->click();
                      QVERIFY(!dialog.DetailsShown());
                      QCOMPARE(dialog.DetailsPanel->height(), 0);
                      QVERIFY(!dialog.DetailsPanel->isEnabled());
                      // Closing shrinks the panel to 0, disables it and brings the dialog back to
                      // its closed height.
                      QCOMPARE(dialog.height(), 108);
                  }
              });
    // Each showing starts closed, even after it was left open.
    ShowError([] { throw Exception("Left open"); }, [](TQvErrorDialog& dialog) { dialog.DetailsBtn->click(); });
    ShowError([] { throw Exception("Next"); },
              [](TQvErrorDialog& dialog) {
                  QVERIFY(!dialog.DetailsShown());
                  QCOMPARE(dialog.height(), 108);
              });
}

void ErrorDialogTest::missingAddress() {
    // An exception object that was never thrown has no address.
    const Exception neverThrown("Reported directly");
    ModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<TQvErrorDialog*>(modal);
        if (!dialog) return false;
        dialog->DetailsBtn->click();
        // QCOMPARE and QVERIFY expand to a bare return, which the bool-returning watcher action
        // cannot contain. This void inner lambda holds them, and even a failing check still
        // reaches the OK click below, so the modal dialog is closed.
        [&] {
            QCOMPARE(dialog->ErrorAddress->text(), QString("00000000"));
            QVERIFY(!dialog->AddrLabel->isEnabled());
            QCOMPARE(Details(*dialog), "Exception in module " + ProgramName() + ".\nReported directly.");
        }();
        dialog->OKBtn->click();
        return true;
    });
    // The exception is handed over directly, not through the event loop. The watcher's timer fires
    // inside the dialog's own modal loop, so Done is already true when this call returns.
    ErrorDialog->HandleApplicationException(nullptr, neverThrown);
    QVERIFY(watcher.Done());
}

void ErrorDialogTest::helpOnlyWithContext() {
    TApplication* app = TApplication::Instance();
    QList<QPair<int, QString>> requests;
    app->HelpFile = "vavavezo.hlp";
    // Records each help request with its context and file, so the test can check how many were
    // made.
    app->OnHelp = [&](int context, const QString& file) {
        requests << qMakePair(context, file);
        return true;
    };
    ShowError([] { throw Exception("No help"); },
              [](TQvErrorDialog& dialog) {
                  QCOMPARE(dialog.HelpContext(), 0);
                  // Without a help context, F1 must not request help.
                  QTest::keyClick(&dialog, Qt::Key_F1);
              });
    QCOMPARE(requests.size(), 0);
    ShowError([] { throw Exception("With help", 7); },
              [](TQvErrorDialog& dialog) {
                  QCOMPARE(dialog.HelpContext(), 7);
                  QVERIFY(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
                  // F2 asks for nothing; only the F1 with context 7 leads to the single recorded
                  // request.
                  QTest::keyClick(&dialog, Qt::Key_F2);
                  QTest::keyClick(&dialog, Qt::Key_F1);
              });
    QCOMPARE(requests, (QList<QPair<int, QString>>{{7, "vavavezo.hlp"}}));
    // Asking for help leaves the application's help file unchanged.
    QCOMPARE(app->HelpFile, QString("vavavezo.hlp"));
    // A context set for the whole program applies to exceptions without one.
    DefaultErrorHelpContext = 12;
    ShowError([] { throw Exception("Default help"); },
              [](TQvErrorDialog& dialog) { QCOMPARE(dialog.HelpContext(), 12); });
    // Both values are reset because the application and the dialog outlast this test.
    DefaultErrorHelpContext = 0;
    app->OnHelp = nullptr;
}

void ErrorDialogTest::secondExceptionGoesToMessageBox() {
    QString boxText;
    ShowError([] { throw Exception("First failure"); },
              [&](TQvErrorDialog& dialog) {
                  // A nested watcher is needed because the outer one is busy running this inspect
                  // callback, so it would not look at the message box.
                  ModalWatcher boxWatcher([&](QWidget* modal) {
                      auto* box = qobject_cast<QMessageBox*>(modal);
                      if (!box) return false;
                      boxText = box->text();
                      box->accept();
                      return true;
                  });
                  // A second exception arrives while the first dialog is still up. It goes to a
                  // plain message box, and the dialog keeps its text and stays visible.
                  QTimer::singleShot(0, &dialog, [] { throw EReadError(SReadError); });
                  QTRY_VERIFY_WITH_TIMEOUT(boxWatcher.Done(), 3000);
                  QCOMPARE(dialog.ErrorText->text(), QString("First failure."));
                  QVERIFY(dialog.isVisible());
              });
    QCOMPARE(boxText, QString("Stream read error."));
}

void ErrorDialogTest::hookMayRewriteMessage() {
    // The hook changes the message and then throws. The dialog still shows the rewritten text, so
    // a failing hook neither loses its change nor keeps the dialog from showing.
    ErrorDialog->OnErrorMessage = [](const std::exception&, QString& message) {
        message = "Rewritten: " + message;
        throw std::runtime_error("the hook fails");
    };
    ShowError([] { throw Exception("Original"); },
              [](TQvErrorDialog& dialog) { QCOMPARE(dialog.ErrorText->text(), QString("Rewritten: Original.")); });
    ErrorDialog->OnErrorMessage = nullptr;
}

void ErrorDialogTest::previousHandlerTakesPrecedence() {
    TApplication* app = TApplication::Instance();
    // Releasing the dialog from the application and resetting the pointer frees it. The guarded
    // pointer turns null and the application is left without an exception handler.
    app->Release(ErrorDialog.data()).reset();
    QVERIFY(ErrorDialog.isNull());
    QVERIFY(!app->OnException);

    QStringList seen;
    // This handler is in place before the dialog is installed, so the dialog must pass exceptions
    // on to it instead of showing itself.
    app->OnException = [&](QObject*, const std::exception& e) { seen << e.what(); };
    InstallErrorDialog();
    InstallErrorDialog(); // replacing keeps the handler it found
    QObject target;
    {
        bool dialogShown = false;
        // Any modal window is closed so that nothing blocks. A shown error dialog would set
        // dialogShown and fail the check below.
        ModalWatcher watcher([&](QWidget* modal) {
            dialogShown = qobject_cast<TQvErrorDialog*>(modal) != nullptr;
            modal->close();
            return true;
        });
        QTimer::singleShot(0, &target, [] { throw Exception("To the old handler"); });
        // 50 ms lets the zero timer fire and the old handler run.
        QTest::qWait(50);
        QVERIFY(!dialogShown);
        QCOMPARE(seen, QStringList{"To the old handler"});
    }

    // Freeing the dialog puts the old handler back.
    app->Release(ErrorDialog.data()).reset();
    QTimer::singleShot(0, &target, [] { throw Exception("Again"); });
    QTest::qWait(50);
    QCOMPARE(seen, (QStringList{"To the old handler", "Again"}));
    // Cleared so that the newly installed dialog takes the exceptions again, which the ShowError
    // call then confirms.
    app->OnException = nullptr;
    InstallErrorDialog();
    ShowError([] { throw Exception("Back to the dialog"); }, [](TQvErrorDialog&) {});
}

void ErrorDialogTest::nothingAfterQuit() {
    int prepared = 0;
    // Counts message preparation; after Terminate the hook must not run at all.
    ErrorDialog->OnErrorMessage = [&](const std::exception&, QString&) { ++prepared; };
    QString boxText;
    ModalWatcher boxWatcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Closes whatever modal window appears and keeps only a message box's text.
        if (box) boxText = box->text();
        modal->close();
        return true;
    });
    // Once the application is quitting, an exception goes to a message box showing its message
    // with a full stop instead of to the dialog.
    TApplication::Instance()->Terminate();
    QObject target;
    QTimer::singleShot(0, &target, [] { throw Exception("While quitting"); });
    QTRY_VERIFY_WITH_TIMEOUT(boxWatcher.Done(), 3000);
    QCOMPARE(boxText, QString("While quitting."));
    QCOMPARE(prepared, 0);
}

// The application object must exist before initTestCase installs the dialog into it.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    app.SetTitle("ZD Gif Vavavezo");
    ErrorDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ErrorDialogTest.moc"
