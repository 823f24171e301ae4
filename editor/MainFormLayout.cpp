// The main window's components at their places: toolbar, thumbnail strip,
// the three property pages, status line and progress bar; and their places
// in a window made larger than designed.
#include "editor/CaptionFit.h"
#include "editor/MainWindow.h"
#include "editor/PageControl.h"
#include "editor/ThumbnailBox.h"
#include "editor/ThumbnailLayout.h"
#include "services/ComboEdit.h"
#include "services/FormPlacement.h"
#include "services/PlacementBounds.h"
#include "services/ShadowLabel.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"
#include "services/SpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in this file-scope function;
// it registers the compiled resources from which the toolbar strip and the window icon are loaded.
static void InitEditorResources() { Q_INIT_RESOURCE(resources); }

namespace vv {

namespace {

// The designed client size is also the window's minimum size and the base from which
// ArrangeForSize measures how much wider and taller the window has become.
constexpr int ClientWidth = 366;
constexpr int ClientHeight = 421;
// Pixels of this colour in the toolbar image strip are passed to LoadStrip as the transparent
// colour.
constexpr QRgb ToolbarTransparentColor = qRgb(255, 0, 255);
// The thumbnails' frame numbers: right-aligned in 62..86 by design.
constexpr int NumberLeft = 62;
constexpr int NumberWidth = 24;
// Subtracting the first column's left from a caption's x gives the caption's offset within its
// column. A number then stands NumberLeft beyond that, so for a column at 12 it spans 62..86.
constexpr int FirstColumnLeft = 12;

// The designed places of what moves or grows with the window.
constexpr QRect BevelDesign(4, 40, 157, 357);
// The scroll bar lies inside the bevel's right edge (139 + 16 = 155 < 4 + 157). It moves right by
// the strip's growth and grows only in height.
constexpr QRect ScrollDesign(139, 46, 16, 345);
constexpr QRect PagesDesign(168, 40, 191, 357);
constexpr QRect StatusDesign(8, 403, 152, 13);
constexpr QRect ProgressDesign(169, 403, 189, 13);
// These two rectangles are in tab-page coordinates, not window coordinates. The comment memos only
// grow with the pages and never shift.
constexpr QRect TrailingCommentDesign(4, 229, 176, 96);
constexpr QRect FrameCommentDesign(1, 254, 180, 71);

// Shifts the design by right and down and enlarges it by wider and taller. For example,
// Grown(BevelDesign, 0, 0, 20, 30) gives (4, 40, 177, 387).
QRect Grown(const QRect& design, int right, int down, int wider, int taller) {
    return QRect(design.x() + right, design.y() + down, design.width() + wider, design.height() + taller);
}

// The object name is what the stored-property lists refer to, as in ThumbnailsBox.Checked. A
// negative width only moves the widget and keeps its current size, which MakeLabel then fits to
// the caption. Every caller that passes a width also passes a height.
template <class T> T* Place(T* widget, const char* name, int left, int top, int width = -1, int height = -1) {
    widget->setObjectName(QString::fromLatin1(name));
    if (width < 0)
        widget->move(left, top);
    else
        widget->setGeometry(left, top, width, height);
    return widget;
}

// A label is placed by its top-left corner only, then sized to its caption in the form's font.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = Place(new QLabel(caption, parent), name, left, top);
    label->adjustSize();
    return label;
}

// A value field: a fixed-size label inside a sunken bevel of 69 x 21 (it
// moves with the bevel).
QLabel* MakeValueField(QWidget* parent, const char* bevelName, const char* name, int bevelLeft, int top) {
    // The bevel starts one pixel above the row's top and the label sits 5,1 inside it. For
    // example, ScreenW at top 14 gets a bevel of (106, 13, 69, 21) and its text at window-relative
    // 111,14 on the page.
    auto* bevel = Place(new QFrame(parent), bevelName, bevelLeft, top - 1, 69, 21);
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Sunken);
    return Place(new QLabel(bevel), name, 5, 1, 58, 15);
}

// Returns the bevel so that column adjustments move the whole sunken box rather than only the text
// inside it.
QWidget* BevelOf(QLabel* valueField) { return valueField->parentWidget(); }

