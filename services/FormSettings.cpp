/*
 * Converts a form's placement to and from key values in a TCustomStore and supplies default names
 * for the registry key, ini file and storage section. WriteFormPlacement records the show command,
 * a flag, the screen's pixels per inch and two position strings, each under a plain key and under
 * a key suffixed with the screen resolution. ReadFormPlacement prefers the suffixed key, applies
 * positions only when the stored pixels per inch match the current screen, and passes them through
 * SanePlacement before setting the geometry. The Store helpers accept a null store and then read
 * the default or write nothing.
 */
#include "FormSettings.h"

#include "PlacementBounds.h"
#include "platform/qt/Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <QtDebug>

#include <cmath>
#include <vector>

namespace vv {

// When set and the application title is not empty, DefaultRegistryKey uses the title instead of
// the program's file name.
bool RegistryKeyFromTitle = false;
QString RegistryCompanyName;

namespace {

// Show commands of a stored placement.
constexpr int swShowNormal = 1;
constexpr int swShowMinimized = 2;
constexpr int swShowMaximized = 3;
// Flag of a minimized window that comes back maximized.
constexpr int wpfRestoreToMaximized = 2;

QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

// Words are runs of characters other than blanks and commas; a missing or
// non-numeric word gives the fallback.
std::vector<int> ParseWords(const QString& text, const std::vector<int>& fallback) {
    static const QRegularExpression separators(QStringLiteral("[ ,]+"));
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    // Starting from the fallback keeps trailing values: "10, 20,abc" with fallback {1,2,3,4} gives
    // {10,20,0,4}, since a present but non-numeric word becomes 0.
    std::vector<int> result = fallback;
    for (std::size_t i = 0; i < result.size() && i < std::size_t(words.size()); ++i) {
        bool ok = false;
        const int value = words[qsizetype(i)].toInt(&ok);
        result[i] = ok ? value : 0;
    }
    return result;
}

// A form the user may not size: fixed by its own design rather than by
// PreventResize.
bool HasFixedBorder(const QWidget* form) {
    // A form fixed by PreventResize is not treated as fixed here, so its stored size is still
    // restored.
    if (form->property(PreventResizeProperty).toBool()) return false;
    return form->minimumSize() == form->maximumSize() || form->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

QString JoinPosition(int a, int b, int c, int d) { return QString::asprintf("%d,%d,%d,%d", a, b, c, d); }

} // namespace

QString ApplicationTitle() {
    if (TApplication* app = TApplication::Instance()) return app->Title();
    return QGuiApplication::applicationDisplayName();
}

QString DefaultRegistryKey() {
    QString key;
    const QString title = ApplicationTitle();
    // With company name Co and program name App this gives "Software\Co\App"; without a company,
    // "Software\App".
    key = (RegistryKeyFromTitle && !title.isEmpty()) ? title : ProgramName();
    if (!RegistryCompanyName.isEmpty()) key = RegistryCompanyName + QLatin1Char('\\') + key;
    return QStringLiteral("Software\\") + key;
}

QString DefaultIniFileName() { return ProgramName() + QStringLiteral(".INI"); }

QString ShortClassName(const QObject* object) {
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    // "vv::TMainForm" becomes "TMainForm".
    return colon >= 0 ? name.mid(colon + 2) : name;
}

QString DefaultStorageSection(const QObject* component) {
    if (!component) return QString();
    // A child widget "Grid" on a TMainForm gives "TMainFormGrid" with no dot, while a non-widget
    // "Timer1" owned by that window gives "TMainForm.Timer1".
    if (const auto* widget = qobject_cast<const QWidget*>(component)) {
        // A widget that is not a window always lies on one: its form.
        if (widget->isWindow()) return ShortClassName(widget);
        return ShortClassName(widget->window()) + widget->objectName();
    }
    if (const auto* owner = qobject_cast<const QWidget*>(component->parent()); owner && owner->isWindow())
        return ShortClassName(owner) + QLatin1Char('.') + component->objectName();
    return component->objectName();
}

QString StoreReadString(TCustomStore* store, const QString& section, const QString& ident,
                        const QString& defaultValue) {
    return store ? store->ReadString(section, ident, defaultValue) : defaultValue;
}

void StoreWriteString(TCustomStore* store, const QString& section, const QString& ident, const QString& value) {
    if (store) store->WriteString(section, ident, value);
}

int StoreReadInteger(TCustomStore* store, const QString& section, const QString& ident, int defaultValue) {
    return store ? store->ReadInteger(section, ident, defaultValue) : defaultValue;
}

void StoreWriteInteger(TCustomStore* store, const QString& section, const QString& ident, int value) {
    if (store) store->WriteInteger(section, ident, value);
}

void StoreEraseSection(TCustomStore* store, const QString& section) {
    if (store) store->EraseSection(section);
}

QScreen* FormScreen(const QWidget* form) {
    QScreen* screen = form ? form->screen() : nullptr;
    // A form without a screen, or no form at all, uses the primary screen.
    return screen ? screen : QGuiApplication::primaryScreen();
}

QString ResolutionSuffix(const QWidget* form) {
    const QScreen* screen = FormScreen(form);
    const qreal ratio = screen->devicePixelRatio();
    const QSize size = screen->geometry().size();
    // Gives physical pixels: a 1920x1080 screen at ratio 1.25 yields "(2400x1350)".
    return QString::asprintf("(%dx%d)", int(std::lround(size.width() * ratio)),
                             int(std::lround(size.height() * ratio)));
}

int ScreenPixelsPerInch(const QWidget* form) { return int(std::lround(FormScreen(form)->logicalDotsPerInch())); }

void WriteFormPlacement(QWidget* form, TCustomStore* store, const QString& section) {
    const Qt::WindowStates state = form->windowState();
    int flags = 0;
    // The restore-to-maximized flag is set only when the state is both minimized and maximized.
    if (state.testFlag(Qt::WindowMinimized) && state.testFlag(Qt::WindowMaximized)) flags |= wpfRestoreToMaximized;
    int showCmd = swShowNormal;
    if (state.testFlag(Qt::WindowMinimized))
        showCmd = swShowMinimized;
    else if (state.testFlag(Qt::WindowMaximized))
        showCmd = swShowMaximized;

    // The maximized window's border lies off-screen: its position is minus
    // the border width. Minimized windows have no position of their own here.
    const int border = form->geometry().x() - form->frameGeometry().x();
    // A frame starting at x 100 with the client at x 108 gives a border of 8 and "-1,-1,-8,-8".
    const QString minMaxPos = JoinPosition(-1, -1, -border, -border);
    QRect normal = form->normalGeometry();
    // normalGeometry is empty for a window never shown in normal state, so the current geometry is
    // used.
    if (normal.isEmpty()) normal = form->geometry();
    const QString normPos =
        JoinPosition(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());

    const QString suffix = ResolutionSuffix(form);
    StoreWriteInteger(store, section, QStringLiteral("Flags"), flags);
    StoreWriteInteger(store, section, QStringLiteral("ShowCmd"), showCmd);
    StoreWriteInteger(store, section, QStringLiteral("PixelsPerInch"), ScreenPixelsPerInch(form));
    // Each position goes both under the resolution's key and the plain key, which serves as the
    // fallback on any other resolution.
    StoreWriteString(store, section, QStringLiteral("MinMaxPos") + suffix, minMaxPos);
    StoreWriteString(store, section, QStringLiteral("MinMaxPos"), minMaxPos);
    StoreWriteString(store, section, QStringLiteral("NormPos") + suffix, normPos);
    StoreWriteString(store, section, QStringLiteral("NormPos"), normPos);
}

void ReadFormPlacement(QWidget* form, TCustomStore* store, const QString& section, bool restoreState,
                       bool restorePosition) {
    if (!restoreState && !restorePosition) return;
    if (restorePosition) {
        // Flags are read for completeness; the window system keeps its own.
        StoreReadInteger(store, section, QStringLiteral("Flags"), 0);
        const QString suffix = ResolutionSuffix(form);
        auto readPosition = [&](const QString& name) {
            QString text = StoreReadString(store, section, name + suffix, QString());
            if (text.isEmpty()) text = StoreReadString(store, section, name, QString());
            return text;
        };
        const QString minMaxText = readPosition(QStringLiteral("MinMaxPos"));
        const QString normText = readPosition(QStringLiteral("NormPos"));
        const QRect current = form->geometry();
        std::vector<int> norm = {current.left(), current.top(), current.left() + current.width(),
                                 current.top() + current.height()};
        // Without stored text the current geometry stands in, so a stored MinMaxPos alone still
        // passes the form's own rectangle through SanePlacement.
        if (!normText.isEmpty()) norm = ParseWords(normText, norm);
        const int ppi = StoreReadInteger(store, section, QStringLiteral("PixelsPerInch"), ScreenPixelsPerInch(form));
        // A missing PixelsPerInch defaults to the current value and so matches; a different one
        // skips the whole position restore.
        if ((!minMaxText.isEmpty() || !normText.isEmpty()) && ppi == ScreenPixelsPerInch(form)) {
            // Wide enough that no sum or difference of stored numbers overflows.
            const qint64 left = norm[0];
            const qint64 top = norm[1];
            qint64 right = norm[2];
            qint64 bottom = norm[3];
            // A form fixed by design keeps its own size and takes only the stored top-left corner.
            if (HasFixedBorder(form)) {
                right = left + form->width();
                bottom = top + form->height();
            }
            // An empty rectangle would leave an invisible window.
            if (right > left && bottom > top) {
                const QRect placement = SanePlacement(form, left, top, right - left, bottom - top);
                const bool fixedByPreventResize = form->property(PreventResizeProperty).toBool();
                if (fixedByPreventResize) {
                    // The fixed size from PreventResize is lifted so setGeometry can change it,
                    // then fixed again at the new size.
                    form->setMinimumSize(0, 0);
                    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                }
                form->setGeometry(placement);
                if (fixedByPreventResize) form->setFixedSize(placement.size());
            }
        }
    }
    if (restoreState) {
        Qt::WindowState state = Qt::WindowNoState;
        // Show commands 1, 5 and 9 restore normal, 2, 6 and 7 minimized, and 3 maximized; any
        // other value, including a missing one read as 0, gives the normal state. The state is
        // applied even when positions were not restored.
        switch (StoreReadInteger(store, section, QStringLiteral("ShowCmd"), 0)) {
        case 1:
        case 5:
        case 9: state = Qt::WindowNoState; break;
        case 2:
        case 6:
        case 7: state = Qt::WindowMinimized; break;
        case 3: state = Qt::WindowMaximized; break;
        default: break;
        }
        form->setWindowState(state);
    }
    form->update();
}

void ReportException(QObject* sender, const std::exception& e) {
    // Without an application instance, the message only goes to the Qt warning output.
    if (TApplication* app = TApplication::Instance())
        app->HandleException(sender, e);
    else
        qWarning("%s", e.what());
}

} // namespace vv
