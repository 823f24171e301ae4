/*
 * The customisation window of a TSpeedBar: a fixed-size, always-on-top dialog that lists the bar's
 * sections on the left and the items of the selected section on the right, each item row drawn as
 * a button face with its caption. AttachBar registers the window with the bar through
 * StartCustomize and fills both lists. The bar then reports its changes through SpeedBarChanged,
 * which resizes or refills the lists. Pressing on the picture of an item not yet on the bar starts
 * a drag, and releasing it over the bar drops the item there through DropItemAt. Closing or
 * destroying the window runs DetachBar, which ends customisation on the bar unless the bar
 * reported its own destruction.
 */
#include "SpeedBarSetup.h"

#include "platform/qt/Application.h"
#include "platform/qt/ResourceStrings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

#include <algorithm>

namespace vv {

namespace {

// Names a child widget and gives it fixed geometry in dialog pixels, then returns the same pointer
// so that creating, naming and placing fit in one expression.
template <class T> T* Place(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Paints a button row: the item's picture on a button face at button size,
// then its caption.
class TButtonRowDelegate : public QStyledItemDelegate {
public:
    TButtonRowDelegate(TSpeedbarSetupWindow* window) : QStyledItemDelegate(window), FWindow(window) {}

    // Looks the row up in the selected section and paints nothing when there is no item or bar.
    // The picture is centred on a face of button size placed 1 pixel in, so a 16x16 picture on a
    // 24x23 face lands at (4, 3) inside the face; the caption starts 3 pixels right of the face.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const TSpeedItem* item = FWindow->ButtonAt(index.row());
        const TSpeedBar* bar = FWindow->Bar();
        if (!item || !bar) return;
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        const QRect face(option.rect.left() + 1, option.rect.top() + 1, bar->BtnWidth(), bar->BtnHeight());
        painter->fillRect(face, option.palette.button());
        qDrawWinButton(painter, face, option.palette, false);
        const QImage picture = item->Picture();
        if (!picture.isNull())
            painter->drawImage(face.left() + (face.width() - picture.width()) / 2,
                               face.top() + (face.height() - picture.height()) / 2, picture);
        QRect text = option.rect;
        text.setLeft(option.rect.left() + bar->BtnWidth() + 3);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, item->Caption());
    }

    // Every row spans the viewport and is ButtonRowHeight tall, enough for the face plus its
    // 1-pixel margin.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(FWindow->ButtonsList->viewport()->width(), FWindow->ButtonRowHeight());
    }

private:
    TSpeedbarSetupWindow* FWindow;
};

} // namespace

// The dialog deletes itself when closed (WA_DeleteOnClose), so anything holding it must expect the
// pointer to go away.
TSpeedbarSetupWindow::TSpeedbarSetupWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("SpeedbarSetupWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LoadStr(SCustomizeSpeedbar));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(421, 262);
    // Centres on the primary screen's available area and keeps the default position when there is
    // no screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Bevel1 = Place(new QFrame(this), "Bevel1", 4, 4, 328, 221);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    SectionList = Place(new QListWidget(this), "SectionList", 12, 30, 129, 188);
    ButtonsList = Place(new QListWidget(this), "ButtonsList", 146, 30, 179, 188);
    for (QListWidget* list : {SectionList, ButtonsList}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setUniformItemSizes(true);
    }
    ButtonsList->setItemDelegate(new TButtonRowDelegate(this));
    // Mouse events on the item rows go through eventFilter to ButtonsListMouse, which implements
    // dragging.
    ButtonsList->viewport()->installEventFilter(this);
    CategoriesLabel = Place(new QLabel(LoadStr(SCustomizeCategories), this), "CategoriesLabel", 12, 11, 129, 16);
    CategoriesLabel->setBuddy(SectionList);
    ButtonsLabel = Place(new QLabel(LoadStr(SCustomizeAvailable), this), "ButtonsLabel", 146, 11, 179, 16);
    ButtonsLabel->setBuddy(ButtonsList);
    HintLabel = Place(new QLabel(LoadStr(SCustomizeSpeedbarHint), this), "HintLabel", 8, 231, 407, 29);
    HintLabel->setWordWrap(true);
    CloseBtn = Place(new QPushButton(LoadStr(SOKButton), this), "CloseBtn", 339, 12, 77, 25);
    CloseBtn->setAutoDefault(false);
    CloseBtn->setDefault(false);
    HelpBtn = Place(new QPushButton(LoadStr(SHelpButton), this), "HelpBtn", 339, 44, 77, 25);
    HelpBtn->setAutoDefault(false);
    // Stays hidden until SetHelpContext gives a context above zero.
    HelpBtn->hide();

    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (TApplication* app = TApplication::Instance()) app->HelpContext(FHelpContext);
    });
    // UpdateLists blocks this signal while it rebuilds the section rows and calls FillButtons
    // itself, so the item list is filled once.
    connect(SectionList, &QListWidget::currentRowChanged, this, [this] { FillButtons(); });
    connect(ButtonsList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (const TSpeedItem* item = ButtonAt(row)) setToolTip(GetShortHint(item->Hint()));
    });
}

