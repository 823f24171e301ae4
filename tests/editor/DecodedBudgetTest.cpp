// The editor's budget for decoded frames: kept with the options, applied to
// the document, and frames past it shown and saved as they are when the
// thumbnails scroll over them.
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"
#include "editor/ThumbnailBox.h"
#include "platform/core/Streams.h"
#include "platform/qt/SettingsStore.h"

#include <QFile>
#include <QTest>

namespace vv {

namespace {

const QString StoreName = QStringLiteral("Software\\ZD\\ZD Gif Vavavezo");
const QString Section = QStringLiteral("TVavavezoForm");
const QString BudgetIdent = QStringLiteral("VavavezoForm_DecodedBudgetMiB");

QString StoredValue(const QString& ident) {
    TRegistryStore store(StoreName);
    return store.ReadString(Section, ident, QString());
}

std::vector<std::uint8_t> Pixels(const TBitmap& bitmap) {
    return {bitmap.Bits(), bitmap.Bits() + std::size_t(bitmap.Stride()) * std::size_t(bitmap.Height())};
}

} // namespace

class DecodedBudgetTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QFile::remove(TRegistryStore::FileNameForStore(StoreName)); }
    void cleanup() { init(); }

    void theBudgetIsKeptWithTheOptions() {
        {
            TVavavezoForm form;
            QCOMPARE(form.DecodedBudgetMiB(), 512);
            QCOMPARE(form.Animation().DecodedBudget(), std::int64_t(512) << 20);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.SetDecodedBudgetMiB(96);
            QVERIFY(form.close());
        }
        QCOMPARE(StoredValue(BudgetIdent), QStringLiteral("96"));
        TVavavezoForm again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.DecodedBudgetMiB(), 96);
        QCOMPARE(again.Animation().DecodedBudget(), std::int64_t(96) << 20);
    }

    // Twelve frames of 640 x 480 (300 KB each) under a budget of 2 MiB (six
    // of them, the four thumbnails shown among them): the thumbnails scroll
    // over every frame, each drawn from the same pixels as without a budget,
    // and the save writes the same file.
    void framesPastTheBudgetShowAndSaveAsTheyAre() {
        QTemporaryDir dir;
        const QString path = SavedFramesGif(dir, QStringLiteral("twelve.gif"), 12, 640, 480);
        TGIFImage whole;
        whole.LoadFromFile(QFile::encodeName(path).toStdString());
        whole.DecodeAll();

        TVavavezoForm form;
        form.SetDecodedBudgetMiB(2);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.OpenFile(path);
        TGIFImage& document = form.Animation();
        QCOMPARE(document.Count(), 12);
        QVERIFY(document.DecodedBytes() <= document.DecodedBudget());
        QVERIFY(document.Frames(11)->DecodedObject() == nullptr);
        for (int i = 0; i < document.Count(); ++i) {
            form.SelectFrame(i, true);
            for (TThumbnailBox* box : form.PaintBoxes) box->repaint();
            const TBitmap* shown = document.Frames(i)->DecodedObject();
            QVERIFY2(shown && !shown->Empty(), qPrintable(QString::number(i)));
            QVERIFY(Pixels(*shown) == Pixels(whole.Frames(i)->DecodedBitmap()));
            QVERIFY(document.DecodedBytes() <=
                    std::max<std::int64_t>(document.DecodedBudget(), 640 * 480 * TDecodedFrameCache::AlwaysKept));
        }
        const QString copy = dir.filePath(QStringLiteral("copy.gif"));
        ChooseInFileDialog(copy);
        form.SaveAsBtnClick();
        QCOMPARE(FileBytes(copy), FileBytes(path));
    }
};

static TRegisterTest<DecodedBudgetTest> registration;

} // namespace vv

#include "DecodedBudgetTest.moc"
