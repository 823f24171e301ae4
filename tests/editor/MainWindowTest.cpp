// The main window as a whole: the start state, the enabling table, the save
// prompt's three answers, the check labels and the stored options.
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"
#include "editor/PictureDialog.h"
#include "platform/qt/Cursors.h"
#include "services/ShadowLabel.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace vv {

namespace {

// The button names in toolbar order. EnabledButtons walks them in this order, so every expected
// list must follow it.
const char* const AllButtons[] = {"NewBtn",  "OpenBtn",    "SaveBtn",      "SaveAsBtn", "InsertBtn",
                                  "CutBtn",  "CopyBtn",    "PasteBtn",     "DeleteBtn", "UpBtn",
                                  "DownBtn", "PreviewBtn", "GrayscaleBtn", "AboutBtn"};

// A mouse event with its own time stamp, as the window system delivers it.
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, quint64 timestamp) {
    // Every event hits point (2, 2) inside the widget. A release carries no held buttons, while a
    // press or double-click holds the given button. The explicit time stamp lets a test decide
    // which presses fall within a double-click interval.
    const QPoint pos(2, 2);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

// Records the key presses a widget gets.
class TKeyRecorder : public QObject {
public:
    // Events are filtered on the widget. Because eventFilter always returns false, each event
    // still reaches the widget. Pressed collects the key codes in arrival order.
    explicit TKeyRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QList<int> Pressed;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) Pressed << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

QStringList EnabledButtons(const TVavavezoForm& form) {
    // Lists the enabled buttons in AllButtons order, for direct comparison with expected lists.
    QStringList enabled;
    for (const char* name : AllButtons)
        if (ButtonEnabled(form, name)) enabled << QString::fromLatin1(name);
    return enabled;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The clipboard is cleared before each test, so Paste is enabled only by a Copy the test
    // itself makes.
    void init() { QApplication::clipboard()->clear(); }

    void startsEmpty() {
        TVavavezoForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("ZD Gif Vavavezo"));
        QCOMPARE(form.Status->text(), QStringLiteral("Ready"));
        QCOMPARE(form.size(), QSize(366, 421));
        QVERIFY(!form.Modified());
        QCOMPARE(form.FirstThumb(), -1);
        QVERIFY(!form.ImageScroll->isEnabled());
        QVERIFY(form.Pages->isTabVisible(form.Pages->indexOf(form.OptionsTab)));
        QVERIFY(!form.Pages->isTabVisible(form.Pages->indexOf(form.AnimationTab)));
        QVERIFY(!form.Pages->isTabVisible(form.Pages->indexOf(form.ImageTab)));
        // With no frames, only the commands that need no document are enabled.
        QCOMPARE(EnabledButtons(form), QStringList({"NewBtn", "OpenBtn", "InsertBtn", "AboutBtn"}));
        for (const QLabel* label : form.FrameLabels) QVERIFY(label->isHidden());
        QCOMPARE(form.ColorDepthCombo->currentText(), QStringLiteral("Frequency of use"));
    }

    void toolbarHasItsSectionsAndButtons() {
        TVavavezoForm form;
        QStringList captions;
        for (int i = 0; i < form.SpeedBar->SectionCount(); ++i) captions << form.SpeedBar->Sections(i)->Caption();
        QCOMPARE(captions, QStringList({"File", "Edit", "Image", "Help"}));
        QCOMPARE(form.PreviewBtn->Left(), 299);
        // The text after the bar is empty. customizationShowsTheShortHint expects only the part
        // before it, "Move Up".
        QCOMPARE(form.UpBtn->Hint(), QStringLiteral("Move Up|"));
        QVERIFY(form.NewBtn->Visible());
        QVERIFY(!form.GrayscaleBtn->Visible());
        QVERIFY(!form.AboutBtn->Visible());
    }

    void enablingFollowsTheSelection() {
        QTemporaryDir dir;
        TVavavezoForm form;
        // Three inserted frames with the last one current. So SaveBtn (no name), PasteBtn (nothing
        // copied) and DownBtn (last frame) are off.
        InsertFrames(form, dir, 3);
        // Unnamed, last frame current.
        QCOMPARE(EnabledButtons(form), QStringList({"NewBtn", "OpenBtn", "SaveAsBtn", "InsertBtn", "CutBtn", "CopyBtn",
                                                    "DeleteBtn", "UpBtn", "PreviewBtn", "GrayscaleBtn", "AboutBtn"}));
        form.SelectFrame(1, true);
        QVERIFY(ButtonEnabled(form, "UpBtn"));
        QVERIFY(ButtonEnabled(form, "DownBtn"));
        // The first frame cannot move up but can move down.
        form.SelectFrame(0, true);
        QVERIFY(!ButtonEnabled(form, "UpBtn"));
        QVERIFY(ButtonEnabled(form, "DownBtn"));
        QVERIFY(!ButtonEnabled(form, "SaveBtn")); // no file name yet
        form.CopyBtnClick();
        // Copy fills the clipboard, which enables Paste.
        QVERIFY(ButtonEnabled(form, "PasteBtn"));
    }

    void savePromptCancelKeepsWindowAndDocument() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        InsertFrames(form, dir, 1);
        QString question;
        // The handler answers Cancel and captures the question text.
        AnswerMessageBox(QMessageBox::Cancel, &question);
        // A cancelled save prompt makes close return false.
        QVERIFY(!form.close());
        QCOMPARE(question, QStringLiteral("Save changes to current animation?"));
        QVERIFY(form.isVisible());
        QVERIFY(form.Modified());
        QCOMPARE(form.Animation().Count(), 1);
    }

    void savePromptNoClosesWithoutSaving() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        InsertFrames(form, dir, 1);
        AnswerMessageBox(QMessageBox::No);
        QVERIFY(form.close());
        QVERIFY(form.DocumentFile().isEmpty());
    }

    void savePromptYesThenDismissedSaveAsStillCloses() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        InsertFrames(form, dir, 1);
        // Yes leads to Save As, which is then dismissed with an empty name. The window still
        // closes and no GIF is written.
        AnswerMessageBox(QMessageBox::Yes, nullptr, [] { ChooseInFileDialog(QString()); });
        QVERIFY(form.close());
        QVERIFY(form.DocumentFile().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList({"*.gif"}), QStringList());
    }

    void savePromptYesWithUnwritableFileKeepsWindow() {
        QTemporaryDir dir;
        // The file lives in a subfolder that is removed after opening, so saving back to the same
        // name fails.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        const QString target = dir.filePath(QStringLiteral("sub/out.gif"));
        {
            TVavavezoForm source;
            InsertFrames(source, dir, 1);
            source.Animation().SaveToFile(target.toStdString());
        }
        TVavavezoForm form;
        form.show();
        form.OpenFile(target);
        QCOMPARE(form.DocumentFile(), target);
        QCOMPARE(form.windowTitle(), QStringLiteral("ZD Gif Vavavezo - out.gif"));
        QVERIFY(ButtonEnabled(form, "SaveBtn"));
        InsertFrames(form, dir, 1);
        // One more frame is inserted before the folder is removed, so the document is modified and
        // closing will prompt.
        QVERIFY(QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively());

        QString error;
        // The nested handler answers the error box that follows Yes with OK and captures its text.
        AnswerMessageBox(QMessageBox::Yes, nullptr, [&error] { AnswerMessageBox(QMessageBox::Ok, &error); });
        QVERIFY(!form.close());
        QVERIFY(!error.isEmpty());
        QVERIFY(form.isVisible());
        QVERIFY(form.Modified());
        // After the failed save, the status line and the wait cursor level are back to their idle
        // state.
        QCOMPARE(form.Status->text(), QStringLiteral("Ready"));
        QCOMPARE(WaitCursorLevel(), 0);
        // The document stays modified, so closing prompts again; No ends the test.
        AnswerMessageBox(QMessageBox::No);
        QVERIFY(form.close());
    }

    void checkLabelsToggleOnSingleLeftClickOnly() {
        TVavavezoForm form;
        form.show();
        QVERIFY(!form.AlwaysOnTop->isChecked());
        // A right press leaves the box unchanged.
        SendMouse(form.AlwaysOnTopLabel, QEvent::MouseButtonPress, Qt::RightButton, 1000);
        QVERIFY(!form.AlwaysOnTop->isChecked());
        // A double-click as Qt delivers it: press, release, press, double-click.
        SendMouse(form.AlwaysOnTopLabel, QEvent::MouseButtonPress, Qt::LeftButton, 5000);
        SendMouse(form.AlwaysOnTopLabel, QEvent::MouseButtonRelease, Qt::LeftButton, 5050);
        SendMouse(form.AlwaysOnTopLabel, QEvent::MouseButtonPress, Qt::LeftButton, 5150);
        SendMouse(form.AlwaysOnTopLabel, QEvent::MouseButtonDblClick, Qt::LeftButton, 5150);
        SendMouse(form.AlwaysOnTopLabel, QEvent::MouseButtonRelease, Qt::LeftButton, 5200);
        QVERIFY(form.AlwaysOnTop->isChecked()); // only the first press counted
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // A single click later applies at once.
        SendMouse(form.AlwaysOnTopLabel, QEvent::MouseButtonPress, Qt::LeftButton, 9000);
        QVERIFY(!form.AlwaysOnTop->isChecked());
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        QVERIFY(form.ThumbnailsBox->isChecked());
        // The same rule holds for the Thumbnails label.
        QTest::mousePress(form.ThumbnailsLabel, Qt::LeftButton);
        QVERIFY(!form.ThumbnailsBox->isChecked());
    }

    void doubleClickOnTheToolbarOpensCustomization_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("free area") << QString();
        QTest::newRow("disabled button") << QStringLiteral("SaveBtn");
    }
    void doubleClickOnTheToolbarOpensCustomization() {
        QFETCH(QString, where);
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget* target = form.SpeedBar;
        // Five pixels from the bar's right end, past the last button.
        QPoint at(form.SpeedBar->width() - 5, 15); // right of the last button
        if (!where.isEmpty()) {
            TSpeedItem* item = form.findChild<TSpeedItem*>(where);
            // The button is disabled, yet a double-click on it still opens customisation.
            QVERIFY(!item->Enabled());
            target = item->Button();
            at = target->rect().center();
        }
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
        // QPointer becomes null when the window is deleted, which the tests check later.
        QPointer<TSpeedbarSetupWindow> window = form.SpeedBar->CustomizeWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        window->close();
    }

    void customizationShowsTheShortHint() {
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SpeedBar->ShowCustomizeWindow(0);
        QPointer<TSpeedbarSetupWindow> window = form.SpeedBar->CustomizeWindow();
        QVERIFY(window);
        // Third section, first button, whose hint "Move Up|" shows only its part before the bar.
        window->SectionList->setCurrentRow(2);
        window->ButtonsList->setCurrentRow(0);
        QCOMPARE(window->toolTip(), QStringLiteral("Move Up"));
        window->close();
    }

    // Closing the main window (as its close box or Ctrl+Q does) takes the
    // customisation window along; a close the save prompt cancels does not.
    void customizationClosesWithTheWindow() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        InsertFrames(form, dir, 1);
        form.SpeedBar->ShowCustomizeWindow(0);
        QPointer<TSpeedbarSetupWindow> window = form.SpeedBar->CustomizeWindow();
        QVERIFY(window);
        AnswerMessageBox(QMessageBox::Cancel);
        QVERIFY(!form.close());
        // The customisation window survives a close the prompt cancelled.
        QVERIFY(window && window->isVisible());
        AnswerMessageBox(QMessageBox::No);
        QVERIFY(form.close());
        // Waits for the window to be deleted, since that can happen after close returns.
        QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }));
        QVERIFY(!form.SpeedBar->Customizing());
    }

    void ctrlSOnAnUnnamedAnimationAsksForAName() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        InsertFrames(form, dir, 1);
        const QString path = dir.filePath(QStringLiteral("named.gif"));
        ChooseInFileDialog(path);
        // Ctrl+S on a document without a file name goes through the Save As dialog armed above.
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(form.DocumentFile(), path);
        QVERIFY(!form.Modified());
        QVERIFY(QFile::exists(path));
    }

    void insertKeyInACommentFieldReachesTheField_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("frame comment") << QStringLiteral("FrameComment");
        QTest::newRow("trailing comment") << QStringLiteral("TrailingComment");
    }
    void insertKeyInACommentFieldReachesTheField() {
        QFETCH(QString, field);
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        InsertFrames(form, dir, 1);
        auto* memo = form.findChild<QPlainTextEdit*>(field);
        // The field's page is made current so the field can take focus.
        form.Pages->setCurrentWidget(memo->parentWidget());
        memo->setFocus();
        TKeyRecorder keys(memo);
        // The Insert command would open its file dialog; close any that opens.
        bool dialogOpened = false;
        // A timer polls every 10 ms and closes any modal window, so an opened file dialog cannot
        // block keyClick.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&dialogOpened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogOpened = true;
                modal->close();
            }
        });
        closer.start(10);
        QTest::keyClick(memo, Qt::Key_Insert);
        closer.stop();
        QVERIFY(!dialogOpened);
        // The field received the Insert key itself, and only that key.
        QCOMPARE(keys.Pressed, QList<int>({Qt::Key_Insert}));
        // Outside the fields the key keeps its command.
        form.ImageScroll->setFocus();
        bool asked = false;
        // Away from the fields, Insert opens the file dialog, which is recorded and closed.
        WhenModal([&asked](QWidget* modal) {
            asked = qobject_cast<QFileDialog*>(modal) != nullptr;
            modal->close();
        });
        QTest::keyClick(form.ImageScroll, Qt::Key_Insert);
        QVERIFY(asked);
    }

    void flatButtonsOptionSwitchesTheBar() {
        TVavavezoForm form;
        QVERIFY(form.SpeedBar->Options() & sbFlatBtns);
        form.FlatBtns->setChecked(false);
        // Turning flat buttons off keeps the greyed-buttons option.
        QVERIFY(!(form.SpeedBar->Options() & sbFlatBtns));
        QVERIFY(form.SpeedBar->Options() & sbGrayedBtns);
    }

    void escWithoutLoadReachesTheFocusedControl() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        InsertFrames(form, dir, 2);
        form.FrameComment->setFocus();
        // With no load running, Esc leaves the document as it is and the field keeps taking typed
        // text.
        QTest::keyClick(form.FrameComment, Qt::Key_Escape);
        QCOMPARE(form.Animation().Count(), 2);
        QTest::keyClicks(form.FrameComment, QStringLiteral("hi"));
        QCOMPARE(form.FrameComment->toPlainText(), QStringLiteral("hi"));
    }

    void optionsAndFoldersAreStoredBetweenRuns() {
        QTemporaryDir dir;
        {
            TVavavezoForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Each option is flipped from its design state, so the next form proves it was stored.
            form.FlatBtns->setChecked(false);
            form.AlwaysOnTop->setChecked(true);
            form.ThumbnailsBox->setChecked(false);
            form.PictureOpenDialog()->SetInitialDir(dir.path());
            // Closing writes the options; the next form reads them when first shown.
            QVERIFY(form.close());
        }
        TVavavezoForm next;
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QVERIFY(!next.FlatBtns->isChecked());
        QVERIFY(!(next.SpeedBar->Options() & sbFlatBtns));
        QVERIFY(next.AlwaysOnTop->isChecked());
        QVERIFY(next.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!next.ThumbnailsBox->isChecked());
        QCOMPARE(next.PictureOpenDialog()->InitialDir(), dir.path());
        // Back to the design states for the tests that follow.
        next.FlatBtns->setChecked(true);
        next.AlwaysOnTop->setChecked(false);
        next.ThumbnailsBox->setChecked(true);
        QVERIFY(next.close());
    }
};

static TRegisterTest<MainWindowTest> registration;

} // namespace vv

#include "MainWindowTest.moc"
