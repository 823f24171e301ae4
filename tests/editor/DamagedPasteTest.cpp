// Pasting damaged "GIF Image" data offered without a bitmap: a stream cut
// inside its frame pastes as a damaged frame, a paste that fails adds
// nothing, and after any run of such pastes the document still saves.
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QTest>

namespace vv {

namespace {

// The "GIF Image" block of a frame copied in the editor (a comment, a
// colour table, 180 x 130 pixels of many colours).
QByteArray CopiedGifImage(const QTemporaryDir& dir) {
    TVavavezoForm source;
    source.InsertFile(WriteBitmapFile(dir, QStringLiteral("copied.bmp"), 180, 130, 24, 5));
    source.Animation().Frames(0)->SetFrameComment(TStrings{"copied"});
    source.CopyBtnClick();
    return QApplication::clipboard()->mimeData()->data(QStringLiteral("GIF Image"));
}

void SetByteCount(QByteArray& block) {
    const auto count = static_cast<quint32>(block.size() - 4);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<char>(count >> (8 * i));
}

// The block cut short halfway, inside the frame's pixel data, its byte count
// saying what is left (as another program might offer it).
QByteArray CutShort(QByteArray block) {
    block.truncate(block.size() / 2);
    SetByteCount(block);
    return block;
}

// Removes the colour table a packed field at packedAt announces.
void RemoveColorTable(QByteArray& block, qsizetype packedAt, qsizetype tableAt) {
    const auto packed = static_cast<quint8>(block[packedAt]);
    if (packed & 0x80) {
        block.remove(tableAt, 3 << ((packed & 7) + 1));
        block[packedAt] = static_cast<char>(packed & 0x7F);
    }
}

// The block without its colour tables, global and local: its frame has none.
QByteArray WithoutColorTables(QByteArray block) {
    constexpr qsizetype screenPacked = 4 + 6 + 4; // count, signature, screen size
    RemoveColorTable(block, screenPacked, screenPacked + 3);
    // Past the extensions (introducer, label, sub-blocks) to the image descriptor.
    qsizetype at = screenPacked + 3;
    while (at < block.size() && block[at] == '!') {
        at += 2;
        while (at < block.size() && block[at] != 0) at += 1 + static_cast<quint8>(block[at]);
        ++at;
    }
    if (at + 10 <= block.size() && block[at] == ',') RemoveColorTable(block, at + 9, at + 10);
    SetByteCount(block);
    return block;
}

// The frames of the document, to tell that a failed paste changed none.
QList<const TGIFFrame*> FramesOf(const TVavavezoForm& form) {
    QList<const TGIFFrame*> frames;
    for (int i = 0; i < form.Animation().Count(); ++i) frames << form.Animation().Frames(i);
    return frames;
}

// A form of two frames, shown, so that the thumbnails paint while pasting.
void ShowWithTwoFrames(TVavavezoForm& form, const QTemporaryDir& dir) {
    InsertFrames(form, dir, 2);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

// Saves through Save As under a new name and opens the file again; returns
// the frames read.
int SaveAndReopen(TVavavezoForm& form, const QTemporaryDir& dir) {
    static int saves = 0;
    const QString path = dir.filePath(QStringLiteral("after-paste-%1.gif").arg(++saves));
    ChooseInFileDialog(path);
    form.SaveAsBtnClick();
    TVavavezoForm reopened;
    reopened.OpenFile(path);
    return reopened.Animation().Count();
}

// Pastes what the clipboard holds and checks the outcome: frames put in
// right after the selected one, or a failure that left the document as it
// was. Returns what went wrong, empty when nothing did; added tells how many
// frames came.
QString PasteAllOrNothing(TVavavezoForm& form, int& added) {
    const QList<const TGIFFrame*> before = FramesOf(form);
    const int selected = form.Animation().FrameIndex();
    const bool modified = form.Modified();
    added = 0;
    try {
        form.PasteBtnClick();
    } catch (const std::exception& e) {
        const QString failure = QString::fromLatin1(e.what());
        if (FramesOf(form) != before) return QStringLiteral("the failed paste (%1) changed the frames").arg(failure);
        if (form.Animation().FrameIndex() != selected || form.Modified() != modified)
            return QStringLiteral(
                       "the failed paste (%1) changed the selection (%2 to %3) or the modified state (%4 to %5)")
                .arg(failure)
                .arg(selected)
                .arg(form.Animation().FrameIndex())
                .arg(modified)
                .arg(form.Modified());
        if (form.Status->text() != QStringLiteral("Ready"))
            return QStringLiteral("the failed paste (%1) left the status %2").arg(failure, form.Status->text());
        return {};
    }
    const QList<const TGIFFrame*> after = FramesOf(form);
    added = static_cast<int>(after.size() - before.size());
    const qsizetype at = selected + 1;
    if (added < 1 || after.mid(0, at) != before.mid(0, at) || after.mid(at + added) != before.mid(at))
        return QStringLiteral("the paste did not put frames in after the selected one alone");
    return {};
}

// Pastes and expects the given outcome.
void Paste(TVavavezoForm& form, bool expectAdded, const QString& what) {
    int frames = 0;
    const QString problem = PasteAllOrNothing(form, frames);
    QVERIFY2(problem.isEmpty(), qPrintable(what + QStringLiteral(": ") + problem));
    const bool added = frames > 0;
    QVERIFY2(added == expectAdded,
             qPrintable(what + (added ? QStringLiteral(": added a frame") : QStringLiteral(": added nothing"))));
}

} // namespace

class DamagedPasteTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QApplication::clipboard()->clear(); }

