// The document's road: insert pictures, save, reopen and compare; opening
// damaged and foreign files; Esc during a load; the failure table.
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"
#include "editor/PictureDialog.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/Cursors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>

namespace vv {

namespace {

// Saves the form's document under name through the Save As dialog.
QString SaveAs(TVavavezoForm& form, const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    // The path is queued for the next file dialog before the click, because Save As opens that
    // dialog modally and would otherwise wait for the user.
    ChooseInFileDialog(path);
    form.SaveAsBtnClick();
    return path;
}

// A saved animation of n frames with distinct delays and comments.
QString SavedAnimation(const QTemporaryDir& dir, const QString& name, int n) {
    TVavavezoForm form;
    InsertFrames(form, dir, n, 64, 48);
    // Delays run 10, 20, 30 and so on, so each frame's delay differs from the others and a
    // reopened file shows whether every delay survived, as frame 2 comes back with 30.
    for (int i = 0; i < n; ++i) form.Animation().Frames(i)->SetDelay(std::uint16_t(10 * (i + 1)));
    form.Animation().Frames(0)->SetFrameComment(TStrings{"first frame"});
    form.Animation().SetTrailingComment(TStrings{"made by a test"});
    // The form is destroyed when this returns, so callers get only the file and open it in a form
    // of their own.
    return SaveAs(form, dir, name);
}

// Counts the paint events of the widgets it watches.
class TPaintCounter : public QObject {
public:
    int Count = 0;

protected:
    // Returning false lets each paint reach its widget, so counting changes nothing that is drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

} // namespace

// Each slot builds its own form and temporary directory, so no test depends on another's document
// or files.
class DocumentRoadTest : public QObject {
    Q_OBJECT

private slots:
    void insertSaveReopenCompare() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.InsertFile(WriteBitmapFile(dir, QStringLiteral("a.bmp"), 30, 20, 8, 1));
        // With one frame the document reports gs87a; the second insert below raises it to gs89a,
        // and the GIF-twice test further down shows the same rise.
        QCOMPARE(form.Animation().Standard(), gs87a);
        form.InsertFile(WriteBitmapFile(dir, QStringLiteral("b.bmp"), 50, 10, 24, 2));
        QCOMPARE(form.Animation().Standard(), gs89a);
        QVERIFY(form.Modified());
        QCOMPARE(form.Animation().Count(), 2);
        QCOMPARE(form.Animation().FrameIndex(), 1);
        // The screen widens to the wider second picture, from 30 to 50.
        QCOMPARE(form.Animation().ScreenWidth(), 50);
        QCOMPARE(form.Status->text(), QStringLiteral("Ready"));

        const QString path = SaveAs(form, dir, QStringLiteral("road.gif"));
        QVERIFY(!form.Modified());
        QCOMPARE(form.DocumentFile(), path);
        QCOMPARE(form.windowTitle(), QStringLiteral("ZD Gif Vavavezo - road.gif"));
        // After a save, the save dialog starts in the folder the file went to.
        QCOMPARE(form.PictureSaveDialog()->InitialDir(), dir.path());

        TVavavezoForm reopened;
        reopened.OpenFile(path);
        QVERIFY(!reopened.Modified());
        QCOMPARE(reopened.Animation().Count(), 2);
        QCOMPARE(reopened.Animation().Frames(1)->Width(), 50);
        // One pixel of the first frame is compared between the saved and the reopened document; it
        // must survive the save and the decode.
        QCOMPARE(reopened.Animation().Frames(0)->DecodedBitmap().Pixel(3, 2),
                 form.Animation().Frames(0)->DecodedBitmap().Pixel(3, 2));
        QCOMPARE(reopened.Animation().FrameIndex(), 0);
        // FirstThumb is the index of the first thumbnail shown, 0 after an open and -1 once New
        // empties the document.
        QCOMPARE(reopened.FirstThumb(), 0);
        QVERIFY(reopened.Pages->isTabVisible(reopened.Pages->indexOf(reopened.ImageTab)));
        QCOMPARE(reopened.windowTitle(), QStringLiteral("ZD Gif Vavavezo - road.gif"));
        QCOMPARE(reopened.PictureOpenDialog()->InitialDir(), dir.path());
    }

    void openKeepsFramePropertiesAndComments() {
        QTemporaryDir dir;
        const QString path = SavedAnimation(dir, QStringLiteral("props.gif"), 3);
        TVavavezoForm form;
        form.OpenFile(path);
        QCOMPARE(form.Animation().Count(), 3);
        // Frame 2 was given delay 10 * (2 + 1) = 30 by SavedAnimation.
        QCOMPARE(form.Animation().Frames(2)->Delay(), 30);
        QCOMPARE(form.FrameComment->toPlainText(), QStringLiteral("first frame"));
        QCOMPARE(form.TrailingComment->toPlainText(), QStringLiteral("made by a test"));
        QCOMPARE(form.ImageCount->text(), QStringLiteral("3"));
    }

