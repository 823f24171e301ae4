// The Animation and Image pages: what each edit writes into the document,
// the guards, and the refill after every reported change.
#include "EditorTestSupport.h"

#include "colour/ColourReduction.h"
#include "editor/MainWindow.h"
#include "services/ComboEdit.h"
#include "services/FormPlacement.h"
#include "services/ShadowLabel.h"
#include "services/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace vv {

class PropertyPagesTest : public QObject {
    Q_OBJECT

private slots:
    void delayIsStoredInMillisecondsAndRaisesTheVersion() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        // A fresh frame saves as 87a; setting a delay raises it to 89a.
        QCOMPARE(form.GIFVersion->text(), QStringLiteral("87a"));
        // One unit in the field is 10 ms: 5 becomes 50.
        form.DelayTime->SetValue(5);
        QCOMPARE(form.Animation().Frames(0)->Delay(), 50);
        QCOMPARE(form.GIFVersion->text(), QStringLiteral("89a"));
        QCOMPARE(form.DelayTime->text(), QStringLiteral("5"));
    }

    void delayAboveWhatAFrameHoldsIsCappedInTheField() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        // 7000 units would be 70000 ms. The frame keeps 65530, and the field shows 6553.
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
            // 120 ms shows as 12.
            source.Animation().Frames(0)->SetDelay(120);
            ChooseInFileDialog(path);
            source.SaveAsBtnClick();
        }
        TVavavezoForm form;
        form.OpenFile(path);
        QCOMPARE(form.DelayTime->text(), QStringLiteral("12"));
        form.SelectFrame(1, true);
        QCOMPARE(form.DelayTime->text(), QStringLiteral("0"));
        // Refilling the page for another frame does not mark the document modified.
        QVERIFY(!form.Modified());
    }

    void disposalOutsideTheNamedRangeIsKeptUntilPicked() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        // 5 has no name in the combo. It shows index 0 but the frame keeps 5 until another entry
        // is picked.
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
        // A left of 300 plus a width of 200 needs a screen 500 wide. Moving back to 0 does not
        // shrink it.
        form.ImageLeft->SetValue(300);
        QCOMPARE(form.Animation().Frames(0)->Origin().X, 300);
        QCOMPARE(form.ScreenW->text(), QStringLiteral("500"));
        form.ImageLeft->SetValue(0);
        QCOMPARE(form.ScreenW->text(), QStringLiteral("500"));
        QVERIFY(form.Modified());
        // Saving fits the screen to the frames, and the page shows it.
        ChooseInFileDialog(dir.filePath(QStringLiteral("fitted.gif")));
        form.SaveAsBtnClick();
        // The save fits the screen back to the single frame, 200 by 20.
        QCOMPARE(form.Animation().ScreenWidth(), 200);
        QCOMPARE(form.ScreenW->text(), QStringLiteral("200"));
        QCOMPARE(form.ScreenH->text(), QStringLiteral("20"));
    }

    // A colour field without a colour shows the field's own colour (the
    // style's, enabled or not) and the word "none" on it.
    void noColourShowsTheFieldsOwnColourAndNone() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Animation().BackgroundColor(), clNone);
        QCOMPARE(form.Animation().Frames(0)->TransparentColor(), clNone);
        for (TComboEdit* field : {form.BackColor, form.TransColor}) {
            form.Pages->setCurrentWidget(field->parentWidget());
            QCOMPARE(field->text(), QStringLiteral("none"));
            const QImage shown = field->grab().toImage();
            const QPalette own = QApplication::palette(field);
            const QColor base = own.color(field->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base);
            // Right of the word, left of the button: the bare field.
            const QPoint bare(field->width() - field->ButtonWidth() - 3, field->height() / 2);
            QCOMPARE(QColor(shown.pixel(bare)), base);
            int textPixels = 0;
            // Counts the pixels differing from the base colour in the text area left of the bare
            // point. More than 10 means the word was drawn.
            for (int x = 2; x < bare.x() - 4; ++x)
                for (int y = 3; y < field->height() - 3; ++y) textPixels += QColor(shown.pixel(x, y)) != base ? 1 : 0;
            QVERIFY2(textPixels > 10, qPrintable(field->objectName() + QStringLiteral(": the word does not show")));
        }
        // A colour shows as itself.
        form.Animation().SetBackgroundColor(RGB(0, 0, 0));
        form.Pages->setCurrentWidget(form.BackColor->parentWidget());
        QVERIFY(form.BackColor->text().isEmpty());
        QCOMPARE(QColor(form.BackColor->grab().toImage().pixel(4, form.BackColor->height() / 2)), QColor(0, 0, 0));
    }

    // The two-line check labels and the other labels of their kind show the
    // page behind them (the style paints tab pages lighter than the window).
    void labelsShowThePageBehindThem() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (TQvLabel* label : {form.ThumbnailsLabel, form.AlwaysOnTopLabel, form.LoopLbl, form.TransColorLabel}) {
            form.Pages->setCurrentWidget(label->parentWidget());
            const QImage shown = form.grab().toImage();
            // The label's bottom-right corner lies beside its text; two
            // pixels left of the label the page shows alone (the labels sit
            // a few pixels into their page, fields may follow right after).
            const QRect place(label->mapTo(&form, QPoint(0, 0)), label->size());
            // One pixel inside the label's bottom-right corner, compared with a point 2 pixels
            // left of the label on the same row. Equal colours mean the page shows through.
            const QPoint corner = place.bottomRight() - QPoint(1, 1);
            const QPoint beside(place.left() - 2, corner.y());
            QVERIFY(!place.contains(beside));
            QCOMPARE(QColor(shown.pixel(corner)), QColor(shown.pixel(beside)));
        }
    }

    void loopControlsFollowLooping() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 1);
        QVERIFY(!form.LoopBox->isChecked());
        QVERIFY(!form.RepeatForever->isEnabled());
        QVERIFY(!form.LoopLbl->isEnabled());
        QVERIFY(!form.RepeatCnt->isEnabled());
        // Checking the box enables the repeat controls and starts the count at 1.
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
        // Setting the colour on the frame directly checks the box and enables the colour field.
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
        // Enter accepts the picker on its current cell.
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
        // The text is stored line by line, split at the line break.
        QCOMPARE(form.Animation().Frames(0)->FrameComment(), (TStrings{"line one", "line two"}));
        form.TrailingComment->setPlainText(QStringLiteral("the end"));
        QCOMPARE(form.Animation().TrailingComment(), TStrings{"the end"});
        QVERIFY(form.Modified());
    }

    void colourDepthComboSetsTheMethodOnly() {
        TVavavezoForm form;
        // The combo changes the global default method, not the document.
        form.ColorDepthCombo->setCurrentIndex(1);
        QCOMPARE(DefaultColorDepthMethod, TColorDepthMethod::cdQuantizing);
        QVERIFY(!form.Modified());
        form.ColorDepthCombo->setCurrentIndex(0);
        QCOMPARE(DefaultColorDepthMethod, TColorDepthMethod::cdFrequencyOfUse);
    }

    void bestQualityIsTheLastMethodAndDitherIsAnOption() {
        TVavavezoForm form;
        QCOMPARE(form.ColorDepthCombo->count(), 6);
        QCOMPARE(form.ColorDepthCombo->itemText(5), QStringLiteral("Best quality"));
        form.ColorDepthCombo->setCurrentIndex(5);
        QCOMPARE(DefaultColorDepthMethod, TColorDepthMethod::cdBestQuality);
        QVERIFY(!form.DitherBox->isChecked());
        QCOMPARE(form.DitherBox->text(), QStringLiteral("Dither"));
        form.DitherBox->click();
        QVERIFY(DefaultDithering);
        QVERIFY(!form.Modified());
        // The dither box's checked state is among the stored properties.
        QVERIFY(form.Storage->StoredProps().contains(QStringLiteral("DitherBox.Checked")));
        // Below the combo, on the page, clear of every other control.
        const QRect box = form.DitherBox->geometry();
        QVERIFY(form.OptionsTab->rect().contains(box));
        // Only visible direct children of the page are checked for overlap.
        for (const QWidget* other : form.OptionsTab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != form.DitherBox && other->isVisible())
                QVERIFY2(!other->geometry().intersects(box), qPrintable(other->objectName()));
        // DefaultDithering and DefaultColorDepthMethod are globals, so they are reset here for
        // later tests.
        form.DitherBox->click();
        QVERIFY(!DefaultDithering);
        form.ColorDepthCombo->setCurrentIndex(0);
        QCOMPARE(DefaultColorDepthMethod, TColorDepthMethod::cdFrequencyOfUse);
    }

    void encodedFrameKeepsItsColoursWhenTheMethodChanges() {
        QTemporaryDir dir;
        TVavavezoForm form;
        // Quantizing is chosen before a 24-bit picture is inserted.
        form.ColorDepthCombo->setCurrentIndex(1); // Quantizing
        form.InsertFile(WriteBitmapFile(dir, QStringLiteral("deep.bmp"), 40, 30, 24, 9));
        // The palette is copied, so the comparison after the method change is against the earlier
        // colours.
        const TPaletteEntries before = *form.Animation().Frames(0)->DecodedBitmap().Palette();
        form.ColorDepthCombo->setCurrentIndex(4); // Tripel
        QCOMPARE(*form.Animation().Frames(0)->DecodedBitmap().Palette(), before);
        // Puts the global method back for later tests.
        form.ColorDepthCombo->setCurrentIndex(0);
    }
};

static TRegisterTest<PropertyPagesTest> registration;

} // namespace vv

#include "PropertyPagesTest.moc"