// The focus control is the widget the label stands for. For ThumbnailsLabel and AlwaysOnTopLabel,
// the window's event filter passes a left press to CheckLabelMouseDown with the matching check
// box, which focuses it and toggles it if it is enabled.
TQvLabel* MakeQvLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                      QWidget* focusControl) {
    auto* label = Place(new TQvLabel(parent), name, left, top);
    label->SetShadowSize(0);
    // The style paints the tab pages lighter than the window colour: the
    // labels show the page through instead of a box of their own.
    label->SetTransparent(true);
    label->SetCaption(caption);
    label->SetFocusControl(focusControl);
    return label;
}

// Spin fields share the 21-pixel row height of the value bevels and combos, show whole numbers
// only (no decimals), and stop at maxValue.
TQvSpinEdit* MakeSpin(QWidget* parent, const char* name, int left, int top, int width, int maxValue) {
    auto* spin = Place(new TQvSpinEdit(parent), name, left, top, width, 21);
    spin->SetButtonKind(TSpinButtonKind::bkStandard);
    spin->SetDecimal(0);
    spin->SetMaxValue(maxValue);
    return spin;
}

// Colour fields use an ellipsis button 17 pixels wide with direct input turned off; their handlers
// are connected elsewhere.
TComboEdit* MakeColorField(QWidget* parent, const char* name, int left, int top, int width) {
    auto* edit = Place(new TComboEdit(parent), name, left, top, width, 21);
    edit->SetGlyphKind(TGlyphKind::gkEllipsis);
    edit->SetButtonWidth(17);
    edit->SetDirectInput(false);
    return edit;
}

// With the vertical scroll bar always shown, the text width does not jump when the text first
// overflows. Tab moves the focus on instead of typing a tab into the comment.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const QRect& design) {
    auto* memo = Place(new QPlainTextEdit(parent), name, design.x(), design.y(), design.width(), design.height());
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setTabChangesFocus(true);
    return memo;
}

// Check boxes get a fixed height of 17; several are widened afterwards by GrowToCaption.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, int left, int top, int width) {
    return Place(new QCheckBox(caption, parent), name, left, top, width, 17);
}

} // namespace

// Order matters here. Storage exists before CreateToolbar hands it to the speed bar. Pages exists
// before the three page builders add their tabs. The stored-property list is set only after every
// widget it names has its object name. The constructor calls Storage->Loaded only after FormCreate
// has added the dialogs' properties.
void TVavavezoForm::CreateComponents() {
    InitEditorResources();
    resize(ClientWidth, ClientHeight);
    // Larger is the user's choice; smaller would hide what the design shows.
    setMinimumSize(ClientWidth, ClientHeight);
    // The first run opens in the middle of the screen; later runs where the window was left.
    setGeometry(CentredOnScreen(this, size()));
    // The designed border icons (no maximize) also on the window that may grow.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The program's icon is the application's: the main window, the About box
    // and the dialogs show it.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    // The font is set before any child is made, so the labels sized by adjustSize and
    // GrowToCaption measure their captions in the font they will show.
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);
    // While a command is running, the event filter holds back Drop events aimed at this window.
    setAcceptDrops(true);

    Storage = new TFormStorage(this);
    Storage->setObjectName(QStringLiteral("Storage"));
    Storage->SetUseRegistry(true);
    Storage->SetPreventResize(false);

    CreateToolbar();
    CreateThumbnailStrip();
    CreateStripSelection();

    // Tabs are added in the order Options, Animation, Image. UpdateTabs later hides and disables
    // the last two while the animation is empty.
    Pages = Place(new TPageControl(this), "Pages", PagesDesign.x(), PagesDesign.y(), PagesDesign.width(),
                  PagesDesign.height());
    CreateOptionsPage();
    CreateAnimationPage();
    CreateImagePage();
    Pages->setCurrentWidget(OptionsTab);

    Status = Place(new QLabel(this), "Status", StatusDesign.x(), StatusDesign.y(), StatusDesign.width(),
                   StatusDesign.height());
    Progress = Place(new QProgressBar(this), "Progress", ProgressDesign.x(), ProgressDesign.y(), ProgressDesign.width(),
                     ProgressDesign.height());
    // The bar shows percent. AnimationProgress advances it only in steps of at least 10 and
    // returns it to 0 when a stage other than running is reported.
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);

    // Each entry is an object name and a property. The last entry refers to the form itself, whose
    // object name the constructor sets to VavavezoForm before CreateComponents runs.
    Storage->SetStoredProps({QStringLiteral("ThumbnailsBox.Checked"), QStringLiteral("FlatBtns.Checked"),
                             QStringLiteral("AlwaysOnTop.Checked"), QStringLiteral("DitherBox.Checked"),
                             QStringLiteral("VavavezoForm.DecodedBudgetMiB")});
    ConnectPageHandlers();
    // The shortcut actions read the button fields only when triggered, so they depend on
    // CreateToolbar having filled those fields first.
    CreateShortcuts();
}

