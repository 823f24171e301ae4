/*
 * Builds the about box in code at fixed positions laid out for 96 pixels per inch, widens its
 * labels to their captions and, when the system line outgrows the box, widens the box and keeps
 * the OK button and the bevel at its right edge. CreateAboutBox scales every direct child and the
 * box itself when the screen's logical density differs from 96, then centres the box on that
 * screen. ExecuteAboutBox fills in version, notice, product and icon before running the box
 * modally. ShowAboutBox supplies the application's own title and window icon. The memory labels
 * are filled once, at construction.
 */
#include "editor/About.h"

#include "editor/CaptionFit.h"
#include "editor/SystemInfo.h"
#include "platform/qt/ResourceStrings.h"
#include "services/FormSettings.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace vv {

namespace {

// The designed client size at 96 pixels per inch; the constructor may widen it, and CreateAboutBox
// may scale it.
constexpr int ClientWidth = 339;
constexpr int ClientHeight = 143;
// Between the button and the right edge.
constexpr int RightMargin = 6;

// Plain text, so a caption shows "&" or markup characters as written. The parent takes the label
// as its child.
QLabel* MakeLabel(QWidget* parent, int left, int top, int width, int height, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, top, width, height);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The minor number is padded with zeros to at least two digits, so 2 and 5 give "Version 2.05" and
// 2 and 12 give "Version 2.12". A wider minor prints in full: 123 gives "2.123".
QString VersionText(int major, int minor) {
    return QStringLiteral("Version %1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

TAboutDialog::TAboutDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(LoadStr(SAboutCaption));
    setFixedSize(ClientWidth, ClientHeight);
    // The size the layout was made for, as in the main window.
    QFont plain = font();
    // GrowToCaption at the end of the constructor measures every label in this font.
    plain.setPointSize(8);
    plain.setBold(false);
    plain.setItalic(false);
    setFont(plain);

    FProgramIcon = MakeLabel(this, 12, 8, 32, 32);
    FProductName = MakeLabel(this, 60, 6, 205, 13);
    FProductVersion = MakeLabel(this, 60, 23, 205, 13);
    FCopyright = MakeLabel(this, 60, 57, 273, 13);
    FMemSize = MakeLabel(this, 210, 107, 125, 13);
    FPercent = MakeLabel(this, 210, 123, 125, 13);

    auto* line = new QFrame(this);
    line->setGeometry(60, 81, 273, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    FSystemLine = MakeLabel(this, 60, 91, 269, 13, GetSystemVersionText());
    MakeLabel(this, 60, 107, 130, 13, QStringLiteral("Physical memory:"));
    MakeLabel(this, 60, 123, 130, 13, QStringLiteral("Memory in use:"));

    auto* ok = new QPushButton(LoadStr(SOKButton), this);
    ok->setGeometry(272, 6, 61, 25);
    ok->setCursor(Qt::PointingHandCursor);
    // Neither default nor auto-default, so Enter does not press it. Escape still closes the box
    // through QDialog's reject.
    ok->setAutoDefault(false);
    ok->setDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Filled before the widening pass so the memory labels grow to their real text. Texts set
    // later by the Set methods are not measured and keep the designed widths.
    ShowMemoryStatus();
    for (QLabel* label : findChildren<QLabel*>()) GrowToCaption(label);
    // A long system line widens the box; the button and the bevel keep to its right edge.
    const int wider = FSystemLine->x() + FSystemLine->width() + RightMargin - width();
    // The system line ends at 60 + 269 = 329, and 329 + 6 is 4 short of 339, so by design nothing
    // moves. If GrowToCaption widens it to 300, then wider = 60 + 300 + 6 - 339 = 27: the box
    // becomes 366 wide, the button moves from x 272 to 299, and the bevel grows from 273 to 300.
    if (wider > 0) {
        setFixedSize(width() + wider, height());
        ok->move(ok->x() + wider, ok->y());
        line->resize(line->width() + wider, line->height());
    }
}

void TAboutDialog::ShowMemoryStatus() {
    const TMemoryStatus status = GetMemoryStatus();
    // Total physical bytes are shown in kilobytes. For example, 8589934592 bytes gives 8388608
    // before FormatThousands formats it.
    FMemSize->setText(QStringLiteral("%1 KB").arg(FormatThousands(double(status.TotalPhysical) / 1024.0)));
    FPercent->setText(QStringLiteral("%1 %").arg(status.MemoryLoad));
}

void TAboutDialog::SetVersionText(int major, int minor) { FProductVersion->setText(VersionText(major, minor)); }

void TAboutDialog::SetNoticeTexts(const QString& text, const QString& holder, int year) {
    FCopyright->setText(text);
    if (!holder.isEmpty()) FCopyright->setToolTip(QStringLiteral("Copyright \u00A9 %1 %2").arg(year).arg(holder));
}

void TAboutDialog::SetProductAndIcon(const QString& product, const QIcon& icon) {
    // A null icon falls back to the style's desktop icon, and the same icon serves as both the
    // window icon and the 32 by 32 label picture.
    const QIcon shown = icon.isNull() ? style()->standardIcon(QStyle::SP_DesktopIcon) : icon;
    setWindowIcon(shown);
    FProductName->setText(product); // a plain-text label shows "&" as it is
    FProgramIcon->setPixmap(shown.pixmap(32, 32));
    FProgramIcon->resize(32, 32);
}

std::unique_ptr<TAboutDialog> CreateAboutBox() {
    auto box = std::make_unique<TAboutDialog>(QApplication::activeWindow());
    const QScreen* screen = box->screen();
    const double density = screen ? screen->logicalDotsPerInchX() : 96.0;
    // The 0.5 tolerance keeps densities that only round to 96 from rescaling. At 120 the factor is
    // 1.25: the button at 272,6 sized 61x25 becomes 340,8 sized 76x31. Scaling runs after the
    // constructor's widening, so an already widened box is scaled as well.
    if (std::abs(density - 96.0) > 0.5) {
        // Pixel placements were laid out for 96 pixels per inch.
        const double factor = density / 96.0;
        const auto scale = [factor](int v) { return static_cast<int>(std::lround(v * factor)); };
        // Every widget the constructor made has the box as its direct parent, so this pass reaches
        // all of them.
        for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect r = child->geometry();
            child->setGeometry(scale(r.left()), scale(r.top()), scale(r.width()), scale(r.height()));
        }
        box->setFixedSize(scale(box->width()), scale(box->height()));
    }
    // Centred on the screen, not over its owner window.
    if (screen) box->move(screen->geometry().center() - box->rect().center());
    return box;
}

void ExecuteAboutBox(const QString& product, const QString& text, const QString& holder, const QIcon& icon, int major,
                     int minor, int year) {
    // Each call builds a fresh box; the unique_ptr destroys it when exec returns. The result of
    // exec is not used.
    const std::unique_ptr<TAboutDialog> box = CreateAboutBox();
    box->SetVersionText(major, minor);
    box->SetNoticeTexts(text, holder, year);
    box->SetProductAndIcon(product, icon);
    box->exec();
}

void ShowAboutBox(const QString& text, const QString& holder, int major, int minor, int year) {
    ExecuteAboutBox(ApplicationTitle(), text, holder, QApplication::windowIcon(), major, minor, year);
}

} // namespace vv