// Ends customisation on the bar if closeEvent has not already done so.
TSpeedbarSetupWindow::~TSpeedbarSetupWindow() { DetachBar(); }

// FBar is set first because SizeLists and UpdateLists read the bar's button height and sections.
void TSpeedbarSetupWindow::AttachBar(TSpeedBar* bar) {
    FBar = bar;
    bar->StartCustomize(this);
    SizeLists();
    UpdateLists();
}

// Clears FBar before EndCustomize, so any notification the bar sends meanwhile fails the bar check
// in SpeedBarChanged. A second call does nothing.
void TSpeedbarSetupWindow::DetachBar() {
    FDragImage.reset();
    FDragging = false;
    if (TSpeedBar* bar = FBar) {
        FBar = nullptr;
        bar->EndCustomize();
    }
}

void TSpeedbarSetupWindow::SetHelpContext(int context) {
    FHelpContext = context;
    HelpBtn->setVisible(context > 0);
}

// With no bar the fallback 25 equals the default button height 23 plus 2.
int TSpeedbarSetupWindow::ButtonRowHeight() const { return FBar ? FBar->BtnHeight() + 2 : 25; }

void TSpeedbarSetupWindow::SizeLists() {
    // Both lists show whole rows: at most the designed height, scaled with
    // the screen's pixels per inch.
    const int scaled = ListHeight * logicalDpiY() / 96;
    const int rowHeight = ButtonRowHeight();
    const int current = ButtonsList->viewport()->height();
    // Example: with a current viewport height of 160, a scaled height of 185 and 25-pixel rows,
    // rows is 185 / 25 = 7 and the client height is 175, so no partial row shows.
    const int rows = std::max(1, std::max(current, scaled) / rowHeight);
    const int clientHeight = std::min(scaled, rows * rowHeight);
    for (QListWidget* list : {ButtonsList, SectionList})
        list->resize(list->width(), clientHeight + 2 * list->frameWidth());
    const int sectionRow = fontMetrics().height() + 2;
    for (int i = 0; i < SectionList->count(); ++i) SectionList->item(i)->setSizeHint(QSize(0, sectionRow));
    ButtonsList->doItemsLayout();
}

TSpeedbarSection* TSpeedbarSetupWindow::SelectedSection() const {
    const int row = SectionList->currentRow();
    // Null when there is no bar or no current row.
    return FBar && row >= 0 && row < FBar->SectionCount() ? FBar->Sections(row) : nullptr;
}

TSpeedItem* TSpeedbarSetupWindow::ButtonAt(int row) const {
    const TSpeedbarSection* section = SelectedSection();
    return section && row >= 0 && row < section->Count() ? section->Items(row) : nullptr;
}

void TSpeedbarSetupWindow::UpdateLists() {
    // An empty list restores to -1 through the min below, which leaves no section selected.
    const int sectionRow = std::max(0, SectionList->currentRow());
    const int buttonRow = ButtonsList->currentRow();
    const QSignalBlocker blocker(SectionList);
    SectionList->clear();
    if (FBar) {
        const int sectionHeight = fontMetrics().height() + 2;
        for (int i = 0; i < FBar->SectionCount(); ++i) {
            auto* row = new QListWidgetItem(FBar->Sections(i)->Caption(), SectionList);
            row->setSizeHint(QSize(0, sectionHeight));
        }
        SectionList->setCurrentRow(std::min(sectionRow, SectionList->count() - 1));
    }
    FillButtons();
    // The previous item row is restored only when the refilled list still has that many rows.
    if (buttonRow >= 0 && buttonRow < ButtonsList->count()) ButtonsList->setCurrentRow(buttonRow);
}