void TVavavezoForm::CreateToolbar() {
    // The bar starts at the designed client width; ArrangeForSize widens it to the whole window.
    SpeedBar = Place(new TSpeedBar(this), "SpeedBar", 0, 0, ClientWidth, 31);
    SpeedBar->SetBoundLines(blBottom);
    SpeedBar->SetOptions(sbFlatBtns | sbGrayedBtns);
    SpeedBar->SetBtnOffsetHorz(3);
    SpeedBar->SetBtnOffsetVert(3);
    SpeedBar->SetBtnWidth(24);
    SpeedBar->SetBtnHeight(23);
    // Images in the strip are 16 by 15, and each button's Image is an index into this list.
    TImageList images(16, 15);
    images.LoadStrip(QImage(QStringLiteral(":/TOOLBAR_IMAGES")), ToolbarTransparentColor);
    SpeedBar->SetImages(images);
    SpeedBar->SetIniStorage(Storage);
    SpeedBar->OnDblClick = [this] { SpeedBarDblClick(); };

    // A button's Section value indexes these four sections, 0 to 3, which are named
    // SpeedbarSection1 to SpeedbarSection4.
    const char* const sections[] = {"File", "Edit", "Image", "Help"};
    for (int i = 0; i < 4; ++i) {
        auto* section = SpeedBar->AddSection(QString::fromLatin1(sections[i]));
        section->setObjectName(QStringLiteral("SpeedbarSection%1").arg(i + 1));
    }
    // Field is the form member that receives the created item, Left is the button's x on the bar,
    // and Click is the handler that RunCommand wraps. The buttons that start invisible share a
    // Left of 323 or 331.
    struct TButtonDesign {
        TSpeedItem* TVavavezoForm::*Field;
        const char* Name;
        const char* Caption;
        int Section;
        int Image;
        int Left;
        bool Enabled;
        bool Visible;
        void (TVavavezoForm::*Click)();
    };
    static const TButtonDesign buttons[] = {
        {&TVavavezoForm::NewBtn, "NewBtn", "New", 0, 8, 11, true, true, &TVavavezoForm::NewBtnClick},
        {&TVavavezoForm::OpenBtn, "OpenBtn", "Open", 0, 9, 35, true, true, &TVavavezoForm::OpenBtnClick},
        {&TVavavezoForm::SaveBtn, "SaveBtn", "Save", 0, 12, 59, false, true, &TVavavezoForm::SaveBtnClick},
        {&TVavavezoForm::SaveAsBtn, "SaveAsBtn", "SaveAs", 0, 13, 83, false, true, &TVavavezoForm::SaveAsBtnClick},
        {&TVavavezoForm::InsertBtn, "InsertBtn", "Insert", 0, 5, 107, true, true, &TVavavezoForm::InsertBtnClick},
        {&TVavavezoForm::CutBtn, "CutBtn", "Cut", 1, 3, 139, false, true, &TVavavezoForm::CutBtnClick},
        {&TVavavezoForm::CopyBtn, "CopyBtn", "Copy", 1, 2, 163, false, true, &TVavavezoForm::CopyBtnClick},
        {&TVavavezoForm::PasteBtn, "PasteBtn", "Paste", 1, 10, 187, false, true, &TVavavezoForm::PasteBtnClick},
        {&TVavavezoForm::DeleteBtn, "DeleteBtn", "Delete", 1, 4, 211, false, true, &TVavavezoForm::DeleteBtnClick},
        {&TVavavezoForm::UpBtn, "UpBtn", "Move Up", 2, 7, 243, false, true, &TVavavezoForm::UpBtnClick},
        {&TVavavezoForm::DownBtn, "DownBtn", "Move Down", 2, 6, 267, false, true, &TVavavezoForm::DownBtnClick},
        {&TVavavezoForm::PreviewBtn, "PreviewBtn", "Preview", 2, 11, 299, false, true, &TVavavezoForm::PreviewBtnClick},
        {&TVavavezoForm::GrayscaleBtn, "GrayscaleBtn", "Grayscale", 2, 0, 323, false, false,
         &TVavavezoForm::GrayscaleBtnClick},
        {&TVavavezoForm::CoalesceBtn, "CoalesceBtn", "Coalesce", 2, 14, 323, false, false,
         &TVavavezoForm::CoalesceBtnClick},
        {&TVavavezoForm::OptimizeBtn, "OptimizeBtn", "Optimize", 2, 15, 323, false, false,
         &TVavavezoForm::OptimizeBtnClick},
        {&TVavavezoForm::AboutBtn, "AboutBtn", "About", 3, 1, 331, true, false, &TVavavezoForm::AboutBtnClick},
        {&TVavavezoForm::UndoBtn, "UndoBtn", "Undo", 1, 16, 331, false, false, &TVavavezoForm::UndoBtnClick},
        {&TVavavezoForm::RedoBtn, "RedoBtn", "Redo", 1, 17, 331, false, false, &TVavavezoForm::RedoBtnClick},
        {&TVavavezoForm::ReverseBtn, "ReverseBtn", "Reverse", 2, 18, 323, false, false,
         &TVavavezoForm::ReverseBtnClick},
    };
    for (const TButtonDesign& design : buttons) {
        auto* item = new TSpeedItem(this);
        item->setObjectName(QString::fromLatin1(design.Name));
        item->SetCaption(QString::fromLatin1(design.Caption));
        item->SetHint(QString::fromLatin1(design.Caption) + QLatin1Char('|'));
        item->SetImageIndex(design.Image);
        item->SetLeft(design.Left);
        item->SetTop(3);
        item->SetEnabled(design.Enabled);
        SpeedBar->AddItem(SpeedBar->Sections(design.Section), item);
        item->SetVisible(design.Visible);
        // The member-function pointer is copied out of the row so that the lambda holds its own
        // copy. Through RunCommand, a click does nothing while FBusy is positive or the button is
        // disabled. An EAbort ends it silently, and any other std::exception is reported.
        const auto click = design.Click;
        item->OnClick = [this, item, click] { RunCommand(item, [this, click] { (this->*click)(); }); };
        // Stores the item in the row's form member, for example NewBtn, which later code such as
        // FormActivate's use of PasteBtn reads.
        this->*design.Field = item;
    }
}

