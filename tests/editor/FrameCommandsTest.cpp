// Frame editing and the thumbnail strip: copy and paste through the
// clipboard, cut, delete, move, gray, and which frames the strip shows.
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"
#include "editor/ThumbnailBox.h"
#include "platform/qt/BitmapBridge.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace vv {

namespace {

// Collects the texts of the visible number labels in slot order and leaves hidden slots out. Two
// frames in four slots give {"1", "2"}.
QStringList ShownNumbers(const TVavavezoForm& form) {
    QStringList numbers;
    for (const QLabel* label : form.NumberLabels)
        if (!label->isHidden()) numbers << label->text();
    return numbers;
}

} // namespace

class FrameCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so a frame copied by an earlier test can neither enable Paste nor be
    // pasted.
    void init() { QApplication::clipboard()->clear(); }

    void stripFollowsTheSelection() {
        QTemporaryDir dir;
        TVavavezoForm form;
        // Ten 8 x 8 frames against a strip of four slots, so the strip must scroll to follow the
        // selection.
        InsertFrames(form, dir, 10, 8, 8);
        form.SelectFrame(0, true);
        QCOMPARE(ShownNumbers(form), QStringList({"1", "2", "3", "4"}));
        // Frame 6 lies beyond the shown slots, so the strip scrolls just far enough to show it in
        // the last slot. The first thumb becomes 3, showing numbers 4 to 7, and the scroll bar's
        // value is the frame index.
        form.SelectFrame(6, true);
        QCOMPARE(form.FirstThumb(), 3);
        QCOMPARE(ShownNumbers(form), QStringList({"4", "5", "6", "7"}));
        QCOMPARE(form.ImageScroll->value(), 6);
        // Frame 1 lies above the first shown thumb, so the strip scrolls back until it is the top
        // slot.
        form.SelectFrame(1, true);
        QCOMPARE(form.FirstThumb(), 1);
        QCOMPARE(ShownNumbers(form), QStringList({"2", "3", "4", "5"}));
        // The scroll bar steps through the frames.
        form.ImageScroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(form.Animation().FrameIndex(), 5);
        QCOMPARE(form.FirstThumb(), 2);
    }

    void twoFramesLeaveTheLowerSlotsBlank() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 2);
        QCOMPARE(ShownNumbers(form), QStringList({"1", "2"}));
        // With two frames, the third and fourth slots hide their labels.
        QVERIFY(form.FrameLabels[2]->isHidden() && form.FrameLabels[3]->isHidden());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // A click on a blank slot only moves the focus to the scroll bar.
        form.SelectFrame(0, true);
        // Slot 3 holds no frame, so the selection must stay on frame 0.
        QTest::mouseClick(form.PaintBoxes[3], Qt::LeftButton);
        QCOMPARE(form.Animation().FrameIndex(), 0);
        QVERIFY(form.ImageScroll->hasFocus());
        QTest::mouseClick(form.PaintBoxes[1], Qt::LeftButton);
        QCOMPARE(form.Animation().FrameIndex(), 1);
    }

    void thumbnailShowsTheFrameAtItsPlace() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1, 50, 40);
        // With origin (20, 10), the checks place the frame's first pixel at (23, 13), 3 pixels in
        // from the origin. At least one of the two pixels diagonally before it shows something
        // else, so the picture does not start earlier.
        form.Animation().Frames(0)->SetOrigin(TPoint{20, 10});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage shown = form.PaintBoxes[0]->grab().toImage();
        const QColor framePixel = QColor(ToQImage(form.Animation().Frames(0)->DecodedBitmap()).pixel(0, 0));
        QCOMPARE(QColor(shown.pixel(23, 13)), framePixel);
        QVERIFY(QColor(shown.pixel(22, 12)) != framePixel || QColor(shown.pixel(21, 11)) != framePixel);
    }

    void copyThenPasteDuplicatesTheFrame() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 2);
        TGIFFrame& source = *form.Animation().Frames(0);
        form.SelectFrame(0, true);
        source.SetDelay(70);
        source.SetUndrawMethod(umRestoreBackground);
        source.SetOrigin(TPoint{5, 6});
        // Palette entry 2 becomes the transparent colour, so the copy's key can be compared with
        // the source's.
        source.SetTransparentColor(QuadToColor(source.DecodedBitmap().Palette()->at(2)));
        form.CopyBtnClick();
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        // The clipboard carries three forms: the private GIF Image data for pasting back, an
        // image, and a GIF89a file for other programs.
        QVERIFY(mime->hasFormat(QStringLiteral("GIF Image")));
        QVERIFY(mime->hasImage());
        QVERIFY(mime->data(QStringLiteral("image/gif")).startsWith("GIF89a"));
        QVERIFY(ButtonEnabled(form, "PasteBtn"));

        form.PasteBtnClick();
        QCOMPARE(form.Animation().Count(), 3);
        // Right after the copied frame, the selected one.
        QCOMPARE(form.Animation().FrameIndex(), 1);
        const TGIFFrame& copy = *form.Animation().Frames(1);
        QCOMPARE(copy.Delay(), 70);
        QCOMPARE(copy.UndrawMethod(), umRestoreBackground);
        QCOMPARE(copy.Origin(), (TPoint{5, 6}));
        QCOMPARE(copy.TransparentColor(), source.TransparentColor());
        // Delay and transparency are GIF89a features, so the document must be at that standard
        // after the paste.
        QCOMPARE(form.Animation().Standard(), gs89a);
        QCOMPARE(form.Status->text(), QStringLiteral("Ready"));
    }

    void pastingAForeignBitmapAddsAReducedFrame() {
        QTemporaryDir dir;
        TVavavezoForm form;
        // Each (x, y) gets a distinct colour, because x * 8 and y * 12 stay below 256. That makes
        // 600 colours, more than a 256-entry palette can hold, so the pasted frame must be reduced
        // to 8 bits or fewer.
        QImage shot(30, 20, QImage::Format_RGB32);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) shot.setPixel(x, y, qRgb(x * 8, y * 12, (x * y) % 256));
        QApplication::clipboard()->setImage(shot);
        QVERIFY(TVavavezoForm::ClipboardHasPicture());
        form.PasteBtnClick();
        QCOMPARE(form.Animation().Count(), 1);
        QCOMPARE(form.Animation().Frames(0)->Width(), 30);
        QCOMPARE(form.Animation().Frames(0)->Origin(), (TPoint{0, 0}));
        QVERIFY(form.Animation().Frames(0)->DecodedBitmap().BitsPerPixel() <= 8);
        QVERIFY(form.Modified());
    }

    // Text alone is no picture, so Paste does nothing and leaves the document unmodified.
    void pasteOfTextIsRefusedQuietly() {
        TVavavezoForm form;
        QApplication::clipboard()->setText(QStringLiteral("words"));
        QVERIFY(!TVavavezoForm::ClipboardHasPicture());
        form.PasteBtnClick();
        QVERIFY(form.Animation().Empty());
        QVERIFY(!form.Modified());
    }

    void cutOfTheOnlyFrameEmptiesTheDocument() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        form.CutBtnClick();
        QVERIFY(form.Animation().Empty());
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("GIF Image")));
        // With no frame left, the image page's tab is hidden. Only the commands that need no frame
        // stay enabled, as the next two loops check.
        QVERIFY(!form.Pages->isTabVisible(form.Pages->indexOf(form.ImageTab)));
        for (const char* name : {"NewBtn", "OpenBtn", "InsertBtn", "PasteBtn", "AboutBtn"})
            QVERIFY2(ButtonEnabled(form, name), name);
        for (const char* name : {"SaveBtn", "SaveAsBtn", "CutBtn", "CopyBtn", "DeleteBtn", "UpBtn", "DownBtn",
                                 "PreviewBtn", "GrayscaleBtn"})
            QVERIFY2(!ButtonEnabled(form, name), name);
        QVERIFY(form.Modified());
    }

    // Four frames. Deleting frame 1 selects the frame that followed it, the old third.
    void deleteSelectsTheFollowingOrNewLastFrame() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 4);
        const TGIFFrame* third = form.Animation().Frames(2);
        form.SelectFrame(1, true);
        form.DeleteBtnClick();
        QCOMPARE(form.Animation().FrameIndex(), 1);
        QCOMPARE(form.Animation().Frames(1), third);
        // Frame 2 is now the last, so deleting it leaves no following frame, and the new last
        // frame, index 1, is selected.
        form.SelectFrame(2, true);
        form.DeleteBtnClick();
        QCOMPARE(form.Animation().Count(), 2);
        QCOMPARE(form.Animation().FrameIndex(), 1);
        QCOMPARE(form.ImageCount->text(), QStringLiteral("2"));
    }

    void moveKeepsTheFrameSelected() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 3);
        const TGIFFrame* second = form.Animation().Frames(1);
        form.SelectFrame(1, true);
        // Moving frame 1 up to the top disables Up. Two Downs then carry it from 0 to 2, the
        // bottom, which disables Down.
        form.UpBtnClick();
        QCOMPARE(form.Animation().Frames(0), second);
        QCOMPARE(form.Animation().FrameIndex(), 0);
        QVERIFY(!ButtonEnabled(form, "UpBtn"));
        QVERIFY(ButtonEnabled(form, "DownBtn"));
        form.DownBtnClick();
        form.DownBtnClick();
        QCOMPARE(form.Animation().Frames(2), second);
        QVERIFY(!ButtonEnabled(form, "DownBtn"));
    }

    void keysReachTheCommands() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 3);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.ImageScroll->setFocus();
        // Keys sent to the focused scroll bar reach the form's shortcuts. Delete takes 3 frames to
        // 2, then Ctrl+C and Ctrl+V take them back to 3.
        QTest::keyClick(form.ImageScroll, Qt::Key_Delete);
        QCOMPARE(form.Animation().Count(), 2);
        QTest::keyClick(form.ImageScroll, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(form.ImageScroll, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.Animation().Count(), 3);
        // In a comment field the editing keys keep their own meaning.
        form.FrameComment->setFocus();
        QTest::keyClicks(form.FrameComment, QStringLiteral("ab"));
        // Home then Delete removes the "a", giving "b", while the frame count stays 3.
        QTest::keyClick(form.FrameComment, Qt::Key_Home);
        QTest::keyClick(form.FrameComment, Qt::Key_Delete);
        QCOMPARE(form.FrameComment->toPlainText(), QStringLiteral("b"));
        QCOMPARE(form.Animation().Count(), 3);
    }

    void droppedFilesOpenOrInsert() {
        QTemporaryDir dir;
        TVavavezoForm form;
        // The second argument stands for Ctrl held. Without a document open, both pictures become
        // frames, in the given order.
        form.DropFiles({WriteBitmapFile(dir, QStringLiteral("a.bmp"), 10, 10, 8, 1),
                        WriteBitmapFile(dir, QStringLiteral("b.bmp"), 12, 10, 8, 2)},
                       false);
        QCOMPARE(form.Animation().Count(), 2);
        QCOMPARE(form.Animation().Frames(1)->Width(), 12);
        const QString gif = dir.filePath(QStringLiteral("two.gif"));
        ChooseInFileDialog(gif);
        form.SaveAsBtnClick();
        form.DropFiles({gif}, true); // with Ctrl: inserted
        QCOMPARE(form.Animation().Count(), 3);
        // Dropping a GIF alone replaces the modified document. The message box shown first is
        // answered No, after which the saved two-frame file is open and unmodified.
        AnswerMessageBox(QMessageBox::No);
        form.DropFiles({gif}, false); // alone: opened
        QCOMPARE(form.Animation().Count(), 2);
        QCOMPARE(form.DocumentFile(), gif);
        QVERIFY(!form.Modified());
    }

    void coalesceMakesEveryFrameWhole() {
        QTemporaryDir dir;
        TVavavezoForm form;
        // A 10 x 10 frame inside a 40 x 30 animation, moved to (5, 7), is only partial, so
        // Coalesce is enabled.
        form.DropFiles({WriteBitmapFile(dir, QStringLiteral("a.bmp"), 40, 30, 8, 1),
                        WriteBitmapFile(dir, QStringLiteral("b.bmp"), 10, 10, 8, 2)},
                       false);
        form.Animation().Frames(1)->SetOrigin(TPoint{5, 7});
        QVERIFY(ButtonEnabled(form, "CoalesceBtn"));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Ctrl+Shift+C coalesces, making frame 1 full size at the top-left corner.
        QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!form.Animation().NeedsCoalescing());
        QCOMPARE(form.Animation().Frames(1)->Width(), 40);
        QCOMPARE(form.Animation().Frames(1)->Origin(), (TPoint{0, 0}));
        QVERIFY(form.Modified());
    }

    // Ctrl+Shift+O: identical frames merge, the others keep what changes; Esc cancels.
    void optimizeShrinksTheAnimationAndEscCancelsIt() {
        QTemporaryDir dir;
        const QString gif = dir.filePath(QStringLiteral("three.gif"));
        {
            TVavavezoForm maker;
            // a.bmp and b.bmp share size and seed, so they are identical pictures. c.bmp differs.
            // Each frame lasts 100.
            maker.DropFiles({WriteBitmapFile(dir, QStringLiteral("a.bmp"), 40, 30, 8, 1),
                             WriteBitmapFile(dir, QStringLiteral("b.bmp"), 40, 30, 8, 1),
                             WriteBitmapFile(dir, QStringLiteral("c.bmp"), 40, 30, 8, 2)},
                            false);
            for (int i = 0; i < 3; ++i) maker.Animation().Frames(i)->SetDelay(100);
            ChooseInFileDialog(gif);
            maker.SaveAsBtnClick();
        }
        TVavavezoForm form;
        form.OpenFile(gif);
        QVERIFY(ButtonEnabled(form, "OptimizeBtn"));
        // The command is enabled but has no button on the speed bar as set up.
        QVERIFY(!form.OptimizeBtn->Visible());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Esc waiting when the optimise starts: the animation stays as it was.
        QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(form.Animation().Count(), 3);
        QVERIFY(!form.Modified());
        // The second run goes uncancelled. The two identical frames merge into one of delay 100 +
        // 100 = 200, leaving 2 frames.
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(form.Animation().Count(), 2);
        QCOMPARE(form.Animation().Frames(0)->Delay(), 200);
        // The thumbnails draw the frames as they now are.
        for (int i = 0; i < 2; ++i) QVERIFY(form.Animation().Frames(i)->DecodedObject());
        QVERIFY(form.Modified());
    }

    // Delete, Cut and the moves in an animation of partial frames ask first.
    void frameCommandsOfferCoalescingFirst() {
        QTemporaryDir dir;
        const QStringList files = {WriteBitmapFile(dir, QStringLiteral("a.bmp"), 40, 30, 8, 1),
                                   WriteBitmapFile(dir, QStringLiteral("b.bmp"), 10, 10, 8, 2),
                                   WriteBitmapFile(dir, QStringLiteral("c.bmp"), 12, 10, 8, 3)};
        // a is 40 x 30, b is 10 x 10 and c is 12 x 10, and frame 1 (b) gets deleted. Yes coalesces
        // first, so c follows as a 40-wide frame. No deletes as is, so c stays 12 wide. Cancel
        // leaves all three, with b second.
        const struct {
            QMessageBox::StandardButton Answer;
            int Count;       // frames after Delete
            int SecondWidth; // width of the frame that is then second
        } cases[] = {{QMessageBox::Yes, 2, 40}, {QMessageBox::No, 2, 12}, {QMessageBox::Cancel, 3, 10}};
        for (const auto& c : cases) {
            TVavavezoForm form;
            form.DropFiles(files, false);
            form.SelectFrame(1, true);
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QString text;
            AnswerMessageBox(c.Answer, &text);
            QTest::keyClick(&form, Qt::Key_Delete);
            QVERIFY(text.contains(QStringLiteral("Coalesce the animation first")));
            QCOMPARE(form.Animation().Count(), c.Count);
            QCOMPARE(form.Animation().Frames(1)->Width(), c.SecondWidth);
        }
        // The last frame changes nothing after it: no question.
        TVavavezoForm form;
        form.DropFiles(files, false);
        form.SelectFrame(2, true);
        form.DeleteBtnClick();
        QCOMPARE(form.Animation().Count(), 2);
    }

    // "Open with": the first GIF named opens, the other files are inserted in order.
    void filesNamedOnTheCommandLineOpenOrInsert() {
        QTemporaryDir dir;
        const QString gif = SavedFramesGif(dir, QStringLiteral("two.gif"), 2, 20, 10);
        const QString wide = WriteBitmapFile(dir, QStringLiteral("wide.bmp"), 30, 10, 8, 4);
        const QString tall = WriteBitmapFile(dir, QStringLiteral("tall.bmp"), 12, 25, 8, 5);
        TVavavezoForm form;
        // The GIF's two 20 x 10 frames open. wide and tall are appended after them in list order,
        // even though wide was named before the GIF, which makes four frames.
        form.OpenFiles({wide, gif, tall});
        QCOMPARE(form.DocumentFile(), gif);
        QCOMPARE(form.Animation().Count(), 4);
        QCOMPARE(form.Animation().Frames(2)->Width(), 30);
        QCOMPARE(form.Animation().Frames(3)->Height(), 25);
        // Pictures alone make a new animation of them.
        TVavavezoForm pictures;
        pictures.OpenFiles({tall, wide});
        // No GIF was named, so the document stays untitled.
        QVERIFY(pictures.DocumentFile().isEmpty());
        QCOMPARE(pictures.Animation().Count(), 2);
        QCOMPARE(pictures.Animation().Frames(0)->Height(), 25);
    }

    void grayscaleTwiceMarksModifiedAgain() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 2);
        form.GrayscaleBtnClick();
        const TBitmap& bitmap = form.Animation().Frames(0)->DecodedBitmap();
        // Each gray palette entry has equal red, green and blue values.
        for (const TRGBQuad& entry : *bitmap.Palette()) QVERIFY(entry.Red == entry.Green && entry.Green == entry.Blue);
        const TPaletteEntries once = *bitmap.Palette();
        const QString path = dir.filePath(QStringLiteral("gray.gif"));
        ChooseInFileDialog(path);
        // Saving clears the modified flag, so the second Grayscale has to set it again even though
        // the palette comes out equal to once.
        form.SaveAsBtnClick();
        QVERIFY(!form.Modified());
        form.GrayscaleBtnClick();
        QVERIFY(form.Modified());
        QCOMPARE(*form.Animation().Frames(0)->DecodedBitmap().Palette(), once);
    }
};

static TRegisterTest<FrameCommandsTest> registration;

} // namespace vv

#include "FrameCommandsTest.moc"