    void cutStreamPastesAsADamagedFrame_data() {
        QTest::addColumn<bool>("shared");
        QTest::newRow("cut here") << false;
        QTest::newRow("shared reproducer") << true;
    }
    void cutStreamPastesAsADamagedFrame() {
        QFETCH(bool, shared);
        QTemporaryDir dir;
        QByteArray block;
        if (shared) {
            VV_NEED_REPRODUCER(path, QStringLiteral("paste-cut-gif-image.bin"));
            block = FileBytes(path);
        } else {
            block = CutShort(CopiedGifImage(dir));
        }
        QVERIFY(block.size() > 4);
        TVavavezoForm form;
        ShowWithTwoFrames(form, dir);
        SetClipboardGifImage(block);
        Paste(form, true, QStringLiteral("cut stream"));
        QVERIFY(form.Animation().Frames(2)->Damaged());
        QCOMPARE(form.Animation().FrameIndex(), 2);
        QVERIFY(form.Modified());
        QCOMPARE(SaveAndReopen(form, dir), 3);
    }

    void failedPasteAddsNothing() {
        QTemporaryDir dir;
        const QByteArray tableless = WithoutColorTables(CopiedGifImage(dir));
        TVavavezoForm form;
        ShowWithTwoFrames(form, dir);
        form.SelectFrame(0, true);
        ChooseInFileDialog(dir.filePath(QStringLiteral("saved.gif")));
        form.SaveAsBtnClick();
        QVERIFY(!form.Modified());
        for (int attempt = 0; attempt < 3; ++attempt) {
            SetClipboardGifImage(tableless);
            Paste(form, false, QStringLiteral("frame without a colour table"));
        }
        QCOMPARE(form.Animation().Count(), 2);
        QCOMPARE(form.ImageCount->text(), QStringLiteral("2"));
        QCOMPARE(form.Animation().ScreenWidth(), 40);
        // A good paste still works, and the document saves.
        form.CopyBtnClick();
        Paste(form, true, QStringLiteral("copied frame"));
        QCOMPARE(SaveAndReopen(form, dir), 3);
    }

    // Malformed clipboard data pasted one after another: each paste adds frames
    // or nothing, and the document saves after every one of them.
    void seriesOfMalformedPastesLeavesADocumentThatSaves() {
        VV_NEED_REPRODUCER(folder, QStringLiteral("paste-series"));
        const QStringList clips = QDir(folder).entryList({QStringLiteral("*.clip")}, QDir::Files, QDir::Name);
        QVERIFY(!clips.isEmpty());
        QTemporaryDir dir;
        TVavavezoForm form;
        ShowWithTwoFrames(form, dir);
        int added = 0;
        for (const QString& clip : clips) {
            SetClipboardGifImage(FileBytes(QDir(folder).filePath(clip)));
            int frames = 0;
            const QString problem = PasteAllOrNothing(form, frames);
            QVERIFY2(problem.isEmpty(), qPrintable(clip + QStringLiteral(": ") + problem));
            added += frames;
            QTest::qWait(1); // let the window paint what the paste left
            QCOMPARE(SaveAndReopen(form, dir), 2 + added);
        }
        form.SelectFrame(0, true);
        form.CopyBtnClick();
        Paste(form, true, QStringLiteral("copied frame"));
    }
};

static TRegisterTest<DamagedPasteTest> registration;

} // namespace vv

#include "DamagedPasteTest.moc"
