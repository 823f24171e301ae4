#pragma once
// TVavavezoForm: the editor's main window. It owns the document (one
// TGIFImage, cleared and refilled, never replaced), the toolbar, the strip of
// thumbnails, the three property pages, the status line and the progress
// bar. It opens at its designed size; made larger, the strip shows more
// thumbnails and the pages take the rest of the room. Its handlers are spread over files named after what they do:
// MainWindow.cpp (the window as a whole), MainFormLayout.cpp (its components),
// FileCommands.cpp, FrameCommands.cpp, Thumbnails.cpp, PropertyPages.cpp.
#include "codec/GifImage.h"
#include "editor/ProgressPace.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPlainTextEdit;
class QProgressBar;
class QScrollBar;
class QTabWidget;

namespace vv {

class TComboEdit;
class TEditHistory;
class TEditStep;
class TFormStorage;
class TPicture;
class TPictureDialog;
class TQvLabel;
class TQvSpinEdit;
class TSpeedBar;
class TSpeedItem;
class TThumbnailBox;

class TVavavezoForm : public QWidget {
    Q_OBJECT
    // Memory for decoded frames, in MiB, kept with the options (0: no limit);
    // frames past it are decoded again when shown.
    Q_PROPERTY(int DecodedBudgetMiB READ DecodedBudgetMiB WRITE SetDecodedBudgetMiB)

public:
    explicit TVavavezoForm(QWidget* parent = nullptr);
    ~TVavavezoForm() override;

    // The document and the window's state, for the tests and the preview.
    TGIFImage& Animation() const { return *FAnimation; }
    const QString& DocumentFile() const { return FDocumentFile; }
    bool Modified() const { return FModified; }
    const TEditHistory& History() const { return *FHistory; }
    int FirstThumb() const { return FFirstThumb; }
    TPictureDialog* PictureOpenDialog() const { return FPictureOpenDialog; }
    TPictureDialog* PictureSaveDialog() const { return FPictureSaveDialog; }
    int DecodedBudgetMiB() const;
    void SetDecodedBudgetMiB(int mebibytes);

    // Toolbar commands (also reached through the keyboard and drops).
    void NewBtnClick();
    void OpenBtnClick();
    void SaveBtnClick();
    void SaveAsBtnClick();
    void InsertBtnClick();
    void CutBtnClick();
    void CopyBtnClick();
    void PasteBtnClick();
    void DeleteBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void PreviewBtnClick();
    void GrayscaleBtnClick();
    void CoalesceBtnClick();
    void OptimizeBtnClick();
    void AboutBtnClick();
    void UndoBtnClick();
    void RedoBtnClick();
    void ReverseBtnClick();

    // Open a named GIF file and insert a named picture: the commands after
    // their file dialog (drops onto the window use them directly).
    void OpenFile(const QString& fileName);
    // Appends a picture file's frame.
    void InsertFile(const QString& fileName);
    // Inserts picture files as frames from position on, in the order given,
    // as one undo step; Esc cancels the whole insert. onePalette: pictures
    // without transparency share one palette chosen over all of them, kept
    // as the global table. duration: hundredths of a second every inserted
    // frame shows, or -1 for what each picture brings.
    void InsertFiles(const QStringList& files, int position, bool onePalette, int duration = -1);
    // Files dropped onto the window: one GIF file opens (unless insertGif),
    // everything else is inserted as frames.
    void DropFiles(const QStringList& files, bool insertGif);
    // Files named on the command line ("Open with"): the first GIF file
    // opens, every other file is inserted as frames in the order given.
    void OpenFiles(const QStringList& files);

    // Central refresh after every change of the document.
    void AnimationChanged();
    void AnimationProgress(TProgressStage stage, int percent, const std::string& message);
    void UpdateCaption();
    void UpdateTabs();
    void UpdateButtons();
    // Asks to save a modified document; Cancel aborts the calling command
    // with EAbort.
    void QuerySaveChanges();
    // Makes a frame current and brings it into view; the selection becomes
    // that frame alone unless it is one of the selected frames.
    void SelectFrame(int index, bool force);
    // The selected frames in order; the current one at least while there is one.
    std::vector<int> SelectedFrames() const;
    bool IsSelected(int index) const;
    // Selects the frames from the current one to index (Shift+click), adds or
    // takes away one frame (Ctrl+click), or selects every frame (Ctrl+A); the
    // current frame stays current while it is selected.
    void SelectRange(int index);
    void ToggleSelected(int index);
    void SelectAll();
    void RepaintThumbnails();
    void FillPropertyPages();

    // True when the clipboard holds a format a picture class reads ("GIF
    // Image", a GIF file, a metafile) or a picture Qt reads as a bitmap.
    static bool ClipboardHasPicture();

