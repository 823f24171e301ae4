#pragma once
// The application's hint window: a borderless pop-up that never takes the
// focus. The application asks it for its size (CalcHintRect) and then shows
// it at a proposed place (ActivateHint); derived classes change both and the
// drawing.
#include <QString>
#include <QWidget>

namespace vv {

class THintWindow : public QWidget {
    Q_OBJECT
public:
    explicit THintWindow(QWidget* parent = nullptr);

    // The window rectangle at the origin for a text wrapped within maxWidth.
    virtual QRect CalcHintRect(int maxWidth, const QString& hint);
    // Shows the hint; rect's top-left is the proposed position (global).
    virtual void ActivateHint(const QRect& rect, const QString& hint);
    // As ActivateHint; the data pointer belongs to the caller's hint machinery.
    virtual void ActivateHintData(const QRect& rect, const QString& hint, void* data);
    void ReleaseHint() { hide(); }

    QString Caption() const { return FCaption; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QString FCaption;
};

} // namespace vv