void TVavavezoForm::CreateThumbnailStrip() {
    Bevel =
        Place(new QFrame(this), "Bevel", BevelDesign.x(), BevelDesign.y(), BevelDesign.width(), BevelDesign.height());
    Bevel->setFrameShape(QFrame::Box);
    Bevel->setFrameShadow(QFrame::Sunken);
    // The slots are first built in a single column; ArrangeForSize later moves them to the grid
    // that fits the window.
    for (int slot = 0; slot < FVisibleThumbs; ++slot) CreateThumbnailSlot(slot);
    ImageScroll = Place(new QScrollBar(Qt::Vertical, this), "ImageScroll", ScrollDesign.x(), ScrollDesign.y(),
                        ScrollDesign.width(), ScrollDesign.height());
    // With range 0..1 and the bar disabled, nothing can scroll yet. AnimationChanged sets the
    // range to 0..Count-1 and enables the bar only when there is more than one frame.
    ImageScroll->setRange(0, 1);
    ImageScroll->setSingleStep(1);
    ImageScroll->setPageStep(FVisibleThumbs);
    ImageScroll->setEnabled(false);
    ImageScroll->setFocusPolicy(Qt::StrongFocus);
    connect(ImageScroll, &QScrollBar::valueChanged, this, [this] { ImageScrollChange(); });
}

