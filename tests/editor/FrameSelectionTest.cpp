// Several frames at once in the thumbnail strip: selecting with Shift, Ctrl
// and Ctrl+A; the commands and the frame page applied to every selected frame
// as one undo step; copy and paste of several frames between two windows;
// Move Up/Down, Reverse and dragging within the strip.
#include "EditorTestSupport.h"

#include "editor/EditHistory.h"
#include "editor/MainWindow.h"
#include "editor/ThumbnailBox.h"
#include "editor/ThumbnailLayout.h"
#include "platform/core/Streams.h"
#include "platform/qt/BitmapBridge.h"
#include "services/ComboEdit.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"
#include "services/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

namespace vv {

using TIndices = std::vector<int>;

namespace {

// A click on a thumbnail slot; slot -1 stands for Ctrl+A.
struct TClick {
    // An index into the visible thumbnail slots, not into the frames. For example, slot 0 is the
    // first frame only while the strip starts at frame 0.
    int Slot;
    Qt::KeyboardModifiers Modifiers;
};
using TClicks = std::vector<TClick>;
using TAction = std::function<void(TVavavezoForm&)>;
using TCheck = std::function<void(TVavavezoForm&, const QList<const TGIFFrame*>&)>;

// Centre of the slot's panel in its geometry's coordinates, which the drags map from the window.
QPoint SlotCentre(const TVavavezoForm& form, int slot) { return form.FramePanels[slot]->geometry().center(); }

void Click(TVavavezoForm& form, const TClick& click) {
    // Ctrl+A goes through Keys, so the window is active and the page control has the focus. Clicks
    // land at (60, 30) inside the slot's box, with the given modifiers.
    if (click.Slot < 0)
        Keys(form, Qt::Key_A, Qt::ControlModifier);
    else
        QTest::mouseClick(form.PaintBoxes[click.Slot], Qt::LeftButton, click.Modifiers, QPoint(60, 30));
}

// A shown window of count frames of 40 x 30 with the first ones in the strip.
void ShowFrames(TVavavezoForm& form, const QTemporaryDir& dir, int count) {
    // InsertFrames makes 40 x 30 frames by default. QVERIFY here returns only from this helper if
    // the window never becomes active.
    InsertFrames(form, dir, count);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.SelectFrame(0, true);
}

// Frame pointers stay the same across reordering, so they identify frames before and after a
// command.
QList<const TGIFFrame*> FramesOf(const TVavavezoForm& form) {
    QList<const TGIFFrame*> frames;
    for (int i = 0; i < form.Animation().Count(); ++i) frames << form.Animation().Frames(i);
    return frames;
}

// The document's frames named by where they stood before.
TIndices OrderOf(const TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
    // indexOf yields -1 for frames that were not there before, such as pasted copies.
    TIndices order;
    for (const TGIFFrame* frame : FramesOf(form)) order.push_back(static_cast<int>(before.indexOf(frame)));
    return order;
}

TIndices Delays(const TVavavezoForm& form) {
    TIndices delays;
    for (int i = 0; i < form.Animation().Count(); ++i) delays.push_back(form.Animation().Frames(i)->Delay());
    return delays;
}

// The colour inside a thumbnail box where no picture is drawn.
QColor BoxBackground(TVavavezoForm& form, int slot) {
    // Reads the pixel 10 in from the right and 8 up from the bottom, a point the drawn picture
    // does not cover.
    const QImage shown = form.PaintBoxes[slot]->grab().toImage();
    return QColor(shown.pixel(shown.width() - 10, shown.height() - 8));
}

void PickSecondColour(TComboEdit* field) {
    // The timer catches the colour chooser that the button opens. It steps one choice to the right
    // and accepts it.
    WhenModal([](QWidget* modal) {
        QTest::keyClick(modal, Qt::Key_Right);
        QTest::keyClick(modal, Qt::Key_Return);
    });
    field->OnButtonClick();
}

// The number of frames of the GIF file the clipboard holds for other programs.
int ClipboardFrameCount() {
    // Reads the image/gif clipboard data back through TGIFImage and counts the frames it holds.
    const QByteArray gif = QApplication::clipboard()->mimeData()->data(QStringLiteral("image/gif"));
    TReadOnlyMemoryStream stream(reinterpret_cast<const std::uint8_t*>(gif.constData()), std::size_t(gif.size()));
    TGIFImage image;
    image.LoadFromStream(stream);
    return image.Count();
}

// Whether a frame of the document, saved and read again, shows grays alone.
bool SavedGray(const TVavavezoForm& form, int index) {
    // The document is saved and loaded again, so the check covers what the file stores, not the
    // bitmap in memory.
    const QByteArray saved = SavedBytes(form);
    TReadOnlyMemoryStream stream(reinterpret_cast<const std::uint8_t*>(saved.constData()), std::size_t(saved.size()));
    TGIFImage image;
    image.LoadFromStream(stream);
    // Converting to RGB32 turns palette indices into colours before each pixel is tested for equal
    // channels.
    const QImage picture = ToQImage(image.Frames(index)->DecodedBitmap()).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel)) return false;
        }
    return true;
}

