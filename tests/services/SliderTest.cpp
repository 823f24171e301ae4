/*
 * Drives TQvSlider through a small hosted form and checks how values map to thumb offsets, how
 * steps snap to the increment grid, and how keys and mouse presses, increment limits, edge size
 * and thumb states behave. SliderForm builds a 0 to 10 slider in a shown, active window with
 * focus, so key and mouse events really reach it, and it counts OnChange and OnChanged calls. Each
 * data-driven case has a *_data function that adds columns and rows, and the matching test fetches
 * them once per row.
 */
#include "ControlsTestSupport.h"
#include "ControlsTests.h"

#include "platform/core/Exceptions.h"
#include "services/Slider.h"

#include <QTest>

using namespace vv;

namespace {

// The preview's slider: 0 to 10, step 1, no options, lowered bevel.
struct SliderForm {
    // The slider is created as a child of window, so Qt's parent ownership deletes it with the
    // form.
    QWidget window;
    TQvSlider* slider;
    // changes counts OnChange calls, which fire on each value change, including every move of a
    // drag. changed counts OnChanged calls, which fire once per key change or once on mouse
    // release.
    int changes = 0;
    int changed = 0;
    SliderForm() {
        window.resize(220, 50);
        slider = new TQvSlider(&window);
        slider->setGeometry(10, 10, 200, 30);
        slider->SetMaxValue(10);
        slider->SetIncrement(1);
        slider->SetOptions(0);
        slider->SetBevelStyle(TBevelStyle::bvLowered);
        slider->OnChange = [this] { ++changes; };
        slider->OnChanged = [this] { ++changed; };
        window.show();
        // Activation and focus let QTest::keyClick reach the slider. The wait's result is
        // discarded, so construction goes on even if activation is not reported.
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        slider->setFocus();
    }
    // A point at horizontal position x on the ruler's vertical centre, for pressing the ruler
    // beside the thumb.
    QPoint RulerPoint(int x) const { return QPoint(x, slider->RulerRect().center().y()); }
};

} // namespace

void SliderTest::geometry_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("offset");
    // Width 200, edge 2: the thumb (11 wide) travels from 8 over 184 - 11 = 173 pixels.
    QTest::newRow("minimum") << 0 << 8;
    QTest::newRow("maximum") << 10 << 181;
    // 5 maps to 8 + 173 × 5 / 10 = 94.5, and rounding half to even gives 94. For 3, 8 + 51.9 =
    // 59.9 rounds to 60.
    QTest::newRow("half, rounded to even") << 5 << 94;
    QTest::newRow("three") << 3 << 60;
}

void SliderTest::geometry() {
    QFETCH(int, value);
    QFETCH(int, offset);
    SliderForm form;
    QCOMPARE(form.slider->RulerLength(), 184);
    QCOMPARE(form.slider->ThumbLength(), 11);
    QCOMPARE(form.slider->GetOffsetByValue(value), offset);
    // The inverse mapping must return the row's value, so rounding in the two directions agrees at
    // these offsets.
    QCOMPARE(form.slider->GetValueByOffset(offset), value);
    form.slider->SetValue(value);
    // SetValue must place the thumb's left edge exactly at the computed offset.
    QCOMPARE(form.slider->ThumbRect().left(), offset);
}

void SliderTest::stepsOnIncrementGrid_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("down");
    // Minimum 0, maximum 100, increment 10.
    QTest::newRow("between, half rounds to even") << 25 << 30 << 10;
    // 35 is 3.5 increments, which rounds to the even 4 (value 40), so the results match the
    // on-grid row for 40.
    QTest::newRow("between, half rounds up to even") << 35 << 50 << 30;
    QTest::newRow("on the grid") << 40 << 50 << 30;
    // Steps clamp at the ends: up from 100 stays 100, and down from 0 stays 0.
    QTest::newRow("at the top") << 100 << 100 << 90;
    QTest::newRow("at the bottom") << 0 << 10 << 0;
}

void SliderTest::stepsOnIncrementGrid() {
    QFETCH(int, value);
    QFETCH(int, up);
    QFETCH(int, down);
    // A bare slider with its defaults, not hosted in a form, matching the range noted in the data
    // function.
    TQvSlider slider;
    slider.SetValue(value);
    slider.StepUp();
    QCOMPARE(slider.Value(), up);
    slider.SetValue(value);
    slider.StepDown();
    QCOMPARE(slider.Value(), down);

    // Off the grid while dragging without soSmooth: positions round to the step.
    slider.resize(200, 30);
    slider.SetOptions(0);
    // 47 goes to an offset and back, and reads back as 50, the nearest multiple of the increment
    // 10.
    QCOMPARE(slider.GetValueByOffset(slider.GetOffsetByValue(47)), 50);
}