// Each slot is a sunken 121 x 69 panel parented to the window, with a thumbnail box inset by the
// 1-pixel frame at 119 x 67, plus a caption and a number label. All three carry the slot index in
// their Tag property and are appended to parallel vectors, so the index of a slot is the same in
// FramePanels, PaintBoxes, FrameLabels and NumberLabels.
void TVavavezoForm::CreateThumbnailSlot(int slot) {
    const TSlotPlace place = ThumbnailSlotPlace(slot, 1);
    const QByteArray panelName = QStringLiteral("Frame%1").arg(slot + 1).toLatin1();
    auto* panel = Place(new QFrame(this), panelName.constData(), place.Left, place.Top, 121, 69);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setProperty("Tag", slot);
    FramePanels.push_back(panel);
    PaintBoxes.push_back(new TThumbnailBox(this, slot, panel));
    PaintBoxes.back()->setGeometry(1, 1, 119, 67);

    const QByteArray labelName = QStringLiteral("Frame%1Lbl").arg(slot + 1).toLatin1();
    auto* label =
        Place(new QLabel(QStringLiteral("Frame #"), this), labelName.constData(), place.Left, place.CaptionTop, 39, 13);
    label->setProperty("Tag", slot);
    // GrowToCaption widens the caption beyond its designed 39 pixels when the text needs more.
    // Caption and number start hidden.
    GrowToCaption(label);
    label->hide();
    FrameLabels.push_back(label);
    const QByteArray numberName = QStringLiteral("No%1").arg(slot + 1).toLatin1();
    // The number's left is place.Left + 50, so a caption in the first column at 12 puts its number
    // at 62, right-aligned within 24 pixels.
    auto* number = Place(new QLabel(this), numberName.constData(), place.Left - FirstColumnLeft + NumberLeft,
                         place.CaptionTop, NumberWidth, 13);
    number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    number->setProperty("Tag", slot);
    number->hide();
    NumberLabels.push_back(number);
}

// Keeps the designed box unless the caption or the number would overlap. For example, with the
// caption at x 12 and its right edge plus CaptionGap at 58, the number keeps 62..86. If that sum
// is 75 and the number's hint is 20 wide, left becomes 75 and right becomes max(86, 95) = 95. The
// number reads its caption's place, so it must run after ArrangeForSize has moved the caption.
void TVavavezoForm::PlaceFrameNumber(int slot) {
    QLabel* number = NumberLabels[slot];
    const int designedLeft = FrameLabels[slot]->x() - FirstColumnLeft + NumberLeft;
    const int left = std::max(designedLeft, CaptionRight(FrameLabels[slot]) + CaptionGap);
    const int right = std::max(designedLeft + NumberWidth, left + number->sizeHint().width());
    number->setGeometry(left, FrameLabels[slot]->y(), right - left, number->height());
}

void TVavavezoForm::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so width() and height() already report the new size when
    // ArrangeForSize reads them.
    QWidget::resizeEvent(event);
    ArrangeForSize();
}

void TVavavezoForm::ArrangeForSize() {
    // Pages is assigned only inside CreateComponents; a resize before that has no widgets to
    // place.
    if (!Pages) return; // still being built
    // The minimum size keeps these values at 0 or above; std::max also covers any size reported
    // below the design.
    const int extraWidth = std::max(0, width() - ClientWidth);
    const int extraHeight = std::max(0, height() - ClientHeight);
    const TStripGrid grid = StripGridFor(extraWidth, extraHeight);
    // The strip grows by whole columns; the pages take the rest of the width.
    const int stripWider = (grid.Columns - 1) * ThumbnailColumnPitch;
    const int pagesWider = extraWidth - stripWider;

    SpeedBar->resize(ClientWidth + extraWidth, SpeedBar->height());
    Bevel->setGeometry(Grown(BevelDesign, 0, 0, stripWider, extraHeight));
    ImageScroll->setGeometry(Grown(ScrollDesign, stripWider, 0, 0, extraHeight));
    Pages->setGeometry(Grown(PagesDesign, stripWider, 0, pagesWider, extraHeight));
    // The memos grow with the pages but are not shifted, because they live inside the tab pages,
    // which already moved.
    TrailingComment->setGeometry(Grown(TrailingCommentDesign, 0, 0, pagesWider, extraHeight));
    FrameComment->setGeometry(Grown(FrameCommentDesign, 0, 0, pagesWider, extraHeight));
    // Status follows the strip: it moves down with the extra height and widens with the strip
    // only. Progress follows the pages in both directions.
    Status->setGeometry(Grown(StatusDesign, 0, extraHeight, stripWider, 0));
    Progress->setGeometry(Grown(ProgressDesign, stripWider, extraHeight, pagesWider, 0));

    while (int(FramePanels.size()) < grid.Count()) CreateThumbnailSlot(int(FramePanels.size()));
    for (int slot = 0; slot < int(FramePanels.size()); ++slot) {
        const TSlotPlace place = ThumbnailSlotPlace(slot, grid.Columns);
        FramePanels[slot]->move(place.Left, place.Top);
        FramePanels[slot]->setVisible(slot < grid.Count());
        FrameLabels[slot]->move(place.Left, place.CaptionTop);
    }
    // FVisibleThumbs and FStripColumns change only after every slot has been placed. The scroll
    // bar's page step then covers one screenful of thumbnails.
    FVisibleThumbs = grid.Count();
    FStripColumns = grid.Columns;
    ImageScroll->setPageStep(FVisibleThumbs);
    // A larger strip shows the last frames rather than empty boxes after them.
    FFirstThumb = std::min(FFirstThumb, std::max(0, FAnimation->Count() - FVisibleThumbs));
    // Reselecting redraws the thumbnails at their new places; without frames, only the captions
    // are brought up to date.
    if (FAnimation->Count() > 0)
        SelectFrame(std::max(0, FAnimation->FrameIndex()), true);
    else
        UpdateThumbnailLabels();
}