    void damagedFileOpensModified() {
        QTemporaryDir dir;
        const QString path = SavedAnimation(dir, QStringLiteral("whole.gif"), 3);
        // Cut the file a little way into the second frame's pixel data (all
        // three frames are 64 x 48 at 0,0: their image descriptors are alike).
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        const QByteArray descriptor("\x2C\x00\x00\x00\x00\x40\x00\x30\x00", 9);
        // The second match is searched from one byte past the first, so the first frame's own
        // descriptor is skipped.
        const qsizetype second = bytes.indexOf(descriptor, bytes.indexOf(descriptor) + 1);
        QVERIFY(second > 0);
        // The byte after the descriptor's nine matched bytes is its packed field, whose top bit
        // flags a local colour table.
        const auto packed = static_cast<std::uint8_t>(bytes[second + 9]);
        // A table holds 2^(n+1) entries of three bytes each: packed & 7 equal to 7 gives 3 << 8 =
        // 768 bytes, and no flag gives 0.
        const int localTable = (packed & 0x80) ? 3 << ((packed & 7) + 1) : 0;
        // descriptor, local table, code size byte, then 10 bytes into the first sub-block
        QVERIFY(file.resize(second + 10 + localTable + 1 + 1 + 10));
        file.close();

        TVavavezoForm form;
        // Any exception fails the test with its message, so a truncated file must open without
        // throwing.
        try {
            form.OpenFile(path);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        // Only the first frame comes back whole; the cut second frame and the lost third are gone
        // from the document.
        QCOMPARE(form.Animation().Count(), 2);
        QVERIFY(form.Animation().Damaged());
        QVERIFY(form.Modified());
        QCOMPARE(form.DocumentFile(), path);
        // So closing asks to save.
        form.show();
        QString question;
        // The No answer leaves the file as it is, and the captured text proves the prompt was the
        // save question.
        AnswerMessageBox(QMessageBox::No, &question);
        QVERIFY(form.close());
        QCOMPARE(question, QStringLiteral("Save changes to current animation?"));
    }

    void openingAForeignFileFailsCleanly() {
        QTemporaryDir dir;
        const QString bitmap = WriteBitmapFile(dir, QStringLiteral("not-a.gif"), 8, 8, 8, 0);
        TVavavezoForm form;
        // A frame is inserted first so the checks below show that a failed open still replaces the
        // document that was there.
        InsertFrames(form, dir, 1);
        try {
            form.OpenFile(bitmap);
            QFAIL("opening a bitmap as GIF succeeded");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unknown GIF version"));
        }
        // After the failure the earlier frame is gone, the document is unnamed and unmodified, and
        // the wait cursor is fully released.
        QVERIFY(form.Animation().Empty());
        QVERIFY(form.DocumentFile().isEmpty());
        QVERIFY(!form.Modified());
        QCOMPARE(form.Status->text(), QStringLiteral("Ready"));
        QCOMPARE(WaitCursorLevel(), 0);
        QVERIFY(!ButtonEnabled(form, "SaveAsBtn"));
    }

    // A long load reports several times per frame: the window paints the
    // progress and lets events run about 30 times a second, not per report.
    void progressPaintsArePaced() {
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TPaintCounter paints;
        form.Status->installEventFilter(&paints);
        form.Progress->installEventFilter(&paints);
        const TProgressEvent report = form.Animation().OnProgress;
        QElapsedTimer clock;
        clock.start();
        // 3000 frames give 9000 reports, far more than the bound below allows if each one painted.
        for (int frame = 0; frame < 3000; ++frame) {
            report(form.Animation(), TProgressStage::psStarting, 0, false, TRect{}, "Decoding");
            report(form.Animation(), TProgressStage::psRunning, std::uint8_t(frame % 100), false, TRect{}, "");
            report(form.Animation(), TProgressStage::psEnding, 100, false, TRect{}, "Ready");
        }
        // An elapsed time of three intervals and a part gives 4 intervals, so at most 10 paints
        // pass: each of the two watched widgets may paint once per interval, with two to spare.
        const qint64 intervals = clock.elapsed() / TProgressPace::IntervalMs + 1;
        QVERIFY2(paints.Count > 0, "the progress was never shown");
        QVERIFY2(paints.Count <= 2 * intervals + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 intervals").arg(paints.Count).arg(intervals)));
    }

    void escDuringLoadKeepsTheFramesBefore_data() {
        // escAtStart counts frame starts from 1; framesLeft is how many frames the document keeps
        // after the Esc.
        QTest::addColumn<int>("escAtStart");
        QTest::addColumn<int>("framesLeft");
        QTest::newRow("during the first frame") << 1 << 0;
        QTest::newRow("during the third frame") << 3 << 2;
    }
    void escDuringLoadKeepsTheFramesBefore() {
        QFETCH(int, escAtStart);
        QFETCH(int, framesLeft);
        QTemporaryDir dir;
        const QString path = SavedAnimation(dir, QStringLiteral("long.gif"), 5);
        TVavavezoForm form;
        form.show();
        // The user presses Esc while the given frame starts decoding; the key
        // reaches the window through the events the load lets run.
        int starts = 0;
        const TProgressEvent progress = form.Animation().OnProgress;
        form.Animation().OnProgress = [&](TGraphic& sender, TProgressStage stage, std::uint8_t percent, bool redraw,
                                          const TRect& rect, const std::string& message) {
            if (stage == TProgressStage::psStarting) {
                // The key is only posted here; it is handled later, when the load lets pending
                // events run.
                if (++starts == escAtStart)
                    QCoreApplication::postEvent(form.Pages,
                                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                // Frames as slow as a large file's, so that events run at every frame's start.
                QThread::msleep(TProgressPace::IntervalMs + 5);
            }
            // The form's own handler still runs, so the status, progress and pacing behave as in a
            // normal load.
            progress(sender, stage, percent, redraw, rect, message);
        };
        bool aborted = false;
        try {
            form.OpenFile(path);
        } catch (const EAbort&) {
            aborted = true;
        }
        form.Animation().OnProgress = progress;
        // Only an Esc before any frame is complete throws EAbort; a later one ends the load
        // quietly with the frames already read.
        QCOMPARE(aborted, framesLeft == 0);
        QCOMPARE(form.Animation().Count(), framesLeft);
        // Kept frames are a partial load, so the document counts as modified; with none left it is
        // not.
        QCOMPARE(form.Modified(), framesLeft > 0);
        QCOMPARE(form.Status->text(), QStringLiteral("Ready"));
        QCOMPARE(WaitCursorLevel(), 0);
        // What loaded is not the file: the document is unnamed, so saving it
        // (here through the prompt's Yes) asks for a name instead of writing
        // the partial animation over the whole one.
        QVERIFY(form.DocumentFile().isEmpty());
        QCOMPARE(form.windowTitle(),
                 framesLeft > 0 ? QStringLiteral("*ZD Gif Vavavezo") : QStringLiteral("ZD Gif Vavavezo"));
        // With nothing loaded there is nothing to save, so the rest of the test is skipped.
        if (framesLeft == 0) return;
        const QByteArray original = FileBytes(path);
        bool askedForAName = false;
        // Yes answers the save question; the extra step then closes the next modal and records
        // whether it was a file dialog, and closing it cancels the save.
        AnswerMessageBox(QMessageBox::Yes, nullptr, [&askedForAName] {
            WhenModal([&askedForAName](QWidget* modal) {
                askedForAName = qobject_cast<QFileDialog*>(modal) != nullptr;
                modal->close();
            });
        });
        // New on a modified document asks to save first, which drives the prompt set up above.
        form.NewBtnClick();
        QVERIFY(askedForAName);
        // The partial animation must not have been written over the whole file.
        QCOMPARE(FileBytes(path), original);
    }

    void insertFailuresLeaveTheDocument() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        QFile unknown(dir.filePath(QStringLiteral("notes.xyz")));
        QVERIFY(unknown.open(QIODevice::WriteOnly));
        unknown.write("hello");
        unknown.close();
        try {
            // An extension the editor does not know is refused by name, with the extension in the
            // message.
            form.InsertFile(unknown.fileName());
            QFAIL("inserting an unknown extension succeeded");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unknown picture file extension (.xyz)"));
        }
        QFile broken(dir.filePath(QStringLiteral("broken.bmp")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("BM garbage");
        broken.close();
        // A file that claims to be a bitmap but holds garbage throws too, and neither failure adds
        // a frame.
        QVERIFY_THROWS_EXCEPTION(std::exception, form.InsertFile(broken.fileName()));
        QCOMPARE(form.Animation().Count(), 1);
        QCOMPARE(form.Status->text(), QStringLiteral("Ready"));
        // Both failures leave the status at Ready and the wait cursor fully released.
        QCOMPARE(WaitCursorLevel(), 0);
    }

    void insertingAGifTwiceAddsItsFirstFrameTwice() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.gif"));
        {
            TVavavezoForm source;
            InsertFrames(source, dir, 3, 64, 48);
            // Frame 0 gets an origin and frame 1 a delay, so the inserts below show which frame's
            // properties are taken.
            source.Animation().Frames(0)->SetOrigin(TPoint{5, 6});
            source.Animation().Frames(1)->SetDelay(40);
            ChooseInFileDialog(path);
            source.SaveAsBtnClick();
        }
        TVavavezoForm form;
        form.InsertFile(path);
        QCOMPARE(form.Animation().Standard(), gs87a);
        form.InsertFile(path);
        QCOMPARE(form.Animation().Standard(), gs89a);
        QCOMPARE(form.Animation().Count(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(form.Animation().Frames(i)->Origin(), (TPoint{5, 6}));
            // Only the first frame is inserted: its origin (5, 6) is kept, while frame 1's delay
            // of 40 never arrives.
            QCOMPARE(form.Animation().Frames(i)->Delay(), 0);
            QCOMPARE(form.Animation().Frames(i)->Width(), 64);
        }
    }

    void saveOfAnEmptiedNamedDocumentFails() {
        QTemporaryDir dir;
        const QString path = SavedAnimation(dir, QStringLiteral("one.gif"), 1);
        // The file's bytes are read before the document is opened, so the end can prove the failed
        // save left the file alone.
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        TVavavezoForm form;
        form.OpenFile(path);
        // Deleting the only frame leaves a named but empty document.
        form.DeleteBtnClick();
        QVERIFY(form.Modified());
        try {
            form.SaveBtnClick();
            QFAIL("saving an empty document succeeded");
        } catch (const std::exception& e) {
            // The save throws before writing, and the document stays modified so its changes are
            // still flagged.
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("No GIF Data to write"));
        }
        QVERIFY(form.Modified());
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before); // the file on disk is untouched
    }

    void openFilterIsGifOnlyAndRestoredAfterwards() {
        QTemporaryDir dir;
        TVavavezoForm form;
        const QString allPictures = form.PictureOpenDialog()->Filter();
        QVERIFY(allPictures.startsWith(QStringLiteral("All (")));
        QString seen;
        WhenModal([&seen](QWidget* modal) {
            // Modals that are not file dialogs are closed without recording anything, leaving seen
            // empty.
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) seen = dialog->nameFilters().join(QLatin1Char(';'));
            modal->close();
        });
        form.OpenBtnClick();
        QCOMPARE(seen, QStringLiteral("CompuServe GIF Image (*.gif)"));
        // Open narrows the dialog's filter to GIF only for its own use and puts the wider filter
        // back afterwards.
        QCOMPARE(form.PictureOpenDialog()->Filter(), allPictures);
        QVERIFY(form.Animation().Empty());
    }

    // Open shows GIF files only: the picture Insert chose last is not proposed
    // there, while a GIF file Insert chose is.
    void openProposesOnlyAFileItsFilterShows_data() {
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("a bitmap") << QStringLiteral("picture.bmp") << QString();
        QTest::newRow("a GIF file") << QStringLiteral("picture.gif") << QStringLiteral("picture.gif");
    }
    void openProposesOnlyAFileItsFilterShows() {
        QFETCH(QString, inserted);
        QFETCH(QString, proposed);
        QTemporaryDir dir;
        // The extension chooses the kind of file: a one-frame GIF saved by the editor or an 8-bit
        // bitmap.
        const QString picture = inserted.endsWith(QLatin1String(".gif")) ? SavedAnimation(dir, inserted, 1)
                                                                         : WriteBitmapFile(dir, inserted, 10, 10, 8, 1);
        TVavavezoForm form;
        ChooseInFileDialog(picture);
        form.InsertBtnClick();
        QCOMPARE(form.Animation().Count(), 1);
        // Insert has modified the document, so Open first asks whether to save; No lets it go on
        // to the dialog.
        AnswerMessageBox(QMessageBox::No);
        QString shown = QStringLiteral("(no dialog)");
        WhenModal([&shown](QWidget* modal) {
            // The name field is looked up by object name; if no field with that name exists, shown
            // keeps its marker text and the comparison fails.
            if (auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) shown = name->text();
            modal->close();
        });
        form.OpenBtnClick();
        QCOMPARE(shown, proposed);
    }

    void newClearsTheDocumentButKeepsOptions() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 2);
        // The initial folder is set by hand so the check after New shows that dialog options
        // outlive the document.
        form.PictureOpenDialog()->SetInitialDir(dir.path());
        AnswerMessageBox(QMessageBox::No);
        form.NewBtnClick();
        QVERIFY(form.Animation().Empty());
        QVERIFY(!form.Modified());
        QCOMPARE(form.FirstThumb(), -1);
        QCOMPARE(form.windowTitle(), QStringLiteral("ZD Gif Vavavezo"));
        QCOMPARE(form.PictureOpenDialog()->InitialDir(), dir.path());
        // With no frames the animation tab is hidden.
        QVERIFY(!form.Pages->isTabVisible(form.Pages->indexOf(form.AnimationTab)));
    }
};

// The static object registers the test class when the program starts, so no list of tests needs
// editing.
static TRegisterTest<DocumentRoadTest> registration;

} // namespace vv

#include "DocumentRoadTest.moc"
