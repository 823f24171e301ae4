// Insert with several pictures at once: natural name order, after the
// selected frame, one undo step, Esc cancelling the whole insert, and one
// palette for all pictures when asked for.
#include "EditorTestSupport.h"

#include "editor/EditHistory.h"
#include "editor/MainWindow.h"
#include "editor/NaturalOrder.h"
#include "editor/PictureDialog.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/Streams.h"
#include "platform/core/WorkerPool.h"
#include "platform/qt/SettingsStore.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>

namespace vv {

namespace {

// Serialises the whole animation into an in-memory stream and copies only the bytes written, so
// two documents compare equal only when they would save identically. Undo, redo and cancel are
// checked this way, not just by frame widths.
QByteArray SavedBytes(TVavavezoForm& form) {
    TMemoryStream stream;
    form.Animation().SaveToStream(stream);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.DataSize()));
}

// Gives each frame's width in document order. Every test picture has its own width, so the list
// shows both which pictures went in and where they landed.
QList<int> FrameWidths(const TVavavezoForm& form) {
    QList<int> widths;
    for (int i = 0; i < form.Animation().Count(); ++i) widths << form.Animation().Frames(i)->Width();
    return widths;
}

// Chooses the files (one folder) in the next picture dialog, as typed into
// its name field, with "One palette for all pictures" and the duration (-1:
// left empty) set as asked; then runs afterwards. No files: the dialog is closed. paletteOffered tells
// whether the dialog offered the choice.
void ChoosePictures(const QStringList& files, bool onePalette, int duration = -1, bool* paletteOffered = nullptr,
                    const std::function<void()>& afterwards = {}) {
    // Any modal that is not a file dialog is closed, so an unexpected message box ends the command
    // instead of leaving the test waiting.
    WhenModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("OnePalette"));
        // The checkbox is found by object name. When it is absent, nothing is checked and
        // paletteOffered reports false.
        if (paletteOffered) *paletteOffered = box != nullptr;
        if (box) box->setChecked(onePalette);
        // The duration is typed as key clicks, so the spin box handles it as user input. A
        // duration of -1 skips this and leaves the field empty.
        if (auto* field = dialog->findChild<QSpinBox*>(QStringLiteral("Duration")); field && duration >= 0)
            QTest::keyClicks(field, QString::number(duration));
        // Rejecting the dialog with no files lets a test see what the dialog offered without
        // choosing anything.
        if (files.isEmpty()) {
            dialog->reject();
            return;
        }
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        // Only the first file's folder becomes the dialog's directory. The name field holds bare
        // file names, so every file must lie in that folder.
        dialog->setDirectory(QFileInfo(files.constFirst()).absolutePath());
        QStringList quoted;
        // Each bare name is quoted and the names are joined by spaces, giving for example
        // "photo10.bmp" "photo1.bmp" "photo2.bmp" in the field.
        for (const QString& file : files) quoted << QLatin1Char('"') + QFileInfo(file).fileName() + QLatin1Char('"');
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
        // accept is called by name through the meta-object system. afterwards then runs inside the
        // same modal handler, after the dialog has been accepted.
        QMetaObject::invokeMethod(dialog, "accept");
        if (afterwards) afterwards();
    });
}

// Three frames 50, 60 and 70 pixels wide, the second selected.
void ThreeFramesSecondSelected(TVavavezoForm& form, const QTemporaryDir& dir) {
    // The widths 50, 60 and 70 are also passed as the last argument. They differ from the photos'
    // 21, 22 and 30, so FrameWidths tells base frames from inserted ones.
    for (int width : {50, 60, 70})
        form.InsertFile(WriteBitmapFile(dir, QStringLiteral("base%1.bmp").arg(width), width, 30, 8, width));
    // Frame 1 is the 60-pixel frame, so an insert that goes after the selection lands between 60
    // and 70.
    form.SelectFrame(1, true);
}

// photo1, photo2 and photo10, 21, 22 and 30 pixels wide, in the order a plain sort gives.
QStringList Photos(const QTemporaryDir& dir, int bits = 8) {
    // The pictures are written in the order photo10, photo1, photo2. An insert that kept this
    // order would give widths 30, 21, 22 instead of the expected 21, 22, 30.
    return {WriteBitmapFile(dir, QStringLiteral("photo10.bmp"), 30, 20, bits, 10),
            WriteBitmapFile(dir, QStringLiteral("photo1.bmp"), 21, 20, bits, 1),
            WriteBitmapFile(dir, QStringLiteral("photo2.bmp"), 22, 20, bits, 2)};
}

} // namespace

class InsertPicturesTest : public QObject {
    Q_OBJECT

private slots:
    // Stored settings are dropped before and after every test.
    // onePaletteIsOffByDefaultAndStoredWithTheOptions writes the palette choice to the store, and
    // a later form would otherwise read it back.
    void init() { ForgetStoredSettings(); }
    void cleanup() { init(); }