void TVavavezoForm::CreateOptionsPage() {
    OptionsTab = new QWidget;
    OptionsTab->setObjectName(QStringLiteral("OptionsTab"));
    Pages->addTab(OptionsTab, QStringLiteral("Options"));

    // The box has no caption of its own; the two-line label beside it acts as its caption through
    // the event filter.
    ThumbnailsBox = Place(new QCheckBox(OptionsTab), "ThumbnailsBox", 13, 31, 17, 17);
    ThumbnailsBox->setChecked(true);
    ThumbnailsLabel = MakeQvLabel(OptionsTab, "ThumbnailsLabel", QStringLiteral("Thumbnails Reflect Image\nPosition"),
                                  30, 27, ThumbnailsBox);
    ThumbnailsLabel->SetShowFocus(true);
    FlatBtns = MakeCheckBox(OptionsTab, "FlatBtns", QStringLiteral("Flat Toolbar Buttons "), 13, 67, 148);
    // Checked by default to match the sbFlatBtns option that CreateToolbar sets on the speed bar.
    FlatBtns->setChecked(true);
    GrowToCaption(FlatBtns);
    AlwaysOnTop = Place(new QCheckBox(OptionsTab), "AlwaysOnTop", 13, 103, 17, 17);
    AlwaysOnTopLabel = MakeQvLabel(OptionsTab, "AlwaysOnTopLabel", QStringLiteral("Main Dialog Window\nAlways On Top"),
                                   30, 99, AlwaysOnTop);
    AlwaysOnTopLabel->SetShowFocus(true);

    ColorDepthCombo = Place(new QComboBox(OptionsTab), "ColorDepthCombo", 16, 261, 153, 21);
    // FormCreate calls ShowColorDepthMethod after these items exist.
    ColorDepthCombo->addItems({QStringLiteral("Frequency of use"), QStringLiteral("Quantizing"),
                               QStringLiteral("Truncate 7x8x4"), QStringLiteral("Truncate 6x6x6"),
                               QStringLiteral("Tripel "), QStringLiteral("Best quality")});
    // As the combo's buddy, the label's & mnemonic moves the focus to the combo.
    MakeLabel(OptionsTab, "Label1", QStringLiteral("Color &Depth Method: "), 16, 245)->setBuddy(ColorDepthCombo);
    // Below the combo: the page leaves no room beside it.
    DitherBox = MakeCheckBox(OptionsTab, "DitherBox", QStringLiteral("Dither"), 16, 289, 97);
    GrowToCaption(DitherBox);

    // Connections are made only after the design defaults are set, so setting those defaults runs
    // no handler; later changes, including restored values, do.
    connect(ThumbnailsBox, &QCheckBox::toggled, this, [this] { ThumbnailsBoxClick(); });
    connect(FlatBtns, &QCheckBox::toggled, this, [this] { FlatBtnsClick(); });
    connect(AlwaysOnTop, &QCheckBox::toggled, this, [this] { AlwaysOnTopClick(); });
    connect(DitherBox, &QCheckBox::toggled, this, [this] { DitherBoxClick(); });
}