void SliderTest::keys() {
    SliderForm form;
    QTest::keyClick(form.slider, Qt::Key_End);
    QCOMPARE(form.slider->Value(), 10);
    QTest::keyClick(form.slider, Qt::Key_Left);
    QCOMPARE(form.slider->Value(), 9);
    // End and Left each count as one finished change.
    QCOMPARE(form.changed, 2);
    QTest::keyClick(form.slider, Qt::Key_Home);
    QTest::keyClick(form.slider, Qt::Key_Right);
    QCOMPARE(form.slider->Value(), 1);
    // With Control held, End leaves the value at 1 and fires neither handler. The counts stay at
    // the four changes from End, Left, Home and Right.
    QTest::keyClick(form.slider, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(form.slider->Value(), 1);
    QCOMPARE(form.changes, 4);
    QCOMPARE(form.changed, 4);

    // In vertical orientation Up steps the value up, while Left no longer changes it.
    form.slider->SetOrientation(TSliderOrientation::soVertical);
    QTest::keyClick(form.slider, Qt::Key_Up);
    QCOMPARE(form.slider->Value(), 2);
    QTest::keyClick(form.slider, Qt::Key_Left);
    QCOMPARE(form.slider->Value(), 2);
}

void SliderTest::rulerPressStepsAndRepeats() {
    SliderForm form;
    // Right of the thumb: one step at once, then one per repeat while the
    // thumb has not reached the mouse (at 60 the thumb of value 3 covers it).
    QTest::mousePress(form.slider, Qt::LeftButton, {}, form.RulerPoint(60));
    QCOMPARE(form.slider->Value(), 1);
    // The repeats run on a timer, so the check polls for up to three seconds until the value
    // reaches 3.
    QTRY_COMPARE_WITH_TIMEOUT(form.slider->Value(), 3, 3000);
    // The extra half second shows the repeats stopped once the thumb covered the pressed point.
    QTest::qWait(500);
    QCOMPARE(form.slider->Value(), 3);
    // While the button is held no OnChanged fires; the single call comes on release.
    QCOMPARE(form.changed, 0);
    QTest::mouseRelease(form.slider, Qt::LeftButton, {}, form.RulerPoint(60));
    QCOMPARE(form.changed, 1);

    // Left of the thumb steps down; outside the ruler's slack nothing happens.
    QTest::mouseClick(form.slider, Qt::LeftButton, {}, form.RulerPoint(20));
    QCOMPARE(form.slider->Value(), 2);
    const QRect ruler = form.slider->RulerRect();
    // One pixel beyond ruler.bottom() + RulerSlack the press is ignored, but exactly at that limit
    // it still steps, so the slack is inclusive.
    QTest::mouseClick(form.slider, Qt::LeftButton, {}, QPoint(150, ruler.bottom() + 1 + TQvSlider::RulerSlack));
    QCOMPARE(form.slider->Value(), 2);
    QTest::mouseClick(form.slider, Qt::LeftButton, {}, QPoint(150, ruler.bottom() + TQvSlider::RulerSlack));
    QCOMPARE(form.slider->Value(), 3);
}

void SliderTest::dragFollowsMouse() {
    SliderForm form;
    // Focus is cleared first so the next assertion shows that a press on the thumb gives focus.
    form.slider->clearFocus();
    const QPoint grip = form.slider->ThumbRect().center();
    QTest::mousePress(form.slider, Qt::LeftButton, {}, grip);
    QVERIFY(form.slider->hasFocus());
    QVERIFY(form.slider->ThumbDown());
    QTest::mouseMove(form.slider, grip + QPoint(86, 0));
    // An 86-pixel move from the grip matches the 94 offset of value 5 in the geometry rows.
    QCOMPARE(form.slider->Value(), 5);
    QTest::mouseMove(form.slider, grip + QPoint(400, 0));
    // Moving far past the ruler clamps at the maximum 10.
    QCOMPARE(form.slider->Value(), 10);
    QCOMPARE(form.changed, 0);
    QTest::mouseRelease(form.slider, Qt::LeftButton, {}, grip + QPoint(400, 0));
    QVERIFY(!form.slider->ThumbDown());
    QCOMPARE(form.changed, 1);
    // Two OnChange calls for the two value changes during the drag, but only one OnChanged, on
    // release.
    QCOMPARE(form.changes, 2);
}

void SliderTest::incrementValidation() {
    SliderForm form;
    // Each bad value must throw with the 1 to 10 range message and leave the increment at 1.
    for (int bad : {0, -1, 11}) {
        try {
            form.slider->SetIncrement(bad);
            QFAIL("no error");
        } catch (const Exception& e) {
            QCOMPARE(QString(e.what()), QString("Value must be between 1 and 10"));
        }
        QCOMPARE(form.slider->Increment(), 1);
    }
    // 10, the top of the accepted range, is stored.
    form.slider->SetIncrement(10);
    QCOMPARE(form.slider->Increment(), 10);
}

// The edge narrows the ruler on both sides; a thumb of one state is the whole
// picture, of two states the left half of it.
void SliderTest::edgeAndThumbStatesShapeTheTravel() {
    SliderForm form;
    const int ruler = form.slider->RulerLength();
    // Raising the edge by 3 shortens the ruler by 6, because both ends narrow.
    form.slider->SetEdgeSize(form.slider->EdgeSize() + 3);
    QCOMPARE(form.slider->RulerLength(), ruler - 6);
    // The width of the default horizontal thumb picture, against which the thumb lengths are
    // compared.
    const int pictureLength = TQvSlider::DefaultThumb(TSliderOrientation::soHorizontal).width();
    form.slider->SetNumThumbStates(2);
    QCOMPARE(form.slider->ThumbLength(), pictureLength / 2);
    form.slider->SetNumThumbStates(1);
    QCOMPARE(form.slider->ThumbLength(), pictureLength);
}
