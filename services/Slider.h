#pragma once
// TQvSlider: a track bar made of a ruler picture and a thumb picture; the
// thumb is dragged, the ruler beside it steps (repeating while held), and
// Home, End and the arrow keys move it.
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vv {

enum class TSliderOrientation { soHorizontal, soVertical };
enum TSliderOption : unsigned {
    soShowFocus = 1u << 0,
    soShowPoints = 1u << 1,
    soSmooth = 1u << 2,
    soRulerOpaque = 1u << 3,
    soThumbOpaque = 1u << 4,
};
using TSliderOptions = unsigned;
enum class TBevelStyle { bvNone, bvLowered, bvRaised };

class TQvCustomSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)

public:
    // Distance of the thumb's travel from the inner edge.
    static constexpr int ThumbIndent = 6;
    static constexpr int RepeatPause = 400;
    // Slack across the ruler within which a press counts as on the ruler.
    static constexpr int RulerSlack = 3;

    explicit TQvCustomSlider(QWidget* parent = nullptr);

    int MinValue() const { return FMinValue; }
    void SetMinValue(int value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value);
    int Value() const { return FValue; }
    // Clamped to the limits; fires OnChange when the value changes.
    void SetValue(int value);
    int Increment() const { return FIncrement; }
    // Fails with "Value must be between 1 and <range>" for a step that is
    // not above 0 or larger than the range; the old step stays.
    void SetIncrement(int value);
    TSliderOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TSliderOrientation value);
    TSliderOptions Options() const { return FOptions; }
    void SetOptions(TSliderOptions value);
    int EdgeSize() const { return FEdgeSize; }
    void SetEdgeSize(int value);
    int NumThumbStates() const { return FNumThumbStates; }
    void SetNumThumbStates(int value);
    TBevelStyle BevelStyle() const { return FBevelStyle; }
    void SetBevelStyle(TBevelStyle value);

    // The built-in pictures for an orientation; a thumb of two states holds
    // the normal thumb in its left half and the pressed thumb in its right half.
    static QImage DefaultRuler(TSliderOrientation orientation);
    static QImage DefaultThumb(TSliderOrientation orientation);

    // Geometry along the slider's axis.
    int ThumbLength() const;
    int RulerLength() const;
    int Travel() const { return std::max(0, RulerLength() - ThumbLength()); }
    int GetOffsetByValue(int value) const;
    int GetValueByOffset(int offset) const;
    QRect ThumbRect() const;
    QRect RulerRect() const;
    bool ThumbDown() const { return FThumbDown; }

    // One step towards the maximum or the minimum, on the Increment grid.
    void StepUp();
    void StepDown();

    std::function<void()> OnChange;  // the value changed
    std::function<void()> OnChanged; // a drag, ruler press or key ended

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool Horizontal() const { return FOrientation == TSliderOrientation::soHorizontal; }
    int Along(const QPoint& p) const { return Horizontal() ? p.x() : p.y(); }
    QSize ThumbSize() const;
    int ThumbOffset() const;
    void RulerRepeat();
    void Changed();

    int FMinValue = 0;
    int FMaxValue = 100;
    int FValue = 0;
    int FIncrement = 10;
    TSliderOrientation FOrientation = TSliderOrientation::soHorizontal;
    TSliderOptions FOptions = soShowFocus | soShowPoints | soSmooth;
    int FEdgeSize = 2;
    int FNumThumbStates = 2;
    TBevelStyle FBevelStyle = TBevelStyle::bvNone;
    QImage FRuler;
    QImage FThumb;

    bool FDragging = false;
    bool FThumbDown = false;
    int FDragGrip = 0;       // mouse minus thumb start along the axis
    int FDragOffset = -1;    // the thumb's start while dragging smoothly
    int FRulerDirection = 0; // +1 stepping up, -1 down, 0 not pressed on the ruler
    QPoint FMousePos;
    QTimer FRepeatTimer;
};

class TQvSlider : public TQvCustomSlider {
    Q_OBJECT
public:
    using TQvCustomSlider::TQvCustomSlider;
};

} // namespace vv
