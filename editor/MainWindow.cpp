#include "editor/MainWindow.h"

#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "editor/About.h"
#include "editor/EditHistory.h"
#include "editor/PictureDialog.h"
#include "editor/ScopeGuards.h"
#include "editor/ThumbnailBox.h"
#include "editor/UserTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"
#include "platform/qt/Application.h"
#include "services/FormPlacement.h"
#include "services/FormSettings.h"
#include "services/HintBubble.h"
#include "services/ShadowLabel.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QWindow>

namespace vv {

namespace {

constexpr int VersionMajor = 1;
constexpr int VersionMinor = 0;
constexpr int CopyrightYear = 2026;
constexpr int DefaultDecodedBudgetMiB = 512;

} // namespace

TVavavezoForm::TVavavezoForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VavavezoForm"));
    CreateComponents();
    FormCreate();
    // Attached now, its border is settled before the window is first made.
    Storage->Loaded();
}

TVavavezoForm::~TVavavezoForm() {
    qApp->removeEventFilter(this);
    // FormDestroy: the document goes last, after its change handlers are dropped.
    FAnimation->OnChange = nullptr;
    FAnimation->OnProgress = nullptr;
}

void TVavavezoForm::FormCreate() {
    RegistryKeyFromTitle = true;
    RegistryCompanyName = QStringLiteral("ZD");
    ConfigureHints(0, 3, false, 2);
    UpdateCaption();

    FFirstThumb = -1;
    FAnimation = std::make_unique<TGIFImage>();
    SetDecodedBudgetMiB(DefaultDecodedBudgetMiB);
    FHistory = std::make_unique<TEditHistory>();
    UpdateTabs();
    UpdateButtons();
    ShowColorDepthMethod();

    FPictureOpenDialog = new TPictureDialog(TPictureDialog::dkOpen, this);
    FPictureOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    FPictureOpenDialog->SetDefaultExt(QStringLiteral("gif"));
    FPictureOpenDialog->SetFilter(QString::fromStdString(GraphicFilter()));
    FPictureSaveDialog = new TPictureDialog(TPictureDialog::dkSave, this);
    FPictureSaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    FPictureSaveDialog->SetDefaultExt(QStringLiteral("gif"));
    FPictureSaveDialog->SetFilter(QString::fromStdString(GraphicFilter<TGIFImage>()));
    Storage->AddStoredProp(FPictureOpenDialog->objectName() + QStringLiteral(".InitialDir"));
    Storage->AddStoredProp(FPictureSaveDialog->objectName() + QStringLiteral(".InitialDir"));
    Storage->AddStoredProp(FPictureOpenDialog->objectName() + QStringLiteral(".OnePalette"));

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) FormActivate();
    });
    // Beyond the activation events: a picture copied while the window is
    // active enables Paste at once.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TVavavezoForm::FormActivate);
    qApp->installEventFilter(this);

    FAnimation->OnProgress = [this](TGraphic&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                                    const std::string& message) { AnimationProgress(stage, percent, message); };
    FAnimation->OnChange = [this](TGraphic&) { AnimationChanged(); };

    SetStatus(QString::fromLatin1(SReady));
    FModified = false;
    FormActivate();
}

int TVavavezoForm::DecodedBudgetMiB() const { return static_cast<int>(FAnimation->DecodedBudget() >> 20); }

void TVavavezoForm::SetDecodedBudgetMiB(int mebibytes) {
    FAnimation->SetDecodedBudget(std::int64_t(std::max(mebibytes, 0)) << 20);
}

bool TVavavezoForm::HasSelection() const { return !FAnimation->Empty() && FAnimation->FrameIndex() >= 0; }

TGIFFrame* TVavavezoForm::CurrentFrame() const {
    const int index = FAnimation->FrameIndex();
    return index >= 0 && index < FAnimation->Count() ? FAnimation->Frames(index) : nullptr;
}

void TVavavezoForm::SetStatus(const QString& text) {
    Status->setText(text);
    Status->repaint();
}

void TVavavezoForm::FormActivate() { PasteBtn->SetEnabled(ClipboardHasPicture()); }

bool TVavavezoForm::ClipboardHasPicture() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return false;
    if (data->hasImage()) return true;
    const QStringList formats = data->formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& format) { return TPicture::SupportsClipboardFormat(format.toStdString()); });
}

void TVavavezoForm::AnimationChanged() {
    const int last = std::max(0, FAnimation->Count() - 1);
    ImageScroll->setRange(0, last);
    const bool scrollEnabled = ImageScroll->maximum() > ImageScroll->minimum() && !FAnimation->Empty();
    if (!scrollEnabled && ImageScroll->hasFocus()) Pages->setFocus();
    ImageScroll->setEnabled(scrollEnabled);
    SelectFrame(std::max(0, FAnimation->FrameIndex()), true);
    UpdateTabs();
    if (FLoadingFile) return;
    // Palette realisation has nothing to do on true-colour displays.
    FillPropertyPages();
    UpdateButtons();
}

void TVavavezoForm::AnimationProgress(TProgressStage stage, int percent, const std::string& message) {
    const bool due = FProgressPace.Due();
    if (stage == TProgressStage::psRunning) {
        if (percent >= FLastPercent + 10) {
            if (due) Progress->setValue(percent);
            FLastPercent = percent;
        }
    } else {
        FLastPercent = 0;
        Progress->setValue(0);
    }
    if (due && (stage != TProgressStage::psRunning || FOptimizing || FInserting)) {
        // Pending messages run here (repaints, and Esc during a load, an insert
        // or an optimise, which reports every frame as running); user input to the
        // window waits meanwhile, so that no command runs in the middle of
        // the operation that reports.
        ++FBusy;
        const TScopeExit idle([this] { --FBusy; });
        QCoreApplication::processEvents();
    }
    if (!message.empty()) {
        Status->setText(QString::fromStdString(message));
        if (due) Status->repaint();
    }
    if (FLoadingFile && FCancelPending) {
        FCancelPending = false;
        FLoadCancelled = true;
        throw EAbort();
    }
    if ((FOptimizing || FInserting) && FCancelPending) {
        FCancelPending = false;
        throw EAbort();
    }
}

