// Insert: pictures chosen in the open dialog (several at once, in natural
// name order) become frames after the selected one, as one undo step, with
// progress and Esc to cancel; optionally with one palette and one duration
// for all of them.
#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "editor/EditHistory.h"
#include "editor/LocalPath.h"
#include "editor/MainWindow.h"
#include "editor/NaturalOrder.h"
#include "editor/PictureDialog.h"
#include "editor/ScopeGuards.h"
#include "editor/UserTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"
#include "platform/core/WorkerPool.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <algorithm>
#include <optional>
#include <utility>

namespace vv {

namespace {

// Pictures with transparency keep a palette of their own: the shared one
// has no entry set aside for the transparent colour.
const TBitmap* SharablePicture(const TPicture& picture) {
    const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic());
    return bitmap && !bitmap->Empty() && !bitmap->Transparent() ? bitmap : nullptr;
}

} // namespace

void TVavavezoForm::InsertBtnClick() {
    FPictureOpenDialog->SetMultiSelect(true);
    const TScopeExit single([this] { FPictureOpenDialog->SetMultiSelect(false); });
    if (!FPictureOpenDialog->Execute(this)) return;
    QStringList files = FPictureOpenDialog->FileNames();
    SortByFileName(files);
    InsertFiles(files, FAnimation->FrameIndex() + 1, files.size() > 1 && FPictureOpenDialog->OnePalette(),
                FPictureOpenDialog->Duration());
}

void TVavavezoForm::InsertFile(const QString& fileName) { InsertFiles({fileName}, FAnimation->Count(), false); }

void TVavavezoForm::InsertFiles(const QStringList& files, int position, bool onePalette, int duration) {
    if (files.isEmpty()) return;
    ++FBusy;
    FInserting = true;
    const TScopeExit idle([this] {
        --FBusy;
        FInserting = false;
        FCancelPending = false;
    });
    // The area under the closed dialog is painted; an Esc already waiting cancels.
    QCoreApplication::processEvents();
    const TScopeExit ready([this] {
        Progress->setValue(0);
        SetStatus(QString::fromLatin1(SReady));
    });
    TWaitCursorScope waitCursor;
    FPictureOpenDialog->SetInitialDir(QFileInfo(files.constLast()).absolutePath());
    if (files.size() > 1) SetStatus(QString::fromLatin1(SPressEscToCancel));
    FProgressPace.Restart();

    // Pictures go in by batches, each colour-reduced and compressed by the
    // workers at once; a batch holds a few pictures, so that memory does not
    // grow with their number. With one palette every picture is read first,
    // to choose it over all of them.
    TWorkerPool& pool = TWorkerPool::Shared();
    const int batchSize = pool.Workers() > 1 ? int(pool.MostPiecesHeld()) : 1;
    std::vector<TPicture> pictures(std::size_t(onePalette ? int(files.size()) : batchSize));
    const int steps = int(files.size()) * (onePalette ? 2 : 1);
    int done = 0;
    const auto load = [this](TPicture& picture, const QString& fileName) {
        picture.OnProgress = [this](TGraphic&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                                    const std::string& message) { AnimationProgress(stage, percent, message); };
        picture.LoadFromFile(LocalPath(fileName));
    };
    std::optional<TSharedPalette> palette;
    if (onePalette) {
        std::vector<const TBitmap*> bitmaps;
        for (int i = 0; i < files.size(); ++i) {
            load(pictures[std::size_t(i)], files[i]);
            if (const TBitmap* bitmap = SharablePicture(pictures[std::size_t(i)])) bitmaps.push_back(bitmap);
            ReportInsertProgress(++done, steps);
        }
        if (bitmaps.size() > 1) palette = ChooseSharedPalette(bitmaps);
    }

    // A cancel or a failure takes every inserted frame out again and gives
    // the image its properties and its selection back; the properties from
    // a copy of their own, as encoding the first frame of an image without a
    // global table fills that table in place.
    const int selected = FAnimation->FrameIndex();
    TGIFImage before;
    before.AssignProperties(*FAnimation);
    before.SetTrailingComment(before.TrailingComment());
    int inserted = 0;
    const auto add = [&](const TPersistent* graphic, bool sharesPalette) {
        const int added = FAnimation->AddFrame(graphic);
        if (sharesPalette) FAnimation->Frames(added)->ShareGlobalTable();
        if (duration >= 0) FAnimation->Frames(added)->SetDelay(std::uint16_t(duration * 10));
        if (added != position + inserted) FAnimation->MoveFrame(added, position + inserted);
        ++inserted;
    };
    const auto insertBatch = [&](int first, int count) {
        if (palette) {
            // The workers map the pictures to the shared palette.
            std::vector<std::unique_ptr<TBitmap>> mapped(static_cast<std::size_t>(count));
            pool.ForEachInOrder(
                std::size_t(count),
                [&](std::size_t i) {
                    if (const TBitmap* sharable = SharablePicture(pictures[std::size_t(first) + i]))
                        mapped[i] = MapBitmapToPalette(*sharable, *palette, DefaultDithering);
                },
                [&](std::size_t i) {
                    const TPicture& picture = pictures[std::size_t(first) + i];
                    if (mapped[i])
                        add(mapped[i].get(), true);
                    else if (!picture.Empty())
                        add(picture.Graphic(), false);
                    mapped[i].reset();
                });
        } else {
            for (int i = 0; i < count; ++i) {
                TPicture& picture = pictures[std::size_t(onePalette ? first + i : i)];
                if (!onePalette) load(picture, files[first + i]);
                if (!picture.Empty()) add(picture.Graphic(), false);
            }
        }
        FAnimation->EncodeAll();
        for (int i = 0; i < count; ++i) ReportInsertProgress(++done, steps);
    };
    const auto insertAll = [&](TEditStep& step) {
        try {
            for (int first = 0; first < files.size(); first += batchSize)
                insertBatch(first, std::min(batchSize, int(files.size()) - first));
        } catch (...) {
            while (inserted > 0) FAnimation->DeleteFrame(position + --inserted);
            FAnimation->AssignProperties(before);
            FAnimation->SetFrameIndex(selected);
            throw;
        }
        for (int k = 0; k < inserted; ++k) step.FrameInserted(*FAnimation, position + k);
    };
    // One refresh at the end instead of one for every frame.
    auto onChange = std::exchange(FAnimation->OnChange, nullptr);
    try {
        RecordStep(mkNone, insertAll);
    } catch (...) {
        FAnimation->OnChange = onChange;
        AnimationChanged();
        throw;
    }
    FAnimation->OnChange = onChange;
    AnimationChanged();
    RepaintThumbnails(); // the new frames now show the colours they will be saved with
}

void TVavavezoForm::ReportInsertProgress(int done, int steps) {
    Progress->setValue(done * 100 / steps);
    // Esc waits in the queue until here; other input stays held off.
    QCoreApplication::processEvents();
    if (FCancelPending) {
        FCancelPending = false;
        throw EAbort();
    }
}

} // namespace vv