    void namesSortNaturally_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("numbers by value") << QStringList{"photo10.png", "photo2.png", "photo1.png"}
                                          << QStringList{"photo1.png", "photo2.png", "photo10.png"};
        QTest::newRow("letters without case")
            << QStringList{"b1.png", "A2.png", "a10.png"} << QStringList{"A2.png", "a10.png", "b1.png"};
        // Twenty-four digits exceed any built-in integer, yet the number must still compare by
        // value, so 99 sorts first.
        QTest::newRow("numbers longer than any integer") << QStringList{"x123456789012345678901234.png", "x99.png"}
                                                         << QStringList{"x99.png", "x123456789012345678901234.png"};
        // f007 and f7 have the same value. The input lists f7 before f007, but f007 comes out
        // first, so ties are settled by a fixed rule rather than by input order.
        QTest::newRow("leading zeros, ties kept in one order")
            << QStringList{"f10.png", "f7.png", "f007.png"} << QStringList{"f007.png", "f7.png", "f10.png"};
        // "frame" is a prefix of both other names, so it sorts first. "frame1a" carries the number
        // 1, which sorts before the 10 in "frame10".
        QTest::newRow("a name before its longer forms")
            << QStringList{"frame10", "frame", "frame1a"} << QStringList{"frame", "frame1a", "frame10"};
        QTest::newRow("by file name, not folder")
            << QStringList{"/b/frame1.png", "/a/frame2.png"} << QStringList{"/b/frame1.png", "/a/frame2.png"};
    }
    void namesSortNaturally() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        // Sorts the list in place, so names itself is compared afterwards.
        SortByFileName(names);
        QCOMPARE(names, expected);
    }

    void severalPicturesGoAfterTheSelectionInNameOrderAsOneStep() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ThreeFramesSecondSelected(form, dir);
        // The bytes and the step count are taken before the insert, so undo can be checked against
        // them exactly.
        const QByteArray before = SavedBytes(form);
        const std::size_t steps = form.History().StepCount();
        bool paletteOffered = false;
        // A duration of 10 in the dialog is stored as a delay of 100. This is the same ten-to-one
        // scale the Animation page uses, where 5 becomes 50.
        ChoosePictures(Photos(dir), false, 10, &paletteOffered);
        // ChoosePictures was armed first because the picture dialog blocks inside InsertBtnClick.
        form.InsertBtnClick();
        QVERIFY(paletteOffered);
        // The photos in natural order (21, 22, 30) sit between the selected 60 frame and the 70
        // frame.
        QCOMPARE(FrameWidths(form), QList<int>({50, 60, 21, 22, 30, 70}));
        // The duration given in the dialog is the inserted frames' alone.
        for (int i = 0; i < 6; ++i) QCOMPARE(form.Animation().Frames(i)->Delay(), (i >= 2 && i <= 4) ? 100 : 0);
        // The last inserted picture (photo10, 30 wide, index 4) becomes the current frame.
        QCOMPARE(form.Animation().FrameIndex(), 4);
        // Three pictures add exactly one history step.
        QCOMPARE(form.History().StepCount(), steps + 1);
        QVERIFY(form.Modified());
        const QByteArray after = SavedBytes(form);

        form.UndoBtnClick();
        QCOMPARE(FrameWidths(form), QList<int>({50, 60, 70}));
        // Undo must give back the saved bytes exactly, not just the same frame list.
        QCOMPARE(SavedBytes(form), before);
        form.RedoBtnClick();
        // Redo must reproduce the inserted document byte for byte.
        QCOMPARE(SavedBytes(form), after);
    }

    void anEmptyDocumentTakesThePicturesInOrder() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ChoosePictures(Photos(dir), false);
        form.InsertBtnClick();
        QCOMPARE(FrameWidths(form), QList<int>({21, 22, 30}));
        // No duration was typed, so every inserted frame keeps a delay of 0.
        for (int i = 0; i < 3; ++i) QCOMPARE(form.Animation().Frames(i)->Delay(), 0);
        form.UndoBtnClick();
        QVERIFY(form.Animation().Empty());
        // Undoing the only change also clears the modified flag.
        QVERIFY(!form.Modified());
    }

    void escCancelsTheWholeInsert() {
        QTemporaryDir dir;
        const QString gif = dir.filePath(QStringLiteral("three.gif"));
        {
            // The three-frame GIF is saved from a separate form, so the tested form starts from a
            // named, unmodified file.
            TVavavezoForm maker;
            ThreeFramesSecondSelected(maker, dir);
            ChooseInFileDialog(gif);
            maker.SaveAsBtnClick();
        }
        TVavavezoForm form;
        form.OpenFile(gif);
        form.SelectFrame(1, true);
        // The form is shown and activated because the Esc key event is posted to it and the Insert
        // key is clicked on it.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QByteArray before = SavedBytes(form);
        const std::size_t steps = form.History().StepCount();
        // Esc pressed once the progress shows, while the pictures go in.
        bool pressed = false;
        // Esc is sent only once the progress bar moves past 0, which is while the insert runs.
        // pressed keeps it to a single Esc. The event is posted, so it waits in the queue until
        // the insert next processes events.
        const auto press = connect(form.Progress, &QProgressBar::valueChanged, &form, [&](int value) {
            if (value == 0 || pressed) return;
            pressed = true;
            QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        ChoosePictures(Photos(dir), false);
        // The Insert key starts the same command as the Insert button.
        QTest::keyClick(&form, Qt::Key_Insert);
        // The watcher is disconnected so the second insert below is not cancelled.
        disconnect(press);
        QVERIFY(pressed);
        QCOMPARE(FrameWidths(form), QList<int>({50, 60, 70}));
        // A cancelled insert leaves the selection, the history, the modified flag and the saved
        // bytes as they were.
        QCOMPARE(form.Animation().FrameIndex(), 1);
        QCOMPARE(form.History().StepCount(), steps);
        QVERIFY(!form.Modified());
        QCOMPARE(SavedBytes(form), before);
        // The next insert runs to its end.
        ChoosePictures(Photos(dir), false);
        form.InsertBtnClick();
        // Three frames from the file plus three photos.
        QCOMPARE(form.Animation().Count(), 6);
    }

    void onePaletteMakesThePicturesShareTheGlobalTable() {
        QTemporaryDir dir;
        // The photos are 24-bit here, so each one needs its own colour reduction.
        const QStringList photos = Photos(dir, 24);
        for (const bool onePalette : {false, true}) {
            TVavavezoForm form;
            ChoosePictures(photos, onePalette);
            form.InsertBtnClick();
            QCOMPARE(form.Animation().Count(), 3);
            int ownTables = 0;
            // Counts the frames that keep a local colour table. Without one palette, two of the
            // three do. With it, none do.
            for (int i = 0; i < 3; ++i) ownTables += form.Animation().Frames(i)->UsesLocalTable() ? 1 : 0;
            if (onePalette)
                QCOMPARE(ownTables, 0);
            else
                QCOMPARE(ownTables, 2);
        }
    }

    // Two workers reduce and compress several pictures at once; the
    // document must come out as one worker, and as inserting the pictures
    // one by one, make it.
    void workersInsertWhatOneWorkerInserts() {
        QTemporaryDir dir;
        QStringList files;
        // Seven pictures of different sizes; for example i = 2 gives 58 by 40. Picture 3 is 8-bit
        // and the rest are 24-bit.
        for (int i = 0; i < 7; ++i)
            files << WriteBitmapFile(dir, QStringLiteral("picture%1.bmp").arg(i), 40 + 9 * i, 30 + 5 * i,
                                     i == 3 ? 8 : 24, i * 11);
        // Sets the shared pool's worker count, then inserts all files directly at position 0
        // without any dialog, and returns the saved bytes.
        const auto inserted = [&](int workers, bool onePalette) {
            TWorkerPool::SetSharedWorkers(workers);
            TVavavezoForm form;
            form.InsertFiles(files, 0, onePalette);
            return SavedBytes(form);
        };
        // The scope guard resets the shared pool to 0 when the test function returns, including
        // the early return a failing QCOMPARE makes.
        const TScopeExit sharedPool([] { TWorkerPool::SetSharedWorkers(0); });
        for (const bool onePalette : {false, true}) {
            const QByteArray one = inserted(1, onePalette);
            QCOMPARE(inserted(2, onePalette), one);
            // Inserting one by one is compared only without one palette.
            if (onePalette) continue;
            TVavavezoForm oneByOne;
            for (const QString& file : files) oneByOne.InsertFile(file);
            QCOMPARE(SavedBytes(oneByOne), one);
        }
    }

    void onePaletteIsOffByDefaultAndStoredWithTheOptions() {
        {
            TVavavezoForm form;
            // A new form starts with one palette off.
            QVERIFY(!form.PictureOpenDialog()->OnePalette());
            QTemporaryDir dir;
            ChoosePictures(Photos(dir), true);
            form.InsertBtnClick();
            // The dialog keeps the choice made during the insert.
            QVERIFY(form.PictureOpenDialog()->OnePalette());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The insert modified the document, so closing asks to save; No closes without saving.
            AnswerMessageBox(QMessageBox::No);
            QVERIFY(form.close());
        }
        TVavavezoForm form;
        form.show(); // the stored options are read as the window first shows
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The second form reads the option stored when the first one closed.
        QVERIFY(form.PictureOpenDialog()->OnePalette());
        // Open shows one file at a time and no palette choice.
        bool paletteOffered = true;
        // paletteOffered starts true, so only a dialog without the checkbox can turn it false. No
        // files are given, so the dialog is rejected.
        ChoosePictures({}, false, -1, &paletteOffered);
        form.OpenBtnClick();
        QVERIFY(!paletteOffered);
    }
};

static TRegisterTest<InsertPicturesTest> registration;

} // namespace vv

#include "InsertPicturesTest.moc"
