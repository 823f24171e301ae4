#include "editor/PageControl.h"

#include <QProxyStyle>
#include <QTabBar>

#include <algorithm>

namespace vv {

namespace {

// The application's style with the tabs' padding (both sides together)
// limited; the style both sizes the tabs and places their captions by it.
class TNarrowTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? std::min(value, TabPadding) : value;
    }

private:
    static constexpr int TabPadding = 12;
};

} // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    auto* style = new TNarrowTabStyle;
    style->setParent(tabBar());
    tabBar()->setStyle(style);
}

} // namespace vv
