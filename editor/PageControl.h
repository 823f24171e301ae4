#pragma once
// The property pages' tab control. Its tabs are as wide as their captions
// plus the narrow padding the layout was made with (the style's own when
// that is narrower), so that all three fit the bar without scroll arrows.
#include <QTabWidget>

namespace vv {

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);
};

} // namespace vv
