#pragma once
// TQvSpinEdit: a numeric edit with a pair of step buttons (the standard
// up-down pair or one square button split diagonally), limits, a step and
// Up/Down keys.
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace vv {

enum class TValueType { vtInteger, vtFloat };
enum class TSpinButtonKind { bkStandard, bkDiagonal };
enum class TSpinButtonState { sbNotDown, sbTopDown, sbBottomDown };

// Shared press-and-repeat behaviour of the two button pairs: a press on a
// half steps once, and again every RepeatInterval ms after InitRepeatPause
// while the mouse stays down on that half.
class TSpinButtonBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int InitRepeatPause = 400;
    static constexpr int RepeatInterval = 100;

    explicit TSpinButtonBase(QWidget* parent = nullptr);
    TSpinButtonState Down() const { return FDown; }

    std::function<void()> OnPress; // before the first step (focuses the edit)
    std::function<void()> OnTopClick;
    std::function<void()> OnBottomClick;

protected:
    // Which half a point hits.
    virtual TSpinButtonState HalfAt(const QPoint& pos) const = 0;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Step();
    TSpinButtonState FDown = TSpinButtonState::sbNotDown;
    TSpinButtonState FPressed = TSpinButtonState::sbNotDown;
    QTimer FRepeatTimer;
};

// The standard pair: an up arrow button above a down arrow button.
class TQvUpDown : public TSpinButtonBase {
    Q_OBJECT
public:
    using TSpinButtonBase::TSpinButtonBase;

protected:
    TSpinButtonState HalfAt(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
};

// One square button split by the diagonal from its bottom-left to its
// top-right corner: the upper-left triangle steps up, the lower-right down.
class TQvSpinButton : public TSpinButtonBase {
    Q_OBJECT
public:
    using TSpinButtonBase::TSpinButtonBase;

protected:
    TSpinButtonState HalfAt(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
};

class TQvSpinEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int Decimal READ Decimal WRITE SetDecimal)
    Q_PROPERTY(bool ArrowKeys READ ArrowKeys WRITE SetArrowKeys)
    Q_PROPERTY(bool EditorEnabled READ EditorEnabled WRITE SetEditorEnabled)

public:
    explicit TQvSpinEdit(QWidget* parent = nullptr);

    // The number in the text; text that is no number reads as MinValue.
    double Value() const;
    // Clamped to the limits when they differ; shown rounded to an integer, or
    // with Decimal decimals for vtFloat.
    void SetValue(double value);
    long long AsInteger() const;

    TValueType ValueType() const { return FValueType; }
    void SetValueType(TValueType value);
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value);
    double Increment() const { return FIncrement; }
    void SetIncrement(double value) { FIncrement = value; }
    int Decimal() const { return FDecimal; }
    void SetDecimal(int value);
    TSpinButtonKind ButtonKind() const { return FButtonKind; }
    void SetButtonKind(TSpinButtonKind value);
    bool ArrowKeys() const { return FArrowKeys; }
    void SetArrowKeys(bool value) { FArrowKeys = value; }
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool value) { FEditorEnabled = value; }

    // value clamped to the limits when they differ.
    double CheckValue(double value) const;

    void UpClick();
    void DownClick();

    // Fires on every change of the text, typed or set.
    std::function<void()> OnChange;
    std::function<void()> OnTopClick;
    std::function<void()> OnBottomClick;

    TSpinButtonBase* Button() const { return FButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool IsValidChar(QChar c) const;
    void Step(double delta);
    void PlaceButton();
    void FocusBeforeClick();

    TValueType FValueType = TValueType::vtInteger;
    double FMinValue = 0;
    double FMaxValue = 0;
    double FIncrement = 1;
    int FDecimal = 2;
    TSpinButtonKind FButtonKind = TSpinButtonKind::bkDiagonal;
    bool FArrowKeys = true;
    bool FEditorEnabled = true;
    bool FChangeSuppressed = false;
    TSpinButtonBase* FButton = nullptr;
};

} // namespace vv