void TVavavezoForm::CreateAnimationPage() {
    AnimationTab = new QWidget;
    AnimationTab->setObjectName(QStringLiteral("AnimationTab"));
    Pages->addTab(AnimationTab, QStringLiteral("Animation"));
    QWidget* page = AnimationTab;

    const QLabel* widthLabel = MakeLabel(page, "Label4", QStringLiteral("Animation Width:  "), 7, 15);
    ScreenW = MakeValueField(page, "Bevel1", "ScreenW", 106, 14);
    const QLabel* heightLabel = MakeLabel(page, "Label5", QStringLiteral("Animation Height:  "), 7, 40);
    ScreenH = MakeValueField(page, "Bevel2", "ScreenH", 106, 38);
    const QLabel* countLabel = MakeLabel(page, "Label6", QStringLiteral("Image Count:  "), 7, 64);
    ImageCount = MakeValueField(page, "Bevel3", "ImageCount", 106, 63);
    const QLabel* versionLabel = MakeLabel(page, "Label14", QStringLiteral("GIF Version:  "), 7, 89);
    GIFVersion = MakeValueField(page, "Bevel6", "GIFVersion", 106, 88);

    // The colour field is made before its label so that setBuddy has a widget to point at.
    BackColor = MakeColorField(page, "BackColor", 106, 110, 69);
    QLabel* backLabel = MakeLabel(page, "Label7", QStringLiteral("&Background Color:  "), 7, 114);
    backLabel->setBuddy(BackColor);
    LoopBox = MakeCheckBox(page, "LoopBox", QStringLiteral("&Looping"), 4, 140, 97);
    // With at most 30000, five digits are enough, which is why the length is capped at 5.
    RepeatCnt = MakeSpin(page, "RepeatCnt", 106, 163, 67, 30000);
    RepeatCnt->setMaxLength(5);
    LoopLbl = MakeQvLabel(page, "LoopLbl", QStringLiteral("&Repeat Count: "), 27, 167, RepeatCnt);
    RepeatForever = MakeCheckBox(page, "RepeatForever", QStringLiteral("Repeat &Forever"), 27, 191, 97);
    ClearColumn({widthLabel, heightLabel, countLabel, versionLabel, backLabel, LoopLbl}, 106,
                {BevelOf(ScreenW), BevelOf(ScreenH), BevelOf(ImageCount), BevelOf(GIFVersion), BackColor, RepeatCnt});
    GrowToCaption(LoopBox);
    GrowToCaption(RepeatForever);
    // The repeat controls start disabled; other handlers decide when they are enabled.
    RepeatForever->setEnabled(false);
    LoopLbl->setEnabled(false);
    RepeatCnt->setEnabled(false);
    TrailingComment = MakeMemo(page, "TrailingComment", TrailingCommentDesign);
    MakeLabel(page, "Label2", QStringLiteral("&Trailing Comment:  "), 7, 213)->setBuddy(TrailingComment);
}

void TVavavezoForm::CreateImagePage() {
    ImageTab = new QWidget;
    ImageTab->setObjectName(QStringLiteral("ImageTab"));
    Pages->addTab(ImageTab, QStringLiteral("Image"));
    QWidget* page = ImageTab;

    const QLabel* widthLabel = MakeLabel(page, "Label8", QStringLiteral("Image Width:  "), 6, 11);
    FrameW = MakeValueField(page, "Bevel4", "FrameW", 108, 10);
    const QLabel* heightLabel = MakeLabel(page, "Label11", QStringLiteral("Image Height:  "), 6, 37);
    FrameH = MakeValueField(page, "Bevel5", "FrameH", 108, 35);
    // The position and duration spins stop at 32767, the largest signed 16-bit value.
    ImageLeft = MakeSpin(page, "ImageLeft", 108, 60, 69, 32767);
    QLabel* leftLabel = MakeLabel(page, "Label9", QStringLiteral("Left:  "), 6, 64);
    leftLabel->setBuddy(ImageLeft);
    ImageTop = MakeSpin(page, "ImageTop", 108, 88, 69, 32767);
    QLabel* topLabel = MakeLabel(page, "Label10", QStringLiteral("Top:  "), 6, 92);
    topLabel->setBuddy(ImageTop);
    DelayTime = MakeSpin(page, "DelayTime", 108, 116, 69, 32767);
    // The delay is entered in hundredths of a second, as the caption states.
    QLabel* durationLabel = MakeLabel(page, "Label12", QStringLiteral("Duration (1/100 s):  "), 6, 120);
    durationLabel->setBuddy(DelayTime);
    ClearColumn({widthLabel, heightLabel, leftLabel, topLabel, durationLabel}, 108,
                {BevelOf(FrameW), BevelOf(FrameH), ImageLeft, ImageTop, DelayTime});
    DisposalCombo = Place(new QComboBox(page), "DisposalCombo", 6, 160, 171, 21);
    // The item order sets each undraw method's index in the combo.
    DisposalCombo->addItems({QStringLiteral("Undefined"), QStringLiteral("Leave"), QStringLiteral("Restore Background"),
                             QStringLiteral("Restore Previous")});
    MakeLabel(page, "Label13", QStringLiteral("Undraw Method:  "), 6, 144)->setBuddy(DisposalCombo);
    TransBox = MakeCheckBox(page, "TransBox", QStringLiteral("Transparency  "), 6, 191, 99);
    GrowToCaption(TransBox);
    TransColor = MakeColorField(page, "TransColor", 124, 212, 52);
    TransColor->setEnabled(false);
    TransColorLabel = MakeQvLabel(page, "TransColorLabel", QStringLiteral("Transparent Color:  "), 6, 216, TransColor);
    // Auto-size is turned off so that the designed 96 x 14 box holds; GrowToCaption then widens it
    // only when the caption needs more room.
    TransColorLabel->SetAutoSize(false);
    TransColorLabel->setGeometry(6, 216, 96, 14);
    GrowToCaption(TransColorLabel);
    ClearColumn({TransColorLabel}, 124, {TransColor});
    TransColorLabel->setEnabled(false);
    FrameComment = MakeMemo(page, "FrameComment", FrameCommentDesign);
    MakeLabel(page, "Label3", QStringLiteral("Image Comment:  "), 6, 238)->setBuddy(FrameComment);
}

