// Paints that come while the document decodes or encodes a frame (the
// progress lets pending messages run) draw what is there and start no decode
// of their own, on every way a frame gets decoded: open, insert, drop, paste.
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"
#include "editor/ThumbnailBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace vv {
using TDocumentAction = std::function<void(TVavavezoForm&, const QTemporaryDir&)>;
} // namespace vv
Q_DECLARE_METATYPE(vv::TDocumentAction)

namespace vv {

namespace {

// Watches the codec's runs on the document (each frame's decoding or
// encoding, from its start to its end): at every start and end all four
// thumbnails are painted at once, as the window system may ask at any time,
// and the probe records how deep runs nest and how many paints came inside one.
class TReentryProbe : public QObject {
public:
    explicit TReentryProbe(TVavavezoForm& form) : FForm(form), FOriginal(form.Animation().OnProgress) {
        for (TThumbnailBox* box : form.PaintBoxes) box->installEventFilter(this);
        form.Animation().OnProgress = [this](TGraphic& sender, TProgressStage stage, std::uint8_t percent, bool redraw,
                                             const TRect& rect, const std::string& message) {
            if (stage == TProgressStage::psStarting) Deepest = std::max(Deepest, ++FDepth);
            if (stage != TProgressStage::psRunning)
                for (TThumbnailBox* box : FForm.PaintBoxes) box->repaint();
            if (stage == TProgressStage::psEnding) --FDepth;
            FOriginal(sender, stage, percent, redraw, rect, message);
        };
    }
    ~TReentryProbe() override { FForm.Animation().OnProgress = FOriginal; }

    int Deepest = 0;
    int PaintsInsideRuns = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && FDepth > 0) ++PaintsInsideRuns;
        return false;
    }

private:
    TVavavezoForm& FForm;
    TProgressEvent FOriginal;
    int FDepth = 0;
};

// A GIF of three 64 x 48 frames written by the editor.
QString SavedGif(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("three.gif"));
    return QFile::exists(path) ? path : SavedFramesGif(dir, QStringLiteral("three.gif"), 3, 64, 48);
}

QString TrueColourBitmap(const QTemporaryDir& dir) {
    return WriteBitmapFile(dir, QStringLiteral("photo.bmp"), 60, 40, 24, 3);
}

} // namespace

class DecodeReentryTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QApplication::clipboard()->clear(); }

    void paintsDuringADecodeStartNoDecode_data() {
        QTest::addColumn<TDocumentAction>("action");
        QTest::newRow("open") << TDocumentAction(
            [](TVavavezoForm& form, const QTemporaryDir& dir) { form.OpenFile(SavedGif(dir)); });
        QTest::newRow("insert") << TDocumentAction(
            [](TVavavezoForm& form, const QTemporaryDir& dir) { form.InsertFile(TrueColourBitmap(dir)); });
        QTest::newRow("drop a GIF") << TDocumentAction([](TVavavezoForm& form, const QTemporaryDir& dir) {
            AnswerMessageBox(QMessageBox::No); // to the question whether to save the frames there
            form.DropFiles({SavedGif(dir)}, false);
        });
        QTest::newRow("drop a picture") << TDocumentAction(
            [](TVavavezoForm& form, const QTemporaryDir& dir) { form.DropFiles({TrueColourBitmap(dir)}, false); });
        QTest::newRow("paste") << TDocumentAction([](TVavavezoForm& form, const QTemporaryDir&) {
            // A copied frame offered without a bitmap is decoded when it is added.
            form.SelectFrame(1, true);
            form.CopyBtnClick();
            const QByteArray block = QApplication::clipboard()->mimeData()->data(QStringLiteral("GIF Image"));
            SetClipboardGifImage(block);
            form.PasteBtnClick();
        });
    }
    void paintsDuringADecodeStartNoDecode() {
        QFETCH(TDocumentAction, action);
        QTemporaryDir dir;
        SavedGif(dir);
        TVavavezoForm form;
        InsertFrames(form, dir, 2);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        {
            TReentryProbe probe(form);
            action(form, dir);
            QVERIFY2(probe.PaintsInsideRuns > 0, "no paint came inside a codec run");
            QCOMPARE(probe.Deepest, 1);
        }
        // Each way ends with three frames (two and one added, or three opened), every one shown.
        QCOMPARE(form.Animation().Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const TBitmap* picture = form.Animation().Frames(i)->DecodedObject();
            QVERIFY(picture && !picture->Empty());
        }
    }

    // A key pressed while a pasted frame decodes reaches the window through
    // the messages the progress lets run; its command must not run inside
    // the paste (here Delete, which would take the frame being added away).
    void commandsWaitUntilTheOperationEnds() {
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, 2);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.ImageScroll->setFocus();
        form.CopyBtnClick();
        SetClipboardGifImage(QApplication::clipboard()->mimeData()->data(QStringLiteral("GIF Image")));
        const TProgressEvent progress = form.Animation().OnProgress;
        bool pressed = false;
        form.Animation().OnProgress = [&](TGraphic& sender, TProgressStage stage, std::uint8_t percent, bool redraw,
                                          const TRect& rect, const std::string& message) {
            if (stage == TProgressStage::psStarting && !pressed) {
                pressed = true;
                QCoreApplication::postEvent(form.ImageScroll,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
            }
            progress(sender, stage, percent, redraw, rect, message);
        };
        form.PasteBtnClick();
        form.Animation().OnProgress = progress;
        QVERIFY(pressed);
        QCOMPARE(form.Animation().Count(), 3);
        QCOMPARE(form.Animation().FrameIndex(), 2);
    }
};

static TRegisterTest<DecodeReentryTest> registration;

} // namespace vv

#include "DecodeReentryTest.moc"
