// The Animation and Image pages: what each edit writes into the document,
// the guards, and the refill after every reported change.
#include "EditorTestSupport.h"

#include "colour/QvGraph.h"
#include "editor/GIFMain.h"
#include "services/QVCtrls.h"
#include "services/QVSpin.h"
#include "services/ToolEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace vv {

class PropertyPagesTest : public QObject {
    Q_OBJECT

private slots:
    void delayIsStoredInMillisecondsAndRaisesTheVersion() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        QCOMPARE(form.GIFVersion->text(), QStringLiteral("87a"));
        form.DelayTime->SetValue(5);
        QCOMPARE(form.Animation().Frames(0)->Delay(), 50);
        QCOMPARE(form.GIFVersion->text(), QStringLiteral("89a"));
        QCOMPARE(form.DelayTime->text(), QStringLiteral("5"));
    }

    void delayAboveWhatAFrameHoldsIsCappedInTheField() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        form.DelayTime->SetValue(7000);
        QCOMPARE(form.Animation().Frames(0)->Delay(), 65530);
        QCOMPARE(form.DelayTime->text(), QStringLiteral("6553"));
    }

    void selectingAnotherFrameRefillsWithoutModifying() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("two.gif"));
        {
            TVavavezoForm source;
            InsertFrames(source, dir, 2);
            source.Animation().Frames(0)->SetDelay(120);
            ChooseInFileDialog(path);
            source.SaveAsBtnClick();
        }
        TVavavezoForm form;
        form.OpenFile(path);
        QCOMPARE(form.DelayTime->text(), QStringLiteral("12"));
        form.SelectFrame(1, true);
        QCOMPARE(form.DelayTime->text(), QStringLiteral("0"));
        QVERIFY(!form.Modified());
    }

    void disposalOutsideTheNamedRangeIsKeptUntilPicked() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        form.Animation().Frames(0)->SetUndrawMethod(5);
        QCOMPARE(form.DisposalCombo->currentIndex(), 0);
        QCOMPARE(form.Animation().Frames(0)->UndrawMethod(), 5);
        form.DisposalCombo->setCurrentIndex(2);
        QCOMPARE(form.Animation().Frames(0)->UndrawMethod(), umRestoreBackground);
    }

    void movingAFrameGrowsTheScreenOnly() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1, 200, 20);
        QCOMPARE(form.ScreenW->text(), QStringLiteral("200"));
        form.ImageLeft->SetValue(300);
        QCOMPARE(form.Animation().Frames(0)->Origin().X, 300);
        QCOMPARE(form.ScreenW->text(), QStringLiteral("500"));
        form.ImageLeft->SetValue(0);
        QCOMPARE(form.ScreenW->text(), QStringLiteral("500"));
        QVERIFY(form.Modified());
    }

    void loopControlsFollowLooping() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        QVERIFY(!form.LoopBox->isChecked());
        QVERIFY(!form.RepeatForever->isEnabled());
        QVERIFY(!form.LoopLbl->isEnabled());
        QVERIFY(!form.RepeatCnt->isEnabled());
        form.LoopBox->setChecked(true);
        QVERIFY(form.Animation().Looping());
        QVERIFY(form.RepeatForever->isEnabled() && form.LoopLbl->isEnabled() && form.RepeatCnt->isEnabled());
        QCOMPARE(form.Animation().RepeatCount(), 1);

        form.RepeatCnt->SetValue(0); // typing 0 means forever
        QVERIFY(form.RepeatForever->isChecked());
        QCOMPARE(form.Animation().RepeatCount(), 0);
        form.RepeatCnt->SetValue(7);
        QVERIFY(!form.RepeatForever->isChecked());
        QCOMPARE(form.Animation().RepeatCount(), 7);
        form.RepeatForever->setChecked(true);
        QCOMPARE(form.Animation().RepeatCount(), 0);
        QCOMPARE(form.RepeatCnt->text(), QStringLiteral("0"));
        form.RepeatForever->setChecked(false); // the count field says 0: the refill checks it again
        QVERIFY(form.RepeatForever->isChecked());
    }

    void transparencyBoxRemovesAndPickerSetsTheColour() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        TGIFFrame& frame = *form.Animation().Frames(0);
        frame.SetTransparentColor(RGB(3, 254, 0));
        QVERIFY(form.TransBox->isChecked());
        QVERIFY(form.TransColor->isEnabled());
        form.TransBox->setChecked(false);
        QCOMPARE(frame.TransparentColor(), clNone);
        QVERIFY(!form.TransColor->isEnabled());
        form.TransBox->setChecked(true);
        QCOMPARE(frame.TransparentColor(), clNone); // nothing until a colour is picked
        QVERIFY(form.TransColor->isEnabled());

        // The picker offers the frame's palette; without a colour the first
        // cell is current, and Enter takes it.
        const TColor first = QuadToColor(form.Animation().Palette()->at(0));
        WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        form.TransColor->OnButtonClick();
        QCOMPARE(frame.TransparentColor(), first);
        QVERIFY(form.TransBox->isChecked());
    }

    void commentsAreWrittenWithoutARefill() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        form.FrameComment->setPlainText(QStringLiteral("line one\nline two"));
        QCOMPARE(form.Animation().Frames(0)->FrameComment(), (TStrings{"line one", "line two"}));
        form.TrailingComment->setPlainText(QStringLiteral("the end"));
        QCOMPARE(form.Animation().TrailingComment(), TStrings{"the end"});
        QVERIFY(form.Modified());
    }

    void colourDepthComboSetsTheMethodOnly() {
        TVavavezoForm form;
        form.ColorDepthCombo->setCurrentIndex(1);
        QCOMPARE(DefaultColorDepthMethod, TColorDepthMethod::cdQuantizing);
        QVERIFY(!form.Modified());
        form.ColorDepthCombo->setCurrentIndex(0);
        QCOMPARE(DefaultColorDepthMethod, TColorDepthMethod::cdFrequencyOfUse);
    }

    void encodedFrameKeepsItsColoursWhenTheMethodChanges() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.ColorDepthCombo->setCurrentIndex(1); // Quantizing
        form.InsertFile(WriteBitmapFile(dir, QStringLiteral("deep.bmp"), 40, 30, 24, 9));
        const TPaletteEntries before = *form.Animation().Frames(0)->DecodedBitmap().Palette();
        form.ColorDepthCombo->setCurrentIndex(4); // Tripel
        QCOMPARE(*form.Animation().Frames(0)->DecodedBitmap().Palette(), before);
        form.ColorDepthCombo->setCurrentIndex(0);
    }
};

static TRegisterTest<PropertyPagesTest> registration;

} // namespace vv

#include "PropertyPagesTest.moc"