// Each shortcut runs through RunCommand, gated by a toolbar button. The key does nothing while
// that button is disabled or a command is running, just as a click would. Ctrl+Shift+Z and Ctrl+Y
// both redo.
void TVavavezoForm::CreateShortcuts() {
    struct TShortcutDesign {
        QKeySequence Keys;
        TSpeedItem* TVavavezoForm::*Button;
        void (TVavavezoForm::*Command)();
    };
    const TShortcutDesign shortcuts[] = {
        {QKeySequence::New, &TVavavezoForm::NewBtn, &TVavavezoForm::NewBtnClick},
        {QKeySequence::Open, &TVavavezoForm::OpenBtn, &TVavavezoForm::OpenBtnClick},
        // Save whenever Save As could: an unnamed animation goes through Save As.
        {QKeySequence(Qt::CTRL | Qt::Key_S), &TVavavezoForm::SaveAsBtn, &TVavavezoForm::SaveBtnClick},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &TVavavezoForm::SaveAsBtn, &TVavavezoForm::SaveAsBtnClick},
        {QKeySequence(Qt::Key_Insert), &TVavavezoForm::InsertBtn, &TVavavezoForm::InsertBtnClick},
        {QKeySequence(Qt::CTRL | Qt::Key_X), &TVavavezoForm::CutBtn, &TVavavezoForm::CutBtnClick},
        {QKeySequence(Qt::CTRL | Qt::Key_C), &TVavavezoForm::CopyBtn, &TVavavezoForm::CopyBtnClick},
        {QKeySequence(Qt::CTRL | Qt::Key_V), &TVavavezoForm::PasteBtn, &TVavavezoForm::PasteBtnClick},
        {QKeySequence(Qt::Key_Delete), &TVavavezoForm::DeleteBtn, &TVavavezoForm::DeleteBtnClick},
        {QKeySequence(Qt::Key_F5), &TVavavezoForm::PreviewBtn, &TVavavezoForm::PreviewBtnClick},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &TVavavezoForm::CoalesceBtn, &TVavavezoForm::CoalesceBtnClick},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), &TVavavezoForm::OptimizeBtn, &TVavavezoForm::OptimizeBtnClick},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), &TVavavezoForm::UndoBtn, &TVavavezoForm::UndoBtnClick},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TVavavezoForm::RedoBtn, &TVavavezoForm::RedoBtnClick},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), &TVavavezoForm::RedoBtn, &TVavavezoForm::RedoBtnClick},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), &TVavavezoForm::ReverseBtn, &TVavavezoForm::ReverseBtnClick},
    };
    for (const TShortcutDesign& design : shortcuts) {
        auto* action = new QAction(this);
        action->setShortcut(design.Keys);
        // The page editors keep their own meaning of these keys while they have the focus.
        action->setShortcutContext(Qt::WindowShortcut);
        const auto button = design.Button;
        const auto command = design.Command;
        connect(action, &QAction::triggered, this,
                [this, button, command] { RunCommand(this->*button, [this, command] { (this->*command)(); }); });
        // Adding the action to the form makes its shortcut active in the form's window.
        addAction(action);
    }
    // Quit goes through close(), so closeEvent still refuses while busy and asks about unsaved
    // changes first.
    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
}

} // namespace vv