void TVavavezoForm::UpdateTabs() {
    const bool empty = FAnimation->Empty();
    Pages->setTabEnabled(Pages->indexOf(AnimationTab), !empty);
    Pages->setTabEnabled(Pages->indexOf(ImageTab), !empty);
    Pages->setTabVisible(Pages->indexOf(AnimationTab), !empty);
    Pages->setTabVisible(Pages->indexOf(ImageTab), !empty);
    if (empty) Pages->setCurrentWidget(OptionsTab);
}

void TVavavezoForm::UpdateCaption() {
    QString caption = ApplicationTitle();
    if (!FDocumentFile.isEmpty()) caption += QStringLiteral(" - ") + QFileInfo(FDocumentFile).fileName();
    // Unsaved changes are marked in front, where a shortened title still shows it.
    if (FModified) caption.prepend(QLatin1Char('*'));
    setWindowTitle(caption);
}

void TVavavezoForm::QuerySaveChanges() {
    if (!FModified) return;
    const auto answer = QMessageBox::warning(this, ApplicationTitle(), QString::fromLatin1(SSaveChanges),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        SaveBtnClick();
    else if (answer != QMessageBox::No)
        throw EAbort();
}

void TVavavezoForm::FlatBtnsClick() {
    auto options = SpeedBar->Options();
    if (FlatBtns->isChecked())
        options |= sbFlatBtns;
    else
        options &= ~sbFlatBtns;
    SpeedBar->SetOptions(options);
}

void TVavavezoForm::AlwaysOnTopClick() {
    Qt::WindowFlags flags = windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == AlwaysOnTop->isChecked()) return;
    flags.setFlag(Qt::WindowStaysOnTopHint, AlwaysOnTop->isChecked());
    // Only the window system is told: setting the widget's flags would create
    // the window anew, which moves it by its frame and takes the focus away.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void TVavavezoForm::CheckLabelMouseDown(QWidget* focusControl) {
    if (focusControl->isEnabled() && focusControl->focusPolicy() != Qt::NoFocus)
        focusControl->setFocus(Qt::MouseFocusReason);
    if (auto* box = qobject_cast<QCheckBox*>(focusControl); box && box->isEnabled()) box->toggle();
}

void TVavavezoForm::AboutBtnClick() {
    ShowAboutBox(QStringLiteral("Animated GIF editor"), QStringLiteral("ZD"), VersionMajor, VersionMinor,
                 CopyrightYear);
}

void TVavavezoForm::SpeedBarDblClick() { SpeedBar->ShowCustomizeWindow(0); }

void TVavavezoForm::RunCommand(TSpeedItem* button, const std::function<void()>& command) {
    if (FBusy > 0 || (button && !button->Enabled())) return;
    try {
        command();
    } catch (const EAbort&) {
        // a cancel ends the command without a word
    } catch (const std::exception& e) {
        ReportException(this, e);
    }
}

bool TVavavezoForm::eventFilter(QObject* watched, QEvent* event) {
    // The two-line labels act as the captions of their caption-less check
    // boxes: a single left press (not a double-click's second) toggles.
    if ((watched == ThumbnailsLabel || watched == AlwaysOnTopLabel) && event->type() == QEvent::MouseButtonPress &&
        FBusy == 0) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        // Qt delivers a double-click's second press as a press too; it comes
        // within the double-click interval of the first.
        const bool secondOfDouble =
            FLabelPressed && press->timestamp() - FLastLabelPress < quint64(QApplication::doubleClickInterval());
        FLabelPressed = true;
        FLastLabelPress = press->timestamp();
        if (!secondOfDouble) CheckLabelMouseDown(watched == ThumbnailsLabel ? ThumbnailsBox : AlwaysOnTop);
        return false;
    }
    // Esc ends a drag of frames in the strip where it began.
    if (FDraggingFrames && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        EndFrameDrag();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride && IsCommentKey(watched, *static_cast<QKeyEvent*>(event))) {
        // The comment fields take the Insert key as typing, not as the Insert command.
        event->accept();
        return false;
    }
    if (FBusy == 0 || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The window sees key presses before its controls: Esc arms the cancel of a
        // load, an optimise or an insert.
        if ((FLoadingFile || FOptimizing || FInserting) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            FCancelPending = true;
        return true;
    }
    case QEvent::ShortcutOverride: event->accept(); return true;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
        // Commands and page edits wait until the running operation ends.
        return true;
    default: return false;
    }
}

bool TVavavezoForm::IsCommentKey(const QObject* watched, const QKeyEvent& key) const {
    return (watched == FrameComment || watched == TrailingComment) && key.key() == Qt::Key_Insert &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void TVavavezoForm::closeEvent(QCloseEvent* event) {
    if (FBusy > 0) {
        event->ignore();
        return;
    }
    try {
        QuerySaveChanges();
        event->accept();
        // The toolbar's customisation window is a window of its own; it goes
        // with the main window instead of staying alone on the screen.
        if (TSpeedbarSetupWindow* customize = SpeedBar->CustomizeWindow()) customize->close();
    } catch (const EAbort&) {
        event->ignore();
    } catch (const std::exception& e) {
        event->ignore();
        ReportException(this, e);
    }
}

void TVavavezoForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QWidget::changeEvent(event);
}

} // namespace vv
