#pragma once
// The speed bar: a toolbar panel whose buttons are grouped in named
// sections and placed freely on a grid. Each button is a TSpeedItem (a
// non-visual item owned by the form) shown through a TSpeedbarButton. The
// user rearranges the bar in the customisation window (SpeedBarSetup.h); the
// layout is kept in the form's TFormStorage through a TIniLink.
#include "SpeedButton.h"
#include "services/FormPlacement.h"

#include <QFrame>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vv {

class TSpeedBar;
class TSpeedItem;
class TSpeedbarSetupWindow;

// Pictures of equal size cut from one strip; the transparent colour of the
// strip becomes transparent.
class TImageList {
public:
    TImageList(int width = 16, int height = 16) : FWidth(width), FHeight(height) {}
    void LoadStrip(const QImage& strip, QRgb transparentColor);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    QImage Image(int index) const;

private:
    int FWidth;
    int FHeight;
    std::vector<QImage> FImages;
};

enum TSpeedbarOption : int {
    sbAllowDrag = 1,
    sbAllowResize = 2,
    sbFlatBtns = 4,
    sbGrayedBtns = 8,
    sbTransparentBtns = 16,
    sbStretchBitmap = 32
};
using TSpeedbarOptions = int;

enum TBoundLine : int { blTop = 1, blBottom = 2, blLeft = 4, blRight = 8 };
using TBoundLines = int;

enum class TAlign { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };
enum class TBarPosition { bpAuto, bpCustom };
enum class TBarOrientation { boHorizontal, boVertical };
enum class TPanelBevel { bvNone, bvLowered, bvRaised };

// What the bar tells its customisation window.
enum class TSpeedbarChange { scItemsChanged = 0, scBarDestroyed = 1, scItemDropped = 2, scSizeChanged = 3 };

class TSpeedbarSection : public QObject {
    Q_OBJECT
public:
    ~TSpeedbarSection() override;
    TSpeedBar* Bar() const { return FBar; }
    QString Caption() const { return FCaption; }
    // Fails with "String list does not allow duplicates" when another
    // section of the bar has that caption.
    void SetCaption(const QString& caption);
    int Index() const;
    void SetIndex(int index);
    int Count() const { return int(FItems.size()); }
    TSpeedItem* Items(int index) const { return FItems[std::size_t(index)]; }

private:
    friend class TSpeedBar;
    friend class TSpeedItem;
    TSpeedbarSection(TSpeedBar* bar, const QString& caption);
    TSpeedBar* FBar;
    QString FCaption;
    std::vector<TSpeedItem*> FItems;
};

class TSpeedbarButton;

class TSpeedItem : public QObject {
    Q_OBJECT
public:
    // The item belongs to its owner (the form); AddItem puts it on a bar.
    explicit TSpeedItem(QObject* owner);
    ~TSpeedItem() override;

    TSpeedBar* SpeedBar() const;
    TSpeedbarSection* Section() const { return FSection; }
    TSpeedbarButton* Button() const { return FButton; }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    int Left() const { return FLeft; }
    void SetLeft(int value);
    int Top() const { return FTop; }
    void SetTop(int value);
    bool AllowTimer() const { return FAllowTimer; }
    void SetAllowTimer(bool value);
    bool Stored() const { return FStored; }
    void SetStored(bool value) { FStored = value; }
    QString BtnCaption() const { return FBtnCaption; }
    void SetBtnCaption(const QString& caption);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);

    // The picture the button shows: the bar's image at ImageIndex, else Glyph.
    QImage Picture() const;

    std::function<void()> OnClick;

signals:
    void clicked();

private:
    friend class TSpeedBar;
    friend class TSpeedbarSection;
    void UpdateButton();
    void PlaceButton();
    bool PictureFromImages() const;
    void NameChanged(const QString& name);

    TSpeedbarSection* FSection = nullptr;
    QPointer<TSpeedbarButton> FButton;
    QString FCaption;
    QString FHint;
    QString FLastName;
    int FImageIndex = -1;
    QImage FGlyph;
    int FNumGlyphs = 1;
    bool FEnabled = true;
    bool FVisible = false;
    int FLeft = 0;
    int FTop = 0;
    bool FAllowTimer = false;
    bool FStored = true;
    QString FBtnCaption;
    int FSpacing = 4;
};

// The short hint (before the first "|") and the long hint (after it; the
// whole text when there is no "|").
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);

