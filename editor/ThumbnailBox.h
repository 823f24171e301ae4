#pragma once
// One of the four thumbnail boxes of the main window: a paint box whose
// painting and mouse presses, moves and releases the window handles for its
// slot (Tag 0..3).
#include "platform/core/Bitmap.h"

#include <QWidget>

namespace vv {

class TVavavezoForm;

class TThumbnailBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag)

public:
    TThumbnailBox(TVavavezoForm* form, int tag, QWidget* parent);
    int Tag() const { return FTag; }
    // The picture the last paint drew, reused from paint to paint.
    TBitmap& Canvas() { return FCanvas; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TVavavezoForm* FForm;
    int FTag;
    TBitmap FCanvas;
};

} // namespace vv