// A drag within the strip: the box pressed gets the moves and the release
// (as the mouse grab gives them), at points given in the window.
class TStripDrag {
public:
    // The press goes to the slot's box at (60, 30). Later moves and the release are sent to that
    // same box, with window points mapped into it.
    TStripDrag(TVavavezoForm& form, int slot) : FForm(form), FBox(form.PaintBoxes[slot]) {
        QTest::mousePress(FBox, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
    }
    void MoveTo(const QList<QPoint>& points) {
        for (const QPoint& point : points) QTest::mouseMove(FBox, FBox->mapFrom(&FForm, point));
    }
    void Release(QPoint point) {
        QTest::mouseRelease(FBox, Qt::LeftButton, Qt::NoModifier, FBox->mapFrom(&FForm, point));
    }

private:
    TVavavezoForm& FForm;
    QWidget* FBox;
};

} // namespace

class FrameSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QApplication::clipboard()->clear();
        // Stored settings are removed before and after each test, so the window and its strip open
        // at their designed size and nothing carries over to later tests.
        ForgetStoredSettings();
    }
    void cleanup() { ForgetStoredSettings(); }

    void clicksSelectRangesAndSets_data() {
        QTest::addColumn<TClicks>("clicks");
        QTest::addColumn<TIndices>("selected");
        QTest::addColumn<int>("current");
        const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        const auto row = [](const char* name, const TClicks& clicks, const TIndices& selected, int current) {
            QTest::newRow(name) << clicks << selected << current;
        };
        row("plain click", {{2, none}}, {2}, 2);
        row("shift: a range down", {{1, none}, {3, shift}}, {1, 2, 3}, 1);
        row("shift: a range up", {{3, none}, {0, shift}}, {0, 1, 2, 3}, 3);
        // The anchor stays at 1, so a second Shift-click at 2 replaces the range 1 to 3 with 1 to
        // 2. The current frame stays 1.
        row("shift again: a new range", {{1, none}, {3, shift}, {2, shift}}, {1, 2}, 1);
        row("ctrl adds", {{0, none}, {2, ctrl}}, {0, 2}, 0);
        row("ctrl takes away", {{0, none}, {3, shift}, {2, ctrl}}, {0, 1, 3}, 0);
        // Once the current frame is taken away, current moves to the one selected frame left, 3.
        row("ctrl takes the current away", {{1, none}, {3, ctrl}, {1, ctrl}}, {3}, 3);
        // Ctrl-clicking the only selected frame keeps it, so the selection never becomes empty.
        row("ctrl keeps the last one", {{1, none}, {1, ctrl}}, {1}, 1);
        row("plain click within a selection", {{0, none}, {3, shift}, {2, none}}, {2}, 2);
        row("ctrl+A", {{1, none}, {-1, none}}, {0, 1, 2, 3, 4, 5}, 1);
        row("plain click after ctrl+A", {{1, none}, {-1, none}, {0, none}}, {0}, 0);
    }
    void clicksSelectRangesAndSets() {
        QFETCH(TClicks, clicks);
        QFETCH(TIndices, selected);
        QFETCH(int, current);
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 6);
        // The step count is kept to prove that selecting adds no undo step.
        const std::size_t steps = form.History().StepCount();
        for (const TClick& click : clicks) Click(form, click);
        QCOMPARE(form.SelectedFrames(), selected);
        QCOMPARE(form.Animation().FrameIndex(), current);
        // Selecting changes nothing in the document.
        QCOMPARE(form.History().StepCount(), steps);
        QVERIFY(!form.DropMarker->isVisible());
    }

    void ctrlAInATextFieldSelectsItsText() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 3);
        form.Pages->setCurrentWidget(form.ImageTab);
        form.FrameComment->setFocus();
        QTest::keyClicks(form.FrameComment, QStringLiteral("note"));
        QTest::keyClick(form.FrameComment, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(form.FrameComment->textCursor().selectedText(), QStringLiteral("note"));
        // Ctrl+A in the text field selects its text instead of every frame, so the frame selection
        // stays {0}.
        QCOMPARE(form.SelectedFrames(), (TIndices{0}));
    }

    void selectedThumbnailsAreMarked() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 4);
        const QColor plain = BoxBackground(form, 2);
        // With frame 0 current, Shift-clicking slot 1 selects {0, 1}.
        Click(form, {1, Qt::ShiftModifier});
        // The current frame's box as before; the other selected one tinted.
        QCOMPARE(BoxBackground(form, 0), plain);
        QVERIFY(BoxBackground(form, 1) != plain);
        QCOMPARE(BoxBackground(form, 2), plain);
        // A plain click on 3 ends the selection of 1, so its tint goes away.
        Click(form, {3, Qt::NoModifier});
        QCOMPARE(BoxBackground(form, 1), plain);
    }

    void fieldsOfDifferingFramesShowEmptyUntilSet() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 3);
        TGIFImage& image = form.Animation();
        // Frame 1 differs from frame 0 in delay, disposal and transparency, so selecting both
        // leaves those fields undecided.
        image.Frames(1)->SetDelay(200);
        image.Frames(1)->SetUndrawMethod(umRestoreBackground);
        image.Frames(1)->SetTransparentColor(QuadToColor(image.Frames(1)->DecodedBitmap().Palette()->at(2)));
        form.SelectFrame(0, true);
        QCOMPARE(form.DelayTime->text(), QStringLiteral("0"));
        Click(form, {1, Qt::ShiftModifier});
        QCOMPARE(form.DelayTime->text(), QString());
        QCOMPARE(form.DisposalCombo->currentIndex(), -1);
        QCOMPARE(form.TransBox->checkState(), Qt::PartiallyChecked);
        QCOMPARE(form.TransColor->text(), QString());
        // A frame alike in every field shows its values with the others.
        Click(form, {2, Qt::ControlModifier});
        Click(form, {1, Qt::ControlModifier});
        QCOMPARE(form.SelectedFrames(), (TIndices{0, 2}));
        QCOMPARE(form.DelayTime->text(), QStringLiteral("0"));
        QCOMPARE(form.DisposalCombo->currentIndex(), 0);
        QCOMPARE(form.TransBox->checkState(), Qt::Unchecked);
        // Setting the field sets every selected frame.
        Click(form, {1, Qt::ControlModifier});
        // A field value of 30 gives every selected frame a delay of 300. The same holds for 25,
        // which gives 250 further down.
        form.DelayTime->SetValue(30);
        QCOMPARE(Delays(form), (TIndices{300, 300, 300}));
        QCOMPARE(form.DelayTime->text(), QStringLiteral("30"));
        form.DisposalCombo->setCurrentIndex(1);
        // Index 1 of the disposal combo sets umLeave on all three selected frames.
        for (int i = 0; i < 3; ++i) QCOMPARE(image.Frames(i)->UndrawMethod(), umLeave);
        QCOMPARE(form.SelectedFrames(), (TIndices{0, 1, 2}));
    }

    // Every command on a selection of three of five frames: it reaches those
    // frames alone, is one undo step, and undo and redo give the document
    // back byte for byte as saved.
    void commandsOnASelectionAreOneStep_data() {
        // Five frames with delays 100 to 500 are set up, and frames 1 to 3 are selected before
        // each action.
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<TAction>("action");
        QTest::addColumn<TCheck>("check");
        const auto row = [](const char* name, bool keyed, TAction action, TCheck check) {
            QTest::newRow(name) << keyed << action << check;
        };
        row(
            "duration", false, [](TVavavezoForm& form) { form.DelayTime->SetValue(25); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>&) {
                // Only frames 1 to 3 change, to 250. The outer frames keep 100 and 500.
                QCOMPARE(Delays(form), (TIndices{100, 250, 250, 250, 500}));
            });
        row(
            "undraw method", false, [](TVavavezoForm& form) { form.DisposalCombo->setCurrentIndex(2); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>&) {
                for (int i = 0; i < 5; ++i)
                    QCOMPARE(form.Animation().Frames(i)->UndrawMethod() == umRestoreBackground, i >= 1 && i <= 3);
            });
        row(
            "transparent colour", false,
            [](TVavavezoForm& form) {
                form.TransBox->setChecked(true);
                PickSecondColour(form.TransColor);
            },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>&) {
                // The colour picked for frame 1 must be a real key, and the same key must be on
                // frames 2 and 3. The outer frames stay without one.
                const TColor key = form.Animation().Frames(1)->TransparentColor();
                QVERIFY(key != clNone);
                for (int i = 0; i < 5; ++i)
                    QCOMPARE(form.Animation().Frames(i)->TransparentColor(), i >= 1 && i <= 3 ? key : clNone);
            });
        row(
            "transparency off", true, [](TVavavezoForm& form) { form.TransBox->setChecked(false); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>&) {
                // Unchecking clears the key that keyed set on frame 3, which is the only change
                // the save can show.
                for (int i = 0; i < 5; ++i) QCOMPARE(form.Animation().Frames(i)->TransparentColor(), clNone);
            });
        row(
            "grayscale", false, [](TVavavezoForm& form) { form.GrayscaleBtn->OnClick(); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>&) {
                for (int i = 0; i < 5; ++i) {
                    QCOMPARE(form.Animation().Frames(i)->Grayed(), i >= 1 && i <= 3);
                    QCOMPARE(SavedGray(form, i), i >= 1 && i <= 3);
                }
            });
        row(
            "delete", false, [](TVavavezoForm& form) { Keys(form, Qt::Key_Delete, Qt::NoModifier); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
                // Only frames 0 and 4 remain. The current frame becomes index 1, the frame that
                // followed the deleted block.
                QCOMPARE(OrderOf(form, before), (TIndices{0, 4}));
                QCOMPARE(form.Animation().FrameIndex(), 1);
            });
        row(
            "cut", false, [](TVavavezoForm& form) { Keys(form, Qt::Key_X, Qt::ControlModifier); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
                QCOMPARE(OrderOf(form, before), (TIndices{0, 4}));
                QCOMPARE(ClipboardFrameCount(), 3);
            });
        row(
            "copy and paste", false,
            [](TVavavezoForm& form) {
                Keys(form, Qt::Key_C, Qt::ControlModifier);
                Keys(form, Qt::Key_V, Qt::ControlModifier);
            },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
                // After the selection, and selected in its place.
                QCOMPARE(OrderOf(form, before), (TIndices{0, 1, 2, 3, -1, -1, -1, 4}));
                QCOMPARE(Delays(form), (TIndices{100, 200, 300, 400, 200, 300, 400, 500}));
                QCOMPARE(form.SelectedFrames(), (TIndices{4, 5, 6}));
                QCOMPARE(form.Animation().FrameIndex(), 4);
            });
        row(
            "move up", false, [](TVavavezoForm& form) { form.UpBtn->OnClick(); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
                // The block steps up past frame 0 and now starts at the top, which disables Up.
                QCOMPARE(OrderOf(form, before), (TIndices{1, 2, 3, 0, 4}));
                QCOMPARE(form.SelectedFrames(), (TIndices{0, 1, 2}));
                QVERIFY(!ButtonEnabled(form, "UpBtn"));
                QVERIFY(ButtonEnabled(form, "DownBtn"));
            });
        row(
            "move down", false, [](TVavavezoForm& form) { form.DownBtn->OnClick(); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
                // The block steps down past frame 4 and now ends at the bottom.
                QCOMPARE(OrderOf(form, before), (TIndices{0, 4, 1, 2, 3}));
                QCOMPARE(form.SelectedFrames(), (TIndices{2, 3, 4}));
                QVERIFY(!ButtonEnabled(form, "DownBtn"));
            });
        row(
            "reverse", false,
            [](TVavavezoForm& form) { Keys(form, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier); },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
                // Reverse swaps positions within the selection: 1, 2, 3 become 3, 2, 1.
                QCOMPARE(OrderOf(form, before), (TIndices{0, 3, 2, 1, 4}));
                QCOMPARE(form.SelectedFrames(), (TIndices{1, 2, 3}));
                QCOMPARE(form.Animation().FrameIndex(), 3); // the current frame went along
            });
        row(
            "drag before the first", false,
            [](TVavavezoForm& form) {
                // Frame 2 is dragged through slot 1 to a point near the top of slot 0. The whole
                // selected block goes before frame 0.
                const QPoint top = form.FramePanels[0]->geometry().topLeft() + QPoint(20, 5);
                TStripDrag drag(form, 2);
                drag.MoveTo({SlotCentre(form, 1), top});
                drag.Release(top);
            },
            [](TVavavezoForm& form, const QList<const TGIFFrame*>& before) {
                QCOMPARE(OrderOf(form, before), (TIndices{1, 2, 3, 0, 4}));
                QCOMPARE(form.SelectedFrames(), (TIndices{0, 1, 2}));
            });
    }
    void commandsOnASelectionAreOneStep() {
        QFETCH(bool, keyed);
        QFETCH(TAction, action);
        QFETCH(TCheck, check);
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 5);
        // Distinct delays let Delays show which frames a command reached.
        for (int i = 0; i < 5; ++i) form.Animation().Frames(i)->SetDelay(std::uint16_t(100 * (i + 1)));
        // keyed gives frame 3 a key and a disposal method, so that switching transparency off
        // changes the saved bytes.
        if (keyed) {
            TGIFFrame& frame = *form.Animation().Frames(3);
            frame.SetTransparentColor(QuadToColor(frame.DecodedBitmap().Palette()->at(3)));
            frame.SetUndrawMethod(umRestoreBackground);
        }
        form.SelectFrame(0, true);
        // After SelectFrame(0), a plain click on 1 and a Shift-click on 3 select {1, 2, 3}, with 1
        // current.
        Click(form, {1, Qt::NoModifier});
        Click(form, {3, Qt::ShiftModifier});
        QCOMPARE(form.SelectedFrames(), (TIndices{1, 2, 3}));
        const QList<const TGIFFrame*> frames = FramesOf(form);
        // The saved bytes of the whole document are compared, so undo and redo must restore every
        // frame exactly, not just the ones checked.
        const QByteArray before = SavedBytes(form);
        const std::size_t steps = form.History().StepCount();

        action(form);
        check(form, frames);
        const QByteArray after = SavedBytes(form);
        QVERIFY(after != before);
        QCOMPARE(form.History().StepCount(), steps + 1);

        // Ctrl+Z and Ctrl+Y go through Keys, so they reach the window's shortcuts with the window
        // active.
        Keys(form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(SavedBytes(form), before);
        Keys(form, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(SavedBytes(form), after);
        QCOMPARE(form.ImageCount->text(), QString::number(form.Animation().Count()));
    }

    void severalFramesTravelBetweenTwoWindows() {
        QTemporaryDir dir;
        TVavavezoForm source;
        ShowFrames(source, dir, 5);
        // Distinct delays identify the copied frames once they reach the other window.
        for (int i = 0; i < 5; ++i) source.Animation().Frames(i)->SetDelay(std::uint16_t(100 * (i + 1)));
        Click(source, {1, Qt::NoModifier});
        Click(source, {3, Qt::ShiftModifier});
        Keys(source, Qt::Key_C, Qt::ControlModifier);

        TVavavezoForm target;
        InsertFrames(target, dir, 2, 20, 10);
        target.show();
        QVERIFY(QTest::qWaitForWindowActive(&target));
        target.SelectFrame(0, true);
        const QByteArray before = SavedBytes(target);
        // The paste goes after the target's current frame 0. The three copies take indices 1 to 3
        // and are selected.
        Keys(target, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(target.Animation().Count(), 5);
        QCOMPARE(target.SelectedFrames(), (TIndices{1, 2, 3}));
        for (int k = 0; k < 3; ++k) {
            TGIFFrame& pasted = *target.Animation().Frames(1 + k);
            TGIFFrame& copied = *source.Animation().Frames(1 + k);
            QCOMPARE(pasted.Delay(), copied.Delay());
            // Pictures are compared as RGB32, so differing palettes that show the same colours
            // still match.
            QCOMPARE(ToQImage(pasted.DecodedBitmap()).convertToFormat(QImage::Format_RGB32),
                     ToQImage(copied.DecodedBitmap()).convertToFormat(QImage::Format_RGB32));
        }
        // The frames' pictures are there to be drawn at once.
        QVERIFY(target.Animation().Frames(3)->DecodedObject());
        Keys(target, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(SavedBytes(target), before);

        // Cut takes them out of the first window, the paste puts them in the second.
        source.activateWindow();
        Keys(source, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(source.Animation().Count(), 2);
        Keys(target, Qt::Key_V, Qt::ControlModifier);
        // The target's own frames have delay 0. The three cut frames land between them, after the
        // target's current frame.
        QCOMPARE(Delays(target), (TIndices{0, 200, 300, 400, 0}));
    }

    void reverseTakesEveryFrameWhenOneIsSelected() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 4);
        const QList<const TGIFFrame*> frames = FramesOf(form);
        // With a single frame selected, Reverse takes all four frames. Current frame 1 ends at
        // index 4 - 1 - 1 = 2.
        Click(form, {1, Qt::NoModifier});
        QVERIFY(ButtonEnabled(form, "ReverseBtn"));
        form.ReverseBtn->OnClick();
        QCOMPARE(OrderOf(form, frames), (TIndices{3, 2, 1, 0}));
        QCOMPARE(form.Animation().FrameIndex(), 2);
        form.UndoBtnClick();
        QCOMPARE(OrderOf(form, frames), (TIndices{0, 1, 2, 3}));
        // In the customisation list with a picture of its own at the end of the strip.
        QVERIFY(!form.ReverseBtn->Visible());
        // The button has no place on the bar as set up. Its picture is the 19th and last of the
        // image list, distinct from the 18th.
        QCOMPARE(form.ReverseBtn->ImageIndex(), 18);
        QCOMPARE(form.SpeedBar->Images()->Count(), 19);
        QVERIFY(form.SpeedBar->Images()->Image(18) != form.SpeedBar->Images()->Image(17));
    }

    // A drag shows where the frames would go; dropping moves them there as
    // one step and keeps them selected.
    void dragShowsTheMarkerAndMovesTheBlock() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 6);
        const QList<const TGIFFrame*> frames = FramesOf(form);
        // With frame 0 current, Shift-clicking 1 selects the block {0, 1}.
        Click(form, {1, Qt::ShiftModifier});
        const std::size_t steps = form.History().StepCount();
        // Into the lower half of the third thumbnail: before the fourth.
        const QPoint lower = SlotCentre(form, 2) + QPoint(0, 10);
        TStripDrag drag(form, 0);
        drag.MoveTo({SlotCentre(form, 1), lower});
        QVERIFY(form.DropMarker->isVisible());
        // The marker is as wide as the fourth panel and ends 2 pixels above it.
        QCOMPARE(form.DropMarker->geometry().bottom(), form.FramePanels[3]->y() - 2);
        QCOMPARE(form.DropMarker->width(), form.FramePanels[3]->width());
        // Below the last thumbnail's middle: after it, under its number.
        const QPoint last = SlotCentre(form, 3) + QPoint(0, 10);
        drag.MoveTo({last});
        // The marker sits directly below the number label of the last shown slot.
        QCOMPARE(form.DropMarker->y(), form.NumberLabels[3]->geometry().bottom() + 1);
        drag.MoveTo({lower});
        drag.Release(lower);
        QVERIFY(!form.DropMarker->isVisible());
        // The block {0, 1} is placed before old frame 3, giving {2, 0, 1, 3, 4, 5}. It stays
        // selected at indices 1 and 2, and the current frame went along to index 1.
        QCOMPARE(OrderOf(form, frames), (TIndices{2, 0, 1, 3, 4, 5}));
        QCOMPARE(form.SelectedFrames(), (TIndices{1, 2}));
        QCOMPARE(form.Animation().FrameIndex(), 1);
        QCOMPARE(form.History().StepCount(), steps + 1);
        form.UndoBtnClick();
        QCOMPARE(OrderOf(form, frames), (TIndices{0, 1, 2, 3, 4, 5}));
    }

    // In a window grown to several columns a drop goes by the left or right
    // half of a thumbnail, and the line between them stands upright.
    void dragInColumnsGoesByTheSides() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 6);
        // Widening by two column pitches gives twelve visible thumbnails. QTRY polls because the
        // new layout does not take effect immediately.
        form.resize(form.size() + QSize(2 * ThumbnailColumnPitch, 0));
        QTRY_COMPARE(form.VisibleThumbs(), 12);
        const QList<const TGIFFrame*> frames = FramesOf(form);
        // The right half of the second thumbnail: before the third, which stands beside it.
        const QPoint right = SlotCentre(form, 1) + QPoint(20, 0);
        TStripDrag drag(form, 0);
        drag.MoveTo({SlotCentre(form, 0) + QPoint(30, 0), right});
        QVERIFY(form.DropMarker->isVisible());
        // The marker stands upright. It is as tall as the panel it precedes and lies in the gap
        // between panels 1 and 2.
        QCOMPARE(form.DropMarker->height(), form.FramePanels[2]->height());
        QVERIFY(form.DropMarker->geometry().right() < form.FramePanels[2]->x());
        QVERIFY(form.DropMarker->x() > form.FramePanels[1]->geometry().right());
        drag.Release(right);
        // Frame 0 dropped before the third thumbnail lands at index 1.
        QCOMPARE(OrderOf(form, frames), (TIndices{1, 0, 2, 3, 4, 5}));
    }

    void dragBeyondTheLastThumbnailScrolls() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 6);
        const QList<const TGIFFrame*> frames = FramesOf(form);
        // A point 8 pixels below the bottom of the last shown panel.
        const QPoint below(SlotCentre(form, 3).x(), form.FramePanels[3]->geometry().bottom() + 8);
        TStripDrag drag(form, 0);
        // The strip scrolls while the pointer stays beyond the last thumbnail. With six frames in
        // four slots, the first thumb can go no further than 2, and frame 6 then shows in the last
        // slot.
        drag.MoveTo({SlotCentre(form, 1), below, below + QPoint(0, 1), below});
        QCOMPARE(form.FirstThumb(), 2);
        QCOMPARE(form.NumberLabels[3]->text(), QStringLiteral("6"));
        drag.Release(below);
        // Released below the last thumbnail, frame 0 goes to the end, and the current frame goes
        // with it to index 5.
        QCOMPARE(OrderOf(form, frames), (TIndices{1, 2, 3, 4, 5, 0}));
        QCOMPARE(form.Animation().FrameIndex(), 5);
    }

    void dragIsCancelledByEscOrADropOutside_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("dropped outside the strip") << false;
    }
    void dragIsCancelledByEscOrADropOutside() {
        QFETCH(bool, escape);
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 4);
        const QList<const TGIFFrame*> frames = FramesOf(form);
        const std::size_t steps = form.History().StepCount();
        const QPoint lower = SlotCentre(form, 2) + QPoint(0, 10);
        TStripDrag drag(form, 0);
        drag.MoveTo({SlotCentre(form, 1), lower});
        QVERIFY(form.DropMarker->isVisible());
        QPoint end = lower;
        if (escape) {
            // Esc is sent to the scroll bar. The other case moves the pointer to the centre of the
            // page control, outside the strip.
            QTest::keyClick(form.ImageScroll, Qt::Key_Escape);
        } else {
            end = form.Pages->geometry().center();
            drag.MoveTo({end});
        }
        QVERIFY(!form.DropMarker->isVisible());
        drag.Release(end);
        // The release after a cancel moves nothing, adds no step and leaves the selection at {0}.
        QCOMPARE(OrderOf(form, frames), (TIndices{0, 1, 2, 3}));
        QCOMPARE(form.History().StepCount(), steps);
        QCOMPARE(form.SelectedFrames(), (TIndices{0}));
    }

    void filesDroppedOntoTheStripAreStillInserted() {
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowFrames(form, dir, 2);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(WriteBitmapFile(dir, QStringLiteral("dropped.bmp"), 40, 30, 8, 7))});
        const QPoint point = SlotCentre(form, 1);
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        // The enter event must be accepted, or the form would not be given the drop that follows.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        // A file dropped at a thumbnail's position is inserted as a frame rather than taken for a
        // drag within the strip.
        QCOMPARE(form.Animation().Count(), 3);
    }
};

static TRegisterTest<FrameSelectionTest> registration;

} // namespace vv

#include "FrameSelectionTest.moc"