void TSpeedbarSetupWindow::FillButtons() {
    ButtonsList->clear();
    const TSpeedbarSection* section = SelectedSection();
    if (!section) return;
    for (int i = 0; i < section->Count(); ++i) new QListWidgetItem(section->Items(i)->Caption(), ButtonsList);
}

// Notifications from any bar other than the attached one are ignored.
void TSpeedbarSetupWindow::SpeedBarChanged(TSpeedBar* bar, TSpeedbarChange change) {
    if (bar != FBar) return;
    switch (change) {
    case TSpeedbarChange::scBarDestroyed:
        FBar = nullptr; // the bar is going: nothing to give back
        close();
        break;
    case TSpeedbarChange::scSizeChanged:
        SizeLists();
        UpdateLists();
        break;
    case TSpeedbarChange::scItemsChanged:
    case TSpeedbarChange::scItemDropped:
        // The list is not rebuilt during a drag; the release refreshes it itself after a
        // successful drop.
        if (!FDragging) UpdateLists();
        break;
    }
}

void TSpeedbarSetupWindow::closeEvent(QCloseEvent* event) {
    DetachBar();
    event->accept();
}

// Escape closes instead of only hiding, so closeEvent detaches the bar.
void TSpeedbarSetupWindow::reject() { close(); }

// True only when the widget under the point is the bar or one of its descendants. If no widget
// lies there, the bar's own rectangle decides. A hidden or absent bar gives false.
bool TSpeedbarSetupWindow::PointOnBar(const QPoint& globalPos) const {
    if (!FBar || !FBar->isVisible()) return false;
    if (const QWidget* under = QApplication::widgetAt(globalPos)) {
        for (const QWidget* w = under; w; w = w->parentWidget())
            if (w == FBar) return true;
        return false;
    }
    return FBar->rect().contains(FBar->mapFromGlobal(globalPos));
}

bool TSpeedbarSetupWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ButtonsList->viewport()) return ButtonsListMouse(event);
    return false;
}

bool TSpeedbarSetupWindow::ButtonsListMouse(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (FDragging) return true;
        if (mouse->button() != Qt::LeftButton || !FBar) return false;
        const QPoint pos = mouse->position().toPoint();
        const int row = ButtonsList->indexAt(pos).row();
        TSpeedItem* item = ButtonAt(row);
        // A drag starts only from the picture column: with 24-pixel buttons, x from 0 to 25.
        if (!item || pos.x() >= FBar->BtnWidth() + 2) return false;
        ButtonsList->setCurrentRow(row);
        FDragging = true;
        FDragItem = item;
        // A button already on the bar is not dragged from here.
        if (!item->Visible()) FDragImage = std::make_unique<TBtnControl>(item, FBar->BtnSize());
        return true;
    }
    case QEvent::MouseMove: {
        if (!FDragging) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (FDragImage) {
            FDragImage->MoveBottomRightTo(mouse->globalPosition().toPoint());
            FDragImage->show();
        } else {
            ButtonsList->viewport()->setCursor(Qt::ForbiddenCursor);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!FDragging) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        FDragging = false;
        ButtonsList->viewport()->unsetCursor();
        if (!FDragImage) return true;
        // Removing the drag image first keeps widgetAt in PointOnBar from finding the image
        // instead of what lies under it.
        FDragImage.reset();
        // The cursor holds the image's bottom-right corner, so the button's top-left is the
        // release point minus the button size: a release at (500, 300) with 24x23 buttons gives
        // (476, 277).
        const QPoint corner = mouse->globalPosition().toPoint() - QPoint(FBar->BtnWidth(), FBar->BtnHeight());
        if (PointOnBar(corner)) {
            const QPoint local = FBar->mapFromGlobal(corner);
            // DropItemAt reports false when the snapped corner falls outside the client area; the
            // lists refresh only when the item stayed.
            if (FBar->DropItemAt(FDragItem, local.x(), local.y())) UpdateLists();
        }
        FDragItem = nullptr;
        return true;
    }
    // Double clicks are swallowed during a drag so the list does not act on them.
    case QEvent::MouseButtonDblClick: return FDragging;
    default: return false;
    }
}

} // namespace vv
