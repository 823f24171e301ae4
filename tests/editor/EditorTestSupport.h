#pragma once
// Shared helpers of the editor tests: picture and GIF fixtures written into a
// temporary folder, answering modal dialogs, and the test registry.
#include "SharedData.h"
#include "platform/core/Types.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vv {

class TVavavezoForm;

// Every test class registers itself; main runs them in turn.
std::vector<std::function<std::unique_ptr<QObject>()>>& TestClasses();
template <class T> struct TRegisterTest {
    TRegisterTest() {
        TestClasses().push_back([] { return std::unique_ptr<QObject>(new T); });
    }
};

// A BMP file of the given size and depth (8 or 24 bits) filled with a pattern
// that depends on seed; returns its path.
QString WriteBitmapFile(const QTemporaryDir& dir, const QString& name, int width, int height, int bits, int seed);

// Runs action on the next modal widget of type T that opens (from within a
// modal loop started after this call).
void WhenModal(const std::function<void(QWidget*)>& action);
// Answers the next message box with the given standard button; records its
// text; then arms the next answer, if any.
void AnswerMessageBox(int button, QString* text = nullptr, const std::function<void()>& then = {});
// Chooses fileName in the next file dialog; an empty name cancels it.
void ChooseInFileDialog(const QString& fileName);

// A form with n frames of w x h (8 bits) inserted from BMP files in dir.
void InsertFrames(TVavavezoForm& form, const QTemporaryDir& dir, int n, int width = 40, int height = 30);
// A GIF of n such frames, inserted and saved by an editor of its own; returns its path.
QString SavedFramesGif(const QTemporaryDir& dir, const QString& name, int n, int width, int height);

// Keys pressed on the shown window's page control, which keeps none of the
// commands' keys for itself.
void Keys(TVavavezoForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers);

bool ButtonEnabled(const TVavavezoForm& form, const char* name);

// True when a window's client area is centred on a point, give or take
// the window frame's margins.
bool NearlyCentred(const QRect& window, const QPoint& centre);

// The document as Save writes it.
QByteArray SavedBytes(const TVavavezoForm& form);

// Where the editor keeps its options and window placement.
extern const QString EditorStoreName;
// Removes them, so that a window opens as designed.
void ForgetStoredSettings();

// The whole content of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
// Puts data on the clipboard in the "GIF Image" format alone (no bitmap).
void SetClipboardGifImage(const QByteArray& block);
// The path of a file of the shared reproducers (see tests/support/SharedData.h),
// or an empty string when that folder is absent.
QString ReproducerPath(const QString& name);
// The message naming the missing reproducers folder.
QByteArray MissingReproducers();

} // namespace vv

// Declares path as the reproducer name; ends the test when the shared
// reproducers are absent: skipped, or failed where the data are required.
#define VV_NEED_REPRODUCER(path, name)                                                                                 \
    const QString path = ::vv::ReproducerPath(name);                                                                   \
    if (path.isEmpty()) {                                                                                              \
        const QByteArray vvMissing = ::vv::MissingReproducers();                                                       \
        if (::vv::test::SharedDataRequired()) QFAIL(vvMissing.constData());                                            \
        QSKIP(vvMissing.constData());                                                                                  \
    }

namespace vv {} // namespace vv
