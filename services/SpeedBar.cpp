/*
 * Builds a toolbar of picture buttons in named sections: the bar owns its sections, each section
 * deletes its items, and each item drives one button placed at its Left and Top with the bar's
 * button size. Item setters push state into the button through UpdateButton and PlaceButton, which
 * do nothing until the item is on a bar. While a customise window is attached, buttons are dragged
 * instead of clicked; a drop snaps to the bar's grid or hides the item, and each change is
 * reported to that window. Visible button places, the bar's side and its thickness go to and from
 * a store.
 */
#include "SpeedBar.h"

#include "FormSettings.h"
#include "SpeedBarSetup.h"
#include "platform/core/Exceptions.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace vv {

namespace {

// A stored layout naming more buttons than this is taken as corrupt.
constexpr int MaxStoredButtons = 10000;

// Section captions compare ignoring case, so "File" and "FILE" clash.
bool SameCaption(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// ---------------------------------------------------------------------------

void TImageList::LoadStrip(const QImage& strip, QRgb transparentColor) {
    // The list is emptied first, so a null strip or a zero image size leaves it empty.
    FImages.clear();
    if (strip.isNull() || FWidth <= 0 || FHeight <= 0) return;
    // Converted to 32-bit ARGB so each scan line reads as QRgb and a pixel can be made see-through
    // by zeroing it.
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    // The strip is cut left to right into pieces FWidth wide from its top; a narrower remainder is
    // dropped, so a 100 pixel strip with width 16 gives six images.
    for (int x = 0; x + FWidth <= source.width(); x += FWidth) {
        QImage image = source.copy(x, 0, FWidth, FHeight);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Only the red, green and blue bits are compared, so the key colour matches whatever
            // its alpha.
            for (int i = 0; i < image.width(); ++i)
                if ((row[i] & 0xFFFFFF) == (transparentColor & 0xFFFFFF)) row[i] = 0;
        }
        FImages.push_back(image);
    }
}

QImage TImageList::Image(int index) const {
    // An index outside the list yields a null image.
    return index >= 0 && index < Count() ? FImages[std::size_t(index)] : QImage();
}

QString GetShortHint(const QString& hint) {
    // Hints are "short|long": "Open|Opens a file" gives "Open" here and "Opens a file" from
    // GetLongHint. Only the first bar splits, and a hint without one serves as both parts.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// ---------------------------------------------------------------------------

TSpeedbarSection::TSpeedbarSection(TSpeedBar* bar, const QString& caption)
    : QObject(bar), FBar(bar), FCaption(caption) {}

TSpeedbarSection::~TSpeedbarSection() {
    // Items belong to the form but go with their section.
    while (!FItems.empty()) delete FItems.back();
    if (FBar) FBar->RemoveSection(this);
}

void TSpeedbarSection::SetCaption(const QString& caption) {
    // The check skips this section, so re-setting its own caption passes; a clash throws before
    // anything changes.
    for (TSpeedbarSection* other : FBar->FSections)
        if (other != this && SameCaption(other->FCaption, caption))
            throw EListError("String list does not allow duplicates");
    FCaption = caption;
    FBar->NotifyCustomizeWindow(TSpeedbarChange::scItemsChanged);
}

int TSpeedbarSection::Index() const {
    const auto& list = FBar->FSections;
    // A section missing from the list yields the list's size.
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TSpeedbarSection::SetIndex(int index) {
    auto& list = FBar->FSections;
    // Erasing first and inserting at the clamped target leaves the section exactly there: moving A
    // of A, B, C to 2 gives B, C, A.
    index = std::clamp(index, 0, int(list.size()) - 1);
    list.erase(list.begin() + Index());
    list.insert(list.begin() + index, this);
    FBar->NotifyCustomizeWindow(TSpeedbarChange::scItemsChanged);
}

// ---------------------------------------------------------------------------

TSpeedItem::TSpeedItem(QObject* owner) : QObject(owner) {
    // Renames reach NameChanged, which lets a caption equal to the old name follow the new one.
    connect(this, &QObject::objectNameChanged, this, &TSpeedItem::NameChanged);
}

TSpeedItem::~TSpeedItem() {
    // The item leaves its section's list before its button goes, so the section never lists a
    // deleted item.
    if (FSection) std::erase(FSection->FItems, this);
    delete FButton.data();
}

TSpeedBar* TSpeedItem::SpeedBar() const { return FSection ? FSection->FBar : nullptr; }

void TSpeedItem::NameChanged(const QString& name) {
    // A caption that followed the name keeps following it.
    if (FLastName == FCaption) SetCaption(name);
    // AddItem seeds this, so the first comparison uses the name at the time of adding.
    FLastName = name;
}

void TSpeedItem::SetCaption(const QString& caption) {
    // The hint follows only while its short part equals the caption. Example: caption "Open", hint
    // "Open|Opens a file"; SetCaption("Load") gives "Load|Opens a file", while
    // SetCaption("Load|Reads it") replaces the whole hint.
    if (FCaption == GetShortHint(FHint)) {
        if (caption.contains(QLatin1Char('|')) && !GetLongHint(caption).isEmpty())
            FHint = caption;
        else if (FHint.contains(QLatin1Char('|')))
            FHint = GetShortHint(caption) + QLatin1Char('|') + GetLongHint(FHint);
        else
            FHint = GetShortHint(caption);
    }
    FCaption = caption;
    UpdateButton();
    // A caption change alters the list a customise window shows.
    if (TSpeedBar* bar = SpeedBar()) bar->NotifyCustomizeWindow(TSpeedbarChange::scItemsChanged);
}

void TSpeedItem::SetHint(const QString& hint) {
    FHint = hint;
    UpdateButton();
}

void TSpeedItem::SetImageIndex(int index) {
    FImageIndex = index;
    UpdateButton();
}

void TSpeedItem::SetGlyph(const QImage& glyph) {
    FGlyph = glyph;
    UpdateButton();
}

void TSpeedItem::SetNumGlyphs(int value) {
    FNumGlyphs = std::clamp(value, 1, 4);
    UpdateButton();
}

void TSpeedItem::SetEnabled(bool value) {
    FEnabled = value;
    UpdateButton();
}

void TSpeedItem::SetVisible(bool value) {
    FVisible = value;
    UpdateButton();
}

void TSpeedItem::SetLeft(int value) {
    FLeft = value;
    // Position setters only re-place the button; the other setters refresh all of it through
    // UpdateButton.
    PlaceButton();
}

void TSpeedItem::SetTop(int value) {
    FTop = value;
    PlaceButton();
}

void TSpeedItem::SetAllowTimer(bool value) {
    FAllowTimer = value;
    UpdateButton();
}

void TSpeedItem::SetBtnCaption(const QString& caption) {
    FBtnCaption = caption;
    UpdateButton();
}

void TSpeedItem::SetSpacing(int value) {
    FSpacing = value;
    UpdateButton();
}

bool TSpeedItem::PictureFromImages() const {
    const TSpeedBar* bar = SpeedBar();
    const TImageList* images = bar ? bar->Images() : nullptr;
    // The bar's image list wins only for an index inside it and a positive image width; otherwise
    // the item's own glyph is used.
    return images && FImageIndex >= 0 && FImageIndex < images->Count() && images->Width() > 0;
}

QImage TSpeedItem::Picture() const { return PictureFromImages() ? SpeedBar()->Images()->Image(FImageIndex) : FGlyph; }

void TSpeedItem::PlaceButton() {
    TSpeedBar* bar = SpeedBar();
    if (!bar || !FButton) return;
    int left = FLeft;
    int top = FTop;
    // Across the bar the button stays at least at the bar's offset, so it cannot sit in the
    // margin; along the bar it stays as given.
    if (bar->Orientation() == TBarOrientation::boHorizontal)
        top = std::max(top, bar->BtnOffsetVert());
    else
        left = std::max(left, bar->BtnOffsetHorz());
    FButton->setGeometry(left, top, bar->BtnWidth(), bar->BtnHeight());
}

void TSpeedItem::UpdateButton() {
    TSpeedBar* bar = SpeedBar();
    if (!bar || !FButton) return;
    // While customising, buttons are raised and enabled whatever their own state, so each one can
    // be picked up.
    const bool customizing = bar->Customizing();
    FButton->SetGlyph(Picture());
    // A list image counts as one state, while an own glyph keeps the item's count of 1 to 4.
    FButton->SetNumGlyphs(PictureFromImages() ? 1 : FNumGlyphs);
    FButton->setText(FBtnCaption);
    FButton->setToolTip(GetShortHint(FHint));
    FButton->SetAllowTimer(FAllowTimer);
    FButton->SetSpacing(FSpacing);
    FButton->SetFlat(!customizing && (bar->Options() & sbFlatBtns));
    FButton->SetGrayedInactive(bar->Options() & sbGrayedBtns);
    FButton->SetTransparent(bar->Options() & sbTransparentBtns);
    FButton->setEnabled(customizing || FEnabled);
    // Placement comes before showing, so the button appears at its final place.
    PlaceButton();
    FButton->setVisible(FVisible);
}

// ---------------------------------------------------------------------------

TSpeedbarButton::TSpeedbarButton(TSpeedItem* item, QWidget* bar) : TQvSpeedButton(bar), FItem(item) { hide(); }

void TSpeedbarButton::paintEvent(QPaintEvent* event) {
    // While dragged away the button paints nothing, leaving a gap at its place.
    if (FDragging && FMoved) return;
    TQvSpeedButton::paintEvent(event);
}

bool TSpeedbarButton::event(QEvent* event) {
    // A disabled button keeps every mouse event to itself, but a double-click
    // on it is one on the bar, as on the free area between the buttons.
    if (event->type() == QEvent::MouseButtonDblClick && !isEnabled()) return false;
    return TQvSpeedButton::event(event);
}

bool TSpeedbarButton::Customizing() const {
    const TSpeedBar* bar = FItem->SpeedBar();
    return bar && bar->Customizing();
}

void TSpeedbarButton::mousePressEvent(QMouseEvent* event) {
    if (!Customizing()) return TQvSpeedButton::mousePressEvent(event);
    // Other buttons' presses are swallowed while customising.
    if (event->button() != Qt::LeftButton) return;
    // In customisation mode a press picks the button up instead of clicking.
    FDragging = true;
    FMoved = false;
    // The cursor jumps to the button's bottom-right corner, where the drag image keeps its own, so
    // image and button start in the same place.
    QCursor::setPos(mapToGlobal(QPoint(width(), height())));
    FDragImage = std::make_unique<TBtnControl>(FItem, size());
}

void TSpeedbarButton::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging) return TQvSpeedButton::mouseMoveEvent(event);
    TSpeedBar* bar = FItem->SpeedBar();
    if (!FMoved) {
        // The button disappears from its place; it keeps the mouse until release.
        FMoved = true;
        update();
    }
    FDragImage->MoveBottomRightTo(event->globalPosition().toPoint());
    // The image shows only while its top-left corner lies over the bar's client area, the same
    // point a release tests.
    FDragImage->setVisible(bar->ClientArea().contains(bar->mapFromGlobal(FDragImage->TopLeft())));
}

void TSpeedbarButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!FDragging) return TQvSpeedButton::mouseReleaseEvent(event);
    FDragging = false;
    FDragImage.reset();
    // A press and release without moving changes nothing.
    if (!FMoved) return;
    FMoved = false;
    update();
    TSpeedBar* bar = FItem->SpeedBar();
    // Taking the button's size off the cursor gives the image's top-left corner in bar
    // coordinates, the point DropItemAt snaps.
    const QPoint corner = bar->mapFromGlobal(event->globalPosition().toPoint() - QPoint(width(), height()));
    if (bar->ClientArea().contains(corner) && bar->DropItemAt(FItem, corner.x(), corner.y())) {
        bar->NotifyCustomizeWindow(TSpeedbarChange::scItemDropped);
        return;
    }
    // A drop off the bar hides the item and sends its button below its siblings.
    lower();
    FItem->SetVisible(false);
    bar->NotifyCustomizeWindow(TSpeedbarChange::scItemsChanged);
}

