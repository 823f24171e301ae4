// New, Open, Save, Save As, and files dropped onto the window (Insert is in
// InsertCommand.cpp).
#include "codec/GifImage.h"
#include "editor/EditHistory.h"
#include "editor/LocalPath.h"
#include "editor/MainWindow.h"
#include "editor/PictureDialog.h"
#include "editor/ScopeGuards.h"
#include "editor/UserTexts.h"
#include "platform/core/Picture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace vv {

namespace {

QString FolderOf(const QString& fileName) { return QFileInfo(fileName).absolutePath(); }

bool IsGifFile(const QString& fileName) {
    return QFileInfo(fileName).suffix().compare(QLatin1String(GIFFileExtension), Qt::CaseInsensitive) == 0;
}

} // namespace

void TVavavezoForm::NewBtnClick() {
    QuerySaveChanges();
    if (!FAnimation->Empty()) FAnimation->Clear();
    FDocumentFile.clear();
    UpdateCaption();
    SetStatus(QString::fromLatin1(SReady));
    FHistory->Clear(true);
    HistoryChanged();
}

void TVavavezoForm::OpenBtnClick() {
    QuerySaveChanges();
    const QString allPictures = FPictureOpenDialog->Filter();
    FPictureOpenDialog->SetFilter(QString::fromStdString(GraphicFilter<TGIFImage>()));
    const TScopeExit restoreFilter([&] { FPictureOpenDialog->SetFilter(allPictures); });
    if (!FPictureOpenDialog->Execute(this)) return;
    OpenFile(FPictureOpenDialog->FileName());
}

void TVavavezoForm::OpenFile(const QString& fileName) {
    BeginWaitCursor();
    FLoadingFile = true;
    ++FBusy;
    const TScopeExit finish([this] {
        FLoadingFile = false;
        FCancelPending = false;
        --FBusy;
        // A damaged file is not what the document holds: it opens modified.
        FHistory->Clear(!FAnimation->Damaged());
        HistoryChanged();
        EndWaitCursor();
        SetStatus(QString::fromLatin1(SReady));
        RepaintThumbnails();
        UpdateCaption();
        UpdateButtons();
    });
    FPictureOpenDialog->SetInitialDir(FolderOf(fileName));
    SetStatus(QString::fromLatin1(SPressEscToCancel));
    FProgressPace.Restart();
    QCoreApplication::processEvents();
    FLoadCancelled = false;
    try {
        FAnimation->LoadFromFile(LocalPath(fileName));
        FAnimation->DecodeAll();
    } catch (...) {
        FAnimation->Clear();
        FDocumentFile.clear();
        throw;
    }
    // The frames before a cancel stay, but they are not the file: left
    // unnamed, they cannot be saved over it without a question.
    if (FLoadCancelled)
        FDocumentFile.clear();
    else
        FDocumentFile = QFileInfo(fileName).absoluteFilePath();
    FillPropertyPages();
}

void TVavavezoForm::SaveBtnClick() {
    if (FDocumentFile.isEmpty()) {
        SaveAsBtnClick();
        return;
    }
    const TScopeExit ready([this] { SetStatus(QString::fromLatin1(SReady)); });
    TWaitCursorScope waitCursor;
    SaveTo(FDocumentFile);
    FHistory->MarkClean();
    HistoryChanged();
}

void TVavavezoForm::SaveAsBtnClick() {
    if (!FDocumentFile.isEmpty()) {
        FPictureSaveDialog->SetFileName(FDocumentFile);
        FPictureSaveDialog->SetInitialDir(FolderOf(FDocumentFile));
    }
    if (FAnimation->Empty()) return;
    if (!FPictureSaveDialog->Execute(this)) return;
    const QString fileName = FPictureSaveDialog->FileName();
    QCoreApplication::processEvents();
    const TScopeExit ready([this] { SetStatus(QString::fromLatin1(SReady)); });
    TWaitCursorScope waitCursor;
    FPictureSaveDialog->SetInitialDir(FolderOf(fileName));
    SaveTo(fileName);
    FHistory->MarkClean();
    FDocumentFile = fileName;
    HistoryChanged();
    UpdateButtons();
}

void TVavavezoForm::SaveTo(const QString& fileName) {
    ++FBusy;
    const TScopeExit idle([this] { --FBusy; });
    // The image is written to a temporary file that replaces the old one
    // only when complete: a failed save leaves the file on disk as it was.
    FAnimation->SaveToFile(LocalPath(fileName));
    RepaintThumbnails(); // frames encoded for the save now show their saved colours
    FillPropertyPages(); // the save fits the screen to the frames: the page shows its size
}

void TVavavezoForm::AddPictureFrame(const TGraphic& picture) {
    // A picture that cannot be added leaves the document as it was: no
    // frame of it stays behind to fail every later paste and save.
    const int selected = FAnimation->FrameIndex();
    int added = -1;
    try {
        RecordStep(mkNone, [&](TEditStep& step) {
            added = FAnimation->AddFrame(&picture);
            AnimationChanged();
            TWaitCursorScope waitCursor;
            ++FBusy;
            const TScopeExit idle([this] { --FBusy; });
            FAnimation->EncodeAll();
            step.FrameInserted(*FAnimation, added);
        });
    } catch (...) {
        if (added >= 0) FAnimation->DeleteFrame(added);
        // The refresh shrinks the scroll bar first, which may select another
        // frame on its way; the selection comes back after it.
        AnimationChanged();
        SelectFrame(selected, true);
        throw;
    }
    RepaintThumbnails(); // the new frame now shows the colours it will be saved with
}

// Files dropped onto the window: a GIF file opens (Ctrl held: it is inserted
// as a frame), every other registered picture is inserted.
void TVavavezoForm::dragEnterEvent(QDragEnterEvent* event) {
    if (FBusy == 0 && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TVavavezoForm::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    DropFiles(files, event->modifiers().testFlag(Qt::ControlModifier));
}

void TVavavezoForm::DropFiles(const QStringList& files, bool insertGif) {
    for (const QString& file : files) {
        if (IsGifFile(file) && !insertGif && files.size() == 1)
            RunCommand(OpenBtn, [this, file] {
                QuerySaveChanges();
                OpenFile(file);
            });
        else
            RunCommand(InsertBtn, [this, file] { InsertFile(file); });
    }
}

void TVavavezoForm::OpenFiles(const QStringList& files) {
    const auto gif = std::find_if(files.begin(), files.end(), IsGifFile);
    if (gif != files.end()) {
        const QString file = *gif;
        RunCommand(OpenBtn, [this, file] { OpenFile(file); });
    }
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it != gif) {
            const QString file = *it;
            RunCommand(InsertBtn, [this, file] { InsertFile(file); });
        }
}

} // namespace vv
