/*
 * Helpers shared by the editor test classes. A registry of test factories is walked by main.
 * Fixture writers produce BMP and GIF files in a temporary folder. Timers answer the next modal
 * dialog from inside that dialog's own event loop. WhenModal is the base of the dialog helpers: it
 * must be armed before the call that opens the dialog, because that call blocks until the dialog
 * closes. The remaining helpers read back a document's saved bytes, a file or the clipboard, and
 * locate the shared reproducer files.
 */
#include "EditorTestSupport.h"

#include "SharedData.h"

#include "editor/MainWindow.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Streams.h"
#include "platform/qt/SettingsStore.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace vv {

// A function-local static, so registrations made by static objects in other files find the vector
// already built, whatever order the files are initialised in.
std::vector<std::function<std::unique_ptr<QObject>()>>& TestClasses() {
    static std::vector<std::function<std::unique_ptr<QObject>()>> classes;
    return classes;
}

QString WriteBitmapFile(const QTemporaryDir& dir, const QString& name, int width, int height, int bits, int seed) {
    TBitmap bitmap;
    bitmap.Allocate(width, height, bits);
    // Depths up to 8 get a palette of 1 << bits entries, with byte casts that wrap. Pixels take
    // index (x + y + seed) % 7, so only the first seven entries are ever used. For example, seed 2
    // at (1, 3) gives index 6.
    if (bits <= 8) {
        TPaletteEntries palette;
        for (int i = 0; i < (1 << bits); ++i)
            palette.push_back(TRGBQuad{std::uint8_t(i * 3 + seed), std::uint8_t(255 - i), std::uint8_t(i), 0});
        bitmap.SetPalette(palette);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = std::uint8_t((x + y + seed) % 7);
    } else {
        // Deeper bitmaps store direct colours instead. Large coordinates wrap in the byte casts,
        // so the pattern repeats rather than overflowing.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.SetPixel(x, y, RGB(std::uint8_t(x * 5 + seed), std::uint8_t(y * 7), std::uint8_t((x ^ y) * 3)));
    }
    const QString path = dir.filePath(name);
    bitmap.SaveToFile(path.toStdString());
    return path;
}

void WhenModal(const std::function<void(QWidget*)>& action) {
    // The timer has no parent. It is stopped before the action runs, so the action runs once, and
    // deleteLater removes it afterwards.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // A QTimer keeps firing while a dialog's exec blocks the caller, so this check runs inside
        // the modal's own event loop, polled every 10 ms.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

void AnswerMessageBox(int button, QString* text, const std::function<void()>& then) {
    WhenModal([button, text, then](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Any modal other than a message box is closed, so an unexpected dialog cannot hang the
        // test.
        if (!box) {
            modal->close();
            return;
        }
        if (text) *text = box->text();
        // then runs before the click, so an answer armed there is already polling when this box
        // closes and the next one opens.
        if (then) then();
        // The int is cast back to a standard button, so callers pass QMessageBox::Yes, No and so
        // on.
        box->button(static_cast<QMessageBox::StandardButton>(button))->click();
    });
}

void ChooseInFileDialog(const QString& fileName) {
    WhenModal([fileName](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // An empty name, or a modal that is not a file dialog, is closed, which cancels whatever
        // opened it.
        if (!dialog || fileName.isEmpty()) {
            modal->close();
            return;
        }
        // The dialog leaves its name field alone while the field has the
        // focus, which it gets once the window is active.
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(fileName);
        // accept is invoked through the meta-object system, the same path the dialog's own accept
        // button takes.
        QMetaObject::invokeMethod(dialog, "accept"); // as the dialog's own button does
    });
}

void InsertFrames(TVavavezoForm& form, const QTemporaryDir& dir, int n, int width, int height) {
    // Each frame gets seed i, so neighbouring frames differ in palette and pattern. The files are
    // named frame0.bmp, frame1.bmp and so on, in dir.
    for (int i = 0; i < n; ++i)
        form.InsertFile(WriteBitmapFile(dir, QStringLiteral("frame%1.bmp").arg(i), width, height, 8, i));
}

QString SavedFramesGif(const QTemporaryDir& dir, const QString& name, int n, int width, int height) {
    const QString path = dir.filePath(name);
    // A form of its own, destroyed when the function returns, so the caller's document is left
    // untouched.
    TVavavezoForm source;
    InsertFrames(source, dir, n, width, height);
    // Armed before SaveAsBtnClick, whose blocking file dialog the timer then fills with path.
    ChooseInFileDialog(path);
    source.SaveAsBtnClick();
    return path;
}

void Keys(TVavavezoForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // A dialog that just closed gives the activation back a little later.
    form.activateWindow();
    // QVERIFY returns only from Keys on failure, so the calling test goes on after recording it.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Pages->setFocus();
    QTest::keyClick(form.Pages, key, modifiers);
}

bool ButtonEnabled(const TVavavezoForm& form, const char* name) {
    auto* item = form.findChild<TSpeedItem*>(QString::fromLatin1(name));
    return item && item->Enabled();
}

bool NearlyCentred(const QRect& window, const QPoint& centre) {
    // Up to four pixels either way on each axis. With centre (100, 100), a window centre of (103,
    // 96) passes and (105, 100) fails.
    constexpr int FrameMargin = 4;
    const QPoint offset = window.center() - centre;
    return std::abs(offset.x()) <= FrameMargin && std::abs(offset.y()) <= FrameMargin;
}

QByteArray SavedBytes(const TVavavezoForm& form) {
    TMemoryStream stream;
    form.Animation().SaveToStream(stream);
    // Only DataSize bytes of the stream's memory are copied, which is what the GIF writer
    // produced.
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.DataSize()));
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    // A missing or unreadable file yields an empty array rather than a test failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SetClipboardGifImage(const QByteArray& block) {
    auto* mime = new QMimeData;
    // With this private format alone, pasting has to recognise the GIF data without any image on
    // the clipboard.
    mime->setData(QStringLiteral("GIF Image"), block);
    QApplication::clipboard()->setMimeData(mime);
}

QString ReproducerPath(const QString& name) {
    // Whenever MissingSharedData reports anything, the path is empty, which VV_NEED_REPRODUCER
    // turns into a skip or a failure.
    if (!test::MissingSharedData("reproducers").empty()) return {};
    return QString::fromStdString((test::SharedDataPath("reproducers") / name.toStdString()).string());
}

QByteArray MissingReproducers() { return QByteArray::fromStdString(test::MissingSharedData("reproducers")); }

const QString EditorStoreName = QStringLiteral("Software\\ZD\\ZD Gif Vavavezo");

// Deletes the file that TRegistryStore maps the editor's store name to.
void ForgetStoredSettings() { QFile::remove(TRegistryStore::FileNameForStore(EditorStoreName)); }

} // namespace vv