    // ----- components, named after the window's layout -----
    TSpeedBar* SpeedBar = nullptr;
    TSpeedItem* NewBtn = nullptr;
    TSpeedItem* OpenBtn = nullptr;
    TSpeedItem* SaveBtn = nullptr;
    TSpeedItem* SaveAsBtn = nullptr;
    TSpeedItem* InsertBtn = nullptr;
    TSpeedItem* CutBtn = nullptr;
    TSpeedItem* CopyBtn = nullptr;
    TSpeedItem* PasteBtn = nullptr;
    TSpeedItem* DeleteBtn = nullptr;
    TSpeedItem* UpBtn = nullptr;
    TSpeedItem* DownBtn = nullptr;
    TSpeedItem* PreviewBtn = nullptr;
    TSpeedItem* GrayscaleBtn = nullptr;
    TSpeedItem* CoalesceBtn = nullptr;
    TSpeedItem* OptimizeBtn = nullptr;
    TSpeedItem* AboutBtn = nullptr;
    TSpeedItem* UndoBtn = nullptr;
    TSpeedItem* RedoBtn = nullptr;
    TSpeedItem* ReverseBtn = nullptr;
    QFrame* Bevel = nullptr;
    QTabWidget* Pages = nullptr;
    QWidget* OptionsTab = nullptr;
    QWidget* AnimationTab = nullptr;
    QWidget* ImageTab = nullptr;
    QLabel* Status = nullptr;
    QProgressBar* Progress = nullptr;
    TFormStorage* Storage = nullptr;

    // Thumbnail strip: the designed four slots first, more made as the
    // window grows (those beyond VisibleThumbs are hidden).
    std::vector<QFrame*> FramePanels;
    std::vector<TThumbnailBox*> PaintBoxes;
    std::vector<QLabel*> FrameLabels;
    std::vector<QLabel*> NumberLabels;
    QScrollBar* ImageScroll = nullptr;
    // The line between thumbnails where dragged frames would go.
    QWidget* DropMarker = nullptr;
    int VisibleThumbs() const { return FVisibleThumbs; }

    // Options page.
    QCheckBox* ThumbnailsBox = nullptr;
    TQvLabel* ThumbnailsLabel = nullptr;
    QCheckBox* FlatBtns = nullptr;
    QCheckBox* AlwaysOnTop = nullptr;
    TQvLabel* AlwaysOnTopLabel = nullptr;
    QComboBox* ColorDepthCombo = nullptr;
    QCheckBox* DitherBox = nullptr;

    // Animation page.
    QLabel* ScreenW = nullptr;
    QLabel* ScreenH = nullptr;
    QLabel* ImageCount = nullptr;
    QLabel* GIFVersion = nullptr;
    TComboEdit* BackColor = nullptr;
    QCheckBox* LoopBox = nullptr;
    TQvLabel* LoopLbl = nullptr;
    TQvSpinEdit* RepeatCnt = nullptr;
    QCheckBox* RepeatForever = nullptr;
    QPlainTextEdit* TrailingComment = nullptr;

    // Image page.
    QLabel* FrameW = nullptr;
    QLabel* FrameH = nullptr;
    TQvSpinEdit* ImageLeft = nullptr;
    TQvSpinEdit* ImageTop = nullptr;
    TQvSpinEdit* DelayTime = nullptr;
    QComboBox* DisposalCombo = nullptr;
    QCheckBox* TransBox = nullptr;
    TQvLabel* TransColorLabel = nullptr;
    TComboEdit* TransColor = nullptr;
    QPlainTextEdit* FrameComment = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TThumbnailBox;

    // MainFormLayout.cpp: builds every component at its place.
    void CreateComponents();
    void CreateToolbar();
    void CreateThumbnailStrip();
    void CreateThumbnailSlot(int slot);
    // Places the components for the window's size: the designed layout at
    // the designed size, more thumbnails and larger pages beyond it.
    void ArrangeForSize();
    // The frame number of a thumbnail slot right-aligned at its designed
    // place, or further right when it needs more room beside "Frame #".
    void PlaceFrameNumber(int slot);
    void CreateOptionsPage();
    void CreateAnimationPage();
    void CreateImagePage();
    void CreateShortcuts();

    void FormCreate();
    void FormActivate();
    void FlatBtnsClick();
    void AlwaysOnTopClick();
    void CheckLabelMouseDown(QWidget* focusControl);
    void SpeedBarDblClick();
    // A key that a comment field keeps for itself although a command has it.
    bool IsCommentKey(const QObject* watched, const QKeyEvent& key) const;
    void SetStatus(const QString& text);
    // Runs a command unless a long operation is under way; every failure
    // that escapes is passed to the application's error handling.
    void RunCommand(TSpeedItem* button, const std::function<void()>& command);

    // Thumbnails.cpp
    // The picture a thumbnail shows: the frame's bitmap, decoded again when
    // the budget dropped it and nothing is running; none when missing.
    const TBitmap* ThumbnailPicture(TGIFFrame& frame);
    void PaintBoxPaint(TThumbnailBox& box, class QPainter& painter);
    void PaintBoxMouseDown(TThumbnailBox& box, const QMouseEvent& event);
    void PaintBoxMouseMove(TThumbnailBox& box, const QMouseEvent& event);
    void PaintBoxMouseUp(TThumbnailBox& box, const QMouseEvent& event);
    // Frames dragged within the strip: where they would go for a point of the
    // window (-1: outside the strip, the drag is cancelled there), the marker
    // shown there, and the end of the drag.
    int DropPlace(QPoint point) const;
    void ShowDropMarker(int place);
    void EndFrameDrag();
    // The drop marker and Ctrl+A.
    void CreateStripSelection();
    void ImageScrollChange();
    void ThumbnailsBoxClick();
    void UpdateThumbnailLabels();