// ---------------------------------------------------------------------------

TBtnControl::TBtnControl(TSpeedItem* item, QSize buttonSize)
    : QWidget(nullptr,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      FPicture(item->Picture()) {
    // With the tool-tip flags this is a frameless top-level that takes neither focus nor input, so
    // it never takes the mouse from the dragged button.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::DragMoveCursor);
    resize(buttonSize);
}

// The cursor marks the bottom-right corner, matching the press handler's cursor jump.
void TBtnControl::MoveBottomRightTo(const QPoint& globalPos) { move(globalPos - QPoint(width(), height())); }

void TBtnControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    qDrawWinButton(&painter, rect(), palette(), false);
    if (!FPicture.isNull())
        painter.drawImage((width() - FPicture.width()) / 2, (height() - FPicture.height()) / 2, FPicture);
}

// ---------------------------------------------------------------------------

TSpeedBar::TSpeedBar(QWidget* parent) : QFrame(parent) {
    // Both offsets start at the smallest allowed margin, and the height fits one row of buttons
    // between them.
    FOffsetX = FOffsetY = MinButtonsOffset();
    resize(parent ? parent->width() : 200, 2 * FOffsetY + FBtnHeight);
    UpdateGridSize();
    // Layout is stored only for a named bar with a store, since the name forms the storage
    // section.
    FIniLink.OnSaveState = [this](QObject*) {
        if (!objectName().isEmpty() && FIniLink.StoreObject()) SaveLayout(FIniLink.StoreObject());
    };
    FIniLink.OnLoadState = [this](QObject*) {
        if (!objectName().isEmpty() && FIniLink.StoreObject()) LoadLayout(FIniLink.StoreObject());
    };
    // The filter re-docks the bar whenever its parent is resized.
    if (parent) parent->installEventFilter(this);
    AlignInParent();
}