class TSpeedbarButton : public TQvSpeedButton {
    Q_OBJECT
public:
    explicit TSpeedbarButton(TSpeedItem* item, QWidget* bar);
    TSpeedItem* Item() const { return FItem; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool Customizing() const;
    TSpeedItem* FItem;
    std::unique_ptr<class TBtnControl> FDragImage;
    bool FDragging = false;
    bool FMoved = false;
};

// The picture of an item that follows the mouse while it is dragged.
class TBtnControl : public QWidget {
    Q_OBJECT
public:
    explicit TBtnControl(TSpeedItem* item, QSize buttonSize);
    // Places the drag image with its bottom-right corner at a screen point.
    void MoveBottomRightTo(const QPoint& globalPos);
    QPoint TopLeft() const { return geometry().topLeft(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
};

class TSpeedBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int DefaultBtnWidth = 24;
    static constexpr int DefaultBtnHeight = 23;

    explicit TSpeedBar(QWidget* parent);
    ~TSpeedBar() override;

    TAlign Align() const { return FAlign; }
    // Docking to another side may change the orientation (layout transposed);
    // none or client fail while Position is bpAuto.
    void SetAlign(TAlign align);
    TBarPosition Position() const { return FPosition; }
    void SetPosition(TBarPosition position);
    TBarOrientation Orientation() const { return FOrientation; }

    TSpeedbarOptions Options() const { return FOptions; }
    void SetOptions(TSpeedbarOptions options);
    int BtnOffsetHorz() const { return FOffsetX; }
    void SetBtnOffsetHorz(int value);
    int BtnOffsetVert() const { return FOffsetY; }
    void SetBtnOffsetVert(int value);
    int BtnWidth() const { return FBtnWidth; }
    void SetBtnWidth(int value);
    int BtnHeight() const { return FBtnHeight; }
    void SetBtnHeight(int value);
    QSize BtnSize() const { return QSize(FBtnWidth, FBtnHeight); }
    TBoundLines BoundLines() const { return FBoundLines; }
    void SetBoundLines(TBoundLines lines);
    const TImageList* Images() const { return FImages.get(); }
    void SetImages(const TImageList& images);
    void ClearImages();
    TFormPlacement* IniStorage() const { return FIniLink.LinkedStorage(); }
    void SetIniStorage(TFormPlacement* storage) { FIniLink.SetStorage(storage); }
    int Version() const { return FVersion; }
    void SetVersion(int version) { FVersion = version; }
    const QImage& Wallpaper() const { return FWallpaper; }
    void SetWallpaper(const QImage& wallpaper);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel bevel);

    // Grid steps along x and y.
    int GridStepX() const { return FGridStepX; }
    int GridStepY() const { return FGridStepY; }
    // The smallest allowed offset with the current options and bevels.
    int MinButtonsOffset() const;
    // The area buttons may occupy: the panel without its bound lines.
    QRect ClientArea() const;

    // Sections and items.
    int SectionCount() const { return int(FSections.size()); }
    TSpeedbarSection* Sections(int index) const { return FSections[std::size_t(index)]; }
    // Appends a section; a caption already in use gets " (1)", " (2)", ...
    TSpeedbarSection* AppendSection(const QString& caption);
    TSpeedbarSection* AddSection(const QString& caption) { return AppendSection(caption); }
    // Puts an item into a section of this bar (the last one, created when
    // there is none, when section is null).
    void AddItem(TSpeedbarSection* section, TSpeedItem* item);
    TSpeedItem* FindItemByName(const QString& name) const;
    int ItemCount() const;

    // Snaps an item to the grid at (x, y) of the bar; returns whether it
    // stayed on the bar (its snapped corner inside the client area).
    bool DropItemAt(TSpeedItem* item, int x, int y);
    QPoint SnapPoint(int x, int y) const;

    // Customisation.
    void ShowCustomizeWindow(int helpContext);
    TSpeedbarSetupWindow* CustomizeWindow() const { return FCustomizeWindow; }
    bool Customizing() const { return FCustomizeWindow != nullptr; }

    // Layout persistence (also run by the storage through the link).
    void SaveLayout(TCustomStore* store);
    void LoadLayout(TCustomStore* store);
    QString LayoutSection() const;

    std::function<void()> OnCustomize;
    std::function<void()> OnPosChanged;
    std::function<void()> OnVisibleChanged;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TSpeedItem;
    friend class TSpeedbarSection;
    friend class TSpeedbarButton;
    friend class TSpeedbarSetupWindow;
    void UpdateGridSize();
    void ApplyButtonOptions();
    void ApplyButtonSizes();
    void AlignInParent();
    void RaiseOffsetsToMinimum();
    void MoveItems(int dx, int dy);
    void NotifyCustomizeWindow(TSpeedbarChange change);
    void StartCustomize(TSpeedbarSetupWindow* window);
    void EndCustomize();
    void RemoveSection(TSpeedbarSection* section);
    void ForEachItem(const std::function<void(TSpeedItem*)>& action) const;

    TAlign FAlign = TAlign::alTop;
    TBarPosition FPosition = TBarPosition::bpAuto;
    TBarOrientation FOrientation = TBarOrientation::boHorizontal;
    TSpeedbarOptions FOptions = sbAllowDrag | sbGrayedBtns;
    int FOffsetX = 0;
    int FOffsetY = 0;
    int FBtnWidth = DefaultBtnWidth;
    int FBtnHeight = DefaultBtnHeight;
    int FGridStepX = 1;
    int FGridStepY = 1;
    TBoundLines FBoundLines = 0;
    std::unique_ptr<TImageList> FImages;
    int FVersion = 0;
    QImage FWallpaper;
    TPanelBevel FBevelOuter = TPanelBevel::bvRaised;
    int FBevelWidth = 1;
    std::vector<TSpeedbarSection*> FSections;
    QPointer<TSpeedbarSetupWindow> FCustomizeWindow;
    TIniLink FIniLink;
};

} // namespace vv