    // InsertCommand.cpp
    // Shows the share of an insert done and lets a waiting Esc cancel it.
    void ReportInsertProgress(int done, int steps);

    // FileCommands.cpp
    void SaveTo(const QString& fileName);
    // Appends a loaded picture as a frame and encodes it (Insert and Paste).
    void AddPictureFrame(const TGraphic& picture);

    // FrameCommands.cpp
    // Edits that follow each other with the same key make one undo step.
    enum TMergeKey { mkNone, mkRepeatCount, mkTrailingComment, mkFrameComment, mkPlace, mkDuration };
    // Runs a change of the document as one undo step; what a failing change
    // did before it failed stays undoable.
    void RecordStep(TMergeKey mergeKey, const std::function<void(TEditStep&)>& change);
    // Undoes or redoes a step and shows the document as it then is.
    void ReplayStep(bool redo);
    // The modified flag, the caption's mark and the undo buttons follow the history.
    void HistoryChanged();
    void MakeGrayscale();
    // Delete and Cut after their question.
    void DeleteSelectedFrames();
    // Before Delete and Cut: offers coalescing when a frame stays after a deleted one.
    void OfferCoalescingBeforeDelete();
    // Puts a picture's frames (every frame of a GIF image) after the last
    // selected frame as one undo step and selects them.
    void PasteFrames(const TGraphic& picture);
    // Puts the frames into a new order as one undo step (after the offer to
    // coalesce; nothing for the order they have); the selection and the
    // current frame go with their frames.
    void ArrangeFrames(const std::vector<int>& order);
    // Runs a change of the document with one refresh at its end instead of
    // one for every frame it touches.
    void ChangeQuietly(const std::function<void()>& change);
    // Runs a change of every frame of a non-empty animation, busy and with
    // the wait cursor, and marks the document modified.
    void ChangeWholeAnimation(const std::function<void()>& change);
    // Before a command that changes what the frames after the current one
    // show: offers to coalesce an animation that needs it first. Cancel
    // aborts the command with EAbort.
    void OfferCoalescing();

    // PropertyPages.cpp
    void ColorDepthComboChange();
    void ShowColorDepthMethod();
    void DitherBoxClick();
    void LoopChange(QObject* sender);
    void CommentChange(QObject* sender);
    void TopLeftChange();
    void DelayTimeChange();
    void DisposalComboChange();
    void TransBoxClick();
    void PickBackgroundColor();
    void PickTransparentColor();
    void ConnectPageHandlers();
    // Runs a change of every selected frame as one undo step.
    void ChangeSelectedFrames(TMergeKey mergeKey, const std::function<void(TGIFFrame&)>& change);

    // True while there is a selection (a non-empty document with a current frame).
    bool HasSelection() const;
    TGIFFrame* CurrentFrame() const;
    // FrameSelection.cpp: the selection holds the current frame and drops
    // frames that left the document (after every change).
    void KeepSelectionValid();
    void SelectOnly(int index);
    void SetSelection(const std::vector<int>& frames);

    std::unique_ptr<TGIFImage> FAnimation;
    std::unique_ptr<TEditHistory> FHistory;
    int FFirstThumb = -1;
    int FVisibleThumbs = 4;
    int FStripColumns = 1;
    QString FDocumentFile;
    bool FModified = false;
    bool FLoadingFile = false;
    // An optimise is under way: Esc cancels it.
    bool FOptimizing = false;
    // Pictures are being inserted: Esc cancels them all.
    bool FInserting = false;
    bool FFillingPages = false;
    bool FCancelPending = false;
    // Esc ended the last load early: what loaded is not the file.
    bool FLoadCancelled = false;
    int FLastPercent = 0;
    TProgressPace FProgressPace;
    TPictureDialog* FPictureOpenDialog = nullptr;
    TPictureDialog* FPictureSaveDialog = nullptr;
    // Depth of long operations under way (load, encode, save): user input to
    // the window is held off meanwhile, except Esc during a load.
    int FBusy = 0;
    // Time of the last press on a check label, to tell a double-click's second press.
    quint64 FLastLabelPress = 0;
    bool FLabelPressed = false;
    // The selected frames (by identity, so that they stay selected as they move).
    std::unordered_set<const TGIFFrame*> FSelected;
    // A press on a thumbnail: its frame and place; a drag follows from it.
    int FPressedFrame = -1;
    QPoint FPressPoint;
    // A plain press on a frame of a larger selection selects it alone when
    // it ends without a drag.
    bool FSelectOnRelease = false;
    bool FDraggingFrames = false;
};

} // namespace vv