TSpeedBar::~TSpeedBar() {
    // The window hears of the destruction first, while sections and items still exist.
    if (FCustomizeWindow) FCustomizeWindow->SpeedBarChanged(this, TSpeedbarChange::scBarDestroyed);
    while (!FSections.empty()) delete FSections.back();
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

void TSpeedBar::ForEachItem(const std::function<void(TSpeedItem*)>& action) const {
    // Both lists are copied so the action may move, hide or delete items without breaking the
    // loop.
    const std::vector<TSpeedbarSection*> sections = FSections;
    for (TSpeedbarSection* section : sections) {
        const std::vector<TSpeedItem*> items = section->FItems;
        for (TSpeedItem* item : items) action(item);
    }
}

int TSpeedBar::ItemCount() const {
    int count = 0;
    for (const TSpeedbarSection* section : FSections) count += section->Count();
    return count;
}

int TSpeedBar::MinButtonsOffset() const {
    // Raised buttons need two pixels of margin, flat ones none, and an outer bevel adds its width:
    // raised buttons with a bevel of 1 give 3.
    int offset = (FOptions & sbFlatBtns) ? 0 : 2;
    if (FBevelOuter != TPanelBevel::bvNone) offset += FBevelWidth;
    return offset;
}

QRect TSpeedBar::ClientArea() const {
    QRect area = rect();
    // Each bound line is two pixels, shadow then highlight as painted, taken off its side.
    if (FBoundLines & blTop) area.setTop(area.top() + 2);
    if (FBoundLines & blBottom) area.setBottom(area.bottom() - 2);
    if (FBoundLines & blLeft) area.setLeft(area.left() + 2);
    if (FBoundLines & blRight) area.setRight(area.right() - 2);
    return area;
}

void TSpeedBar::UpdateGridSize() {
    const bool horizontal = FOrientation == TBarOrientation::boHorizontal;
    const int size = horizontal ? FBtnWidth : FBtnHeight;
    // The step along the bar starts at a third of the button size, between 1 and 8, and grows to
    // the first divisor of the size.
    int step = std::max(1, std::min(8, size / 3));
    while (size % step != 0) ++step;
    // A step equal to the whole size falls to the largest smaller divisor: 24 gives 8, 25 grows
    // from 8 to 25 and falls to 5, a prime such as 23 ends at 1. Across the bar the step is a
    // whole button.
    if (step == size && size > 1) {
        step = size - 1;
        while (step > 1 && size % step != 0) --step;
    }
    FGridStepX = horizontal ? step : FBtnWidth;
    FGridStepY = horizontal ? FBtnHeight : step;
}

QPoint TSpeedBar::SnapPoint(int x, int y) const {
    // Along the bar the nearest grid line (halves to even), across it the row
    // the point lies in.
    const double along = FOrientation == TBarOrientation::boHorizontal ? double(x - FOffsetX) / FGridStepX
                                                                       : double(y - FOffsetY) / FGridStepY;
    const double across = FOrientation == TBarOrientation::boHorizontal ? double(y - FOffsetY) / FGridStepY
                                                                        : double(x - FOffsetX) / FGridStepX;
    // Example with offsets 2, step 8 and button height 22 on a horizontal bar: (13, 30) gives 11 /
    // 8 = 1.375, rounded to 1, and 28 / 22, truncated to row 1, so it snaps to (10, 24).
    // Truncation goes towards zero, so a point a little before the first row lands in row 0.
    const int rounded = int(std::nearbyint(along));
    const int truncated = int(std::trunc(across));
    if (FOrientation == TBarOrientation::boHorizontal)
        return QPoint(FOffsetX + rounded * FGridStepX, FOffsetY + truncated * FGridStepY);
    return QPoint(FOffsetX + truncated * FGridStepX, FOffsetY + rounded * FGridStepY);
}

bool TSpeedBar::DropItemAt(TSpeedItem* item, int x, int y) {
    const QPoint p = SnapPoint(x, y);
    // Written directly; SetVisible below refreshes the button and places it there.
    item->FLeft = p.x();
    item->FTop = p.y();
    // The snapped point, not the drop point, decides whether the item stays on the bar.
    const bool onBar = ClientArea().contains(p);
    item->SetVisible(onBar);
    if (item->FButton) {
        if (onBar)
            item->FButton->raise();
        else
            item->FButton->lower();
    }
    return onBar;
}

void TSpeedBar::SetAlign(TAlign align) {
    // With bpAuto the bar must dock to a side, so alNone and alClient throw before anything
    // changes.
    if (FPosition == TBarPosition::bpAuto && (align == TAlign::alNone || align == TAlign::alClient))
        throw Exception("Cannot set this property value while Position is bpAuto");
    FAlign = align;
    if (FPosition == TBarPosition::bpAuto) {
        // Under bpAuto, left or right makes the bar vertical, top or bottom horizontal.
        const TBarOrientation wanted = (align == TAlign::alLeft || align == TAlign::alRight)
                                           ? TBarOrientation::boVertical
                                           : TBarOrientation::boHorizontal;
        if (wanted != FOrientation) {
            // The layout is transposed: sizes, grid, offsets and every item.
            const int thickness = FOrientation == TBarOrientation::boHorizontal ? height() : width();
            FOrientation = wanted;
            std::swap(FBtnWidth, FBtnHeight);
            std::swap(FGridStepX, FGridStepY);
            std::swap(FOffsetX, FOffsetY);
            // Positions swap like the sizes, so each button keeps its row and its place along the
            // bar.
            ForEachItem([](TSpeedItem* item) { std::swap(item->FLeft, item->FTop); });
            if (wanted == TBarOrientation::boVertical)
                resize(thickness, height());
            else
                resize(width(), thickness);
            ApplyButtonSizes();
            NotifyCustomizeWindow(TSpeedbarChange::scSizeChanged);
        }
    }
    AlignInParent();
}

void TSpeedBar::SetPosition(TBarPosition position) {
    FPosition = position;
    // Switching to bpAuto while undocked or filling the parent docks the bar at the top; otherwise
    // the position is only stored.
    if (position == TBarPosition::bpAuto && (FAlign == TAlign::alNone || FAlign == TAlign::alClient))
        SetAlign(TAlign::alTop);
}

void TSpeedBar::AlignInParent() {
    const QWidget* parent = parentWidget();
    if (!parent) return;
    const int pw = parent->width();
    const int ph = parent->height();
    // Each docked alignment spans the parent along its side and keeps the bar's own thickness;
    // alNone leaves the geometry.
    switch (FAlign) {
    case TAlign::alTop: setGeometry(0, 0, pw, height()); break;
    case TAlign::alBottom: setGeometry(0, ph - height(), pw, height()); break;
    case TAlign::alLeft: setGeometry(0, 0, width(), ph); break;
    case TAlign::alRight: setGeometry(pw - width(), 0, width(), ph); break;
    case TAlign::alClient: setGeometry(0, 0, pw, ph); break;
    case TAlign::alNone: break;
    }
}

void TSpeedBar::SetOptions(TSpeedbarOptions options) {
    // Only a change of flat buttons alters the minimum margin, so only then are the offsets
    // raised.
    const bool flatChanged = ((options ^ FOptions) & sbFlatBtns) != 0;
    FOptions = options;
    ApplyButtonOptions();
    UpdateGridSize();
    if (flatChanged) RaiseOffsetsToMinimum();
    update();
}

void TSpeedBar::ApplyButtonOptions() {
    ForEachItem([](TSpeedItem* item) { item->UpdateButton(); });
}

void TSpeedBar::ApplyButtonSizes() {
    ForEachItem([](TSpeedItem* item) { item->PlaceButton(); });
}

void TSpeedBar::MoveItems(int dx, int dy) {
    ForEachItem([dx, dy](TSpeedItem* item) {
        item->FLeft += dx;
        item->FTop += dy;
        item->PlaceButton();
    });
}

void TSpeedBar::RaiseOffsetsToMinimum() {
    const int minimum = MinButtonsOffset();
    // Offsets are only raised here, never lowered.
    if (FOffsetX < minimum) SetBtnOffsetHorz(minimum);
    if (FOffsetY < minimum) SetBtnOffsetVert(minimum);
}

void TSpeedBar::SetBtnOffsetHorz(int value) {
    value = std::max(value, MinButtonsOffset());
    // Every item moves by the change, so the layout shifts with the margin: from 2 to 6 moves each
    // button 4 pixels right.
    const int delta = value - FOffsetX;
    FOffsetX = value;
    MoveItems(delta, 0);
}

void TSpeedBar::SetBtnOffsetVert(int value) {
    value = std::max(value, MinButtonsOffset());
    const int delta = value - FOffsetY;
    FOffsetY = value;
    MoveItems(0, delta);
}

void TSpeedBar::SetBtnWidth(int value) {
    FBtnWidth = std::max(1, value);
    UpdateGridSize();
    ApplyButtonSizes();
    // A vertical bar widens to fit the button and both margins but never shrinks: offset 2 and
    // width 30 need 34.
    if (FOrientation == TBarOrientation::boVertical) resize(std::max(width(), 2 * FOffsetX + FBtnWidth), height());
    NotifyCustomizeWindow(TSpeedbarChange::scSizeChanged);
}

void TSpeedBar::SetBtnHeight(int value) {
    FBtnHeight = std::max(1, value);
    UpdateGridSize();
    ApplyButtonSizes();
    if (FOrientation == TBarOrientation::boHorizontal) resize(width(), std::max(height(), 2 * FOffsetY + FBtnHeight));
    NotifyCustomizeWindow(TSpeedbarChange::scSizeChanged);
}

void TSpeedBar::SetBoundLines(TBoundLines lines) {
    FBoundLines = lines;
    update();
}

void TSpeedBar::SetImages(const TImageList& images) {
    // The list is copied; only items with an index are refreshed, since the others show their own
    // glyph.
    FImages = std::make_unique<TImageList>(images);
    ForEachItem([](TSpeedItem* item) {
        if (item->ImageIndex() >= 0) item->UpdateButton();
    });
}

void TSpeedBar::ClearImages() {
    FImages.reset();
    // All items refresh, as any of them may have shown a list image.
    ForEachItem([](TSpeedItem* item) { item->UpdateButton(); });
}

void TSpeedBar::SetWallpaper(const QImage& wallpaper) {
    FWallpaper = wallpaper;
    update();
}

void TSpeedBar::SetBevelOuter(TPanelBevel bevel) {
    FBevelOuter = bevel;
    // A bevel adds its width to the minimum margin, so the offsets may need to grow.
    RaiseOffsetsToMinimum();
    update();
}

TSpeedbarSection* TSpeedBar::AppendSection(const QString& caption) {
    auto used = [this](const QString& text) {
        return std::any_of(FSections.begin(), FSections.end(),
                           [&](const TSpeedbarSection* s) { return SameCaption(s->Caption(), text); });
    };
    QString unique = caption;
    // A taken caption, compared ignoring case, gets the first free suffix: with "File" and "File
    // (1)" present, "File" becomes "File (2)".
    for (int n = 1; used(unique); ++n) unique = caption + QString::asprintf(" (%d)", n);
    auto* section = new TSpeedbarSection(this, unique);
    FSections.push_back(section);
    NotifyCustomizeWindow(TSpeedbarChange::scItemsChanged);
    return section;
}

void TSpeedBar::RemoveSection(TSpeedbarSection* section) {
    std::erase(FSections, section);
    NotifyCustomizeWindow(TSpeedbarChange::scItemsChanged);
}

void TSpeedBar::AddItem(TSpeedbarSection* section, TSpeedItem* item) {
    // Without a section the item goes to the last one; an empty bar first gets a section with an
    // empty caption.
    if (!section) section = FSections.empty() ? AppendSection(QString()) : FSections.back();
    // A section of another bar is refused silently.
    if (section->FBar != this) return;
    // An item already in a section leaves it, so it is never listed twice.
    if (item->FSection) std::erase(item->FSection->FItems, item);
    item->FSection = section;
    section->FItems.push_back(item);
    if (!item->FButton) {
        item->FButton = new TSpeedbarButton(item, this);
        // Each click runs OnClick first, then emits clicked.
        connect(item->FButton, &QAbstractButton::clicked, item, [item] {
            if (item->OnClick) item->OnClick();
            emit item->clicked();
        });
    } else {
        // setParent hides a widget; UpdateButton below shows it again as the item's visibility
        // says.
        item->FButton->setParent(this);
    }
    item->FLastName = item->objectName();
    item->UpdateButton();
    NotifyCustomizeWindow(TSpeedbarChange::scItemsChanged);
}

TSpeedItem* TSpeedBar::FindItemByName(const QString& name) const {
    for (const TSpeedbarSection* section : FSections)
        for (TSpeedItem* item : section->FItems)
            if (item->objectName().compare(name, Qt::CaseInsensitive) == 0) return item;
    return nullptr;
}

// ---------------------------------------------------------------------------

void TSpeedBar::ShowCustomizeWindow(int helpContext) {
    // An attached window is reused rather than created again.
    TSpeedbarSetupWindow* window = FCustomizeWindow;
    if (!window) {
        // The unique pointer frees a new window if attaching it throws.
        auto created = std::make_unique<TSpeedbarSetupWindow>();
        created->AttachBar(this);
        window = created.release(); // deletes itself when closed
    }
    // A help context of 0 or less leaves the window's context as it is.
    if (helpContext > 0) window->SetHelpContext(helpContext);
    try {
        if (window->isMinimized()) window->showNormal();
        window->show();
        window->raise();
    } catch (...) {
        delete window;
        throw;
    }
}

void TSpeedBar::StartCustomize(TSpeedbarSetupWindow* window) {
    FCustomizeWindow = window;
    // Refreshing every button gives them the customising look: raised and enabled.
    ApplyButtonOptions();
}

void TSpeedBar::EndCustomize() {
    FCustomizeWindow = nullptr;
    // Buttons return to their own look before OnCustomize runs.
    ApplyButtonOptions();
    if (OnCustomize) OnCustomize();
}

void TSpeedBar::NotifyCustomizeWindow(TSpeedbarChange change) {
    if (FCustomizeWindow) FCustomizeWindow->SpeedBarChanged(this, change);
}

// ---------------------------------------------------------------------------

QString TSpeedBar::LayoutSection() const { return FIniLink.SectionPrefix() + DefaultStorageSection(this); }

void TSpeedBar::SaveLayout(TCustomStore* store) {
    const QString section = LayoutSection();
    // Erasing first keeps ButtonN entries of an earlier, longer save from lingering.
    store->EraseSection(section);
    store->WriteInteger(section, QStringLiteral("Position"), int(FAlign));
    // Width holds the thickness across a docked bar: the height for top or bottom, the width for
    // left or right; other alignments write none.
    if (FAlign == TAlign::alTop || FAlign == TAlign::alBottom)
        store->WriteInteger(section, QStringLiteral("Width"), height());
    else if (FAlign == TAlign::alLeft || FAlign == TAlign::alRight)
        store->WriteInteger(section, QStringLiteral("Width"), width());
    store->WriteInteger(section, QStringLiteral("Version"), FVersion);
    store->WriteInteger(section, QStringLiteral("PixelsPerInch"), ScreenPixelsPerInch(this));
    store->WriteInteger(section, QStringLiteral("BtnWidth"), FBtnWidth);
    store->WriteInteger(section, QStringLiteral("BtnHeight"), FBtnHeight);
    int count = 0;
    ForEachItem([&](TSpeedItem* item) {
        // Hidden and unstored items are skipped, and written buttons are numbered from 1 without
        // gaps, e.g. "Open,10,2" under Button1; Count records how many.
        if (!item->Visible() || !item->Stored()) return;
        store->WriteString(
            section, QStringLiteral("Button%1").arg(++count),
            QString::asprintf("%s,%d,%d", qUtf8Printable(item->objectName()), item->Left(), item->Top()));
    });
    store->WriteInteger(section, QStringLiteral("Count"), count);
}

void TSpeedBar::LoadLayout(TCustomStore* store) {
    const QString section = LayoutSection();
    const TAlign oldAlign = FAlign;
    // A layout of an older version is ignored entirely; a missing version reads as the current
    // one.
    if (store->ReadInteger(section, QStringLiteral("Version"), FVersion) < FVersion) return;
    if (FOptions & sbAllowDrag) {
        const int position = store->ReadInteger(section, QStringLiteral("Position"), int(FAlign));
        try {
            // An out-of-range position, or one SetAlign refuses under bpAuto, docks the bar at the
            // top.
            if (position < int(TAlign::alNone) || position > int(TAlign::alClient))
                throw Exception("Invalid alignment");
            SetAlign(TAlign(position));
        } catch (const Exception&) {
            SetAlign(TAlign::alTop);
        }
    }
    const int ppi = ScreenPixelsPerInch(this);
    // Sizes and places are pixels, so they apply only when stored at the current screen density; a
    // missing value reads as current.
    if (store->ReadInteger(section, QStringLiteral("PixelsPerInch"), ppi) == ppi) {
        if (FOptions & sbAllowResize) {
            const bool horizontal = FOrientation == TBarOrientation::boHorizontal;
            const int thickness = store->ReadInteger(section, QStringLiteral("Width"), horizontal ? height() : width());
            // A stored thickness of 0 or less is ignored.
            if (thickness > 0) {
                if (horizontal)
                    resize(width(), thickness);
                else
                    resize(thickness, height());
            }
        }
        const int count = std::min(store->ReadInteger(section, QStringLiteral("Count"), 0), MaxStoredButtons);
        if (count > 0) {
            // All buttons are hidden first, so only listed ones return; items named in no entry
            // stay hidden.
            ForEachItem([](TSpeedItem* item) { item->SetVisible(false); });
            static const QRegularExpression separators(QStringLiteral("[ ,]+"));
            for (int n = 1; n <= count; ++n) {
                const QString text = store->ReadString(section, QStringLiteral("Button%1").arg(n), QString());
                // Entries split on spaces and commas, so "Open,10,2" and "Open 10 2" read alike.
                const QStringList words = text.split(separators, Qt::SkipEmptyParts);
                if (words.isEmpty()) continue;
                TSpeedItem* item = FindItemByName(words[0]);
                if (!item) continue;
                // A missing or unreadable number keeps the item's current coordinate.
                auto number = [&](int index, int fallback) {
                    bool ok = false;
                    const int value = index < words.size() ? words[index].toInt(&ok) : 0;
                    return ok ? value : fallback;
                };
                // Places are kept at least at the offsets; SetVisible then places and shows the
                // button.
                item->FLeft = std::max(number(1, item->Left()), FOffsetX);
                item->FTop = std::max(number(2, item->Top()), FOffsetY);
                item->SetVisible(true);
            }
        }
    }
    update();
    // OnPosChanged fires only when loading moved the bar to another alignment.
    if (FAlign != oldAlign && OnPosChanged) OnPosChanged();
}

// ---------------------------------------------------------------------------

void TSpeedBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect r = rect();
    painter.fillRect(r, palette().button());
    if (FBevelOuter != TPanelBevel::bvNone) {
        qDrawShadePanel(&painter, r, palette(), FBevelOuter == TPanelBevel::bvLowered, FBevelWidth);
        // The wallpaper fills only the inside of the bevel.
        r.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
    }
    if (!FWallpaper.isNull()) {
        // sbStretchBitmap scales one copy over the area; otherwise the picture is tiled.
        if (FOptions & sbStretchBitmap)
            painter.drawImage(r, FWallpaper);
        else
            painter.drawTiledPixmap(r, QPixmap::fromImage(FWallpaper));
    }
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    const int w = width();
    const int h = height();
    auto line = [&](const QColor& c, int x1, int y1, int x2, int y2) {
        painter.setPen(c);
        painter.drawLine(x1, y1, x2, y2);
    };
    // Each bound line is a shadow and a highlight pixel line, the two pixels ClientArea takes off.
    if (FBoundLines & blTop) {
        line(shadow, 0, 0, w - 1, 0);
        line(highlight, 0, 1, w - 1, 1);
    }
    if (FBoundLines & blBottom) {
        line(shadow, 0, h - 2, w - 1, h - 2);
        line(highlight, 0, h - 1, w - 1, h - 1);
    }
    if (FBoundLines & blLeft) {
        line(shadow, 0, 0, 0, h - 1);
        line(highlight, 1, 0, 1, h - 1);
    }
    if (FBoundLines & blRight) {
        line(shadow, w - 2, 0, w - 2, h - 1);
        line(highlight, w - 1, 0, w - 1, h - 1);
    }
}

void TSpeedBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only a left double-click runs OnDblClick; disabled buttons pass theirs to the bar.
    if (OnDblClick && event->button() == Qt::LeftButton) OnDblClick();
}

void TSpeedBar::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Spontaneous shows and hides, from the window system, do not fire OnVisibleChanged.
    if (!event->spontaneous() && OnVisibleChanged) OnVisibleChanged();
}

void TSpeedBar::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (!event->spontaneous() && OnVisibleChanged) OnVisibleChanged();
}

void TSpeedBar::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // Buttons are refreshed through UpdateButton whenever the bar is enabled or disabled.
    if (event->type() == QEvent::EnabledChange) ApplyButtonOptions();
}

bool TSpeedBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) AlignInParent();
    // Returning false lets the parent handle its own resize as well.
    return false;
}

} // namespace vv
