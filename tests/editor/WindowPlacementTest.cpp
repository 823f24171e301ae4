// The main window's place between runs: centred at the first start, of sane
// size on the screen whatever the settings file holds, and neither moved nor
// robbed of the focus by "Main Dialog Window Always On Top".
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"
#include "platform/qt/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace vv {

namespace {

const QString Section = QStringLiteral("TVavavezoForm");

void StoreValue(const QString& ident, const QString& value) {
    TRegistryStore store(EditorStoreName);
    store.WriteString(Section, ident, value);
}

QString StoredValue(const QString& ident) {
    TRegistryStore store(EditorStoreName);
    return store.ReadString(Section, ident, QString());
}

// Counts the native windows made for a widget: a window made anew is placed
// anew by the window manager, a frame's width away from where it was.
class TWindowCreations : public QObject {
public:
    explicit TWindowCreations(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange) ++Count;
        return false;
    }
};

QString NormPosOf(const QRect& r) {
    return QString::asprintf("%d,%d,%d,%d", r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts as a first run and leaves none of its settings behind.
    void init() { ForgetStoredSettings(); }
    void cleanup() { init(); }

    void firstStartIsCentredOnTheScreen() {
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Give or take the frame the window system puts around it.
        const QPoint offCentre = form.geometry().center() - form.screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        QVERIFY(form.close());
    }

    void damagedPlacementGivesASaneWindowTwice_data() {
        QTest::addColumn<QString>("normPos");
        QTest::newRow("huge") << QStringLiteral("20,20,100000,100000");
        QTest::newRow("overflowing") << QStringLiteral("-2147483648,0,2147483647,421");
        QTest::newRow("off-screen") << QStringLiteral("5000,5000,5366,5421");
        QTest::newRow("negative") << QStringLiteral("-3000,-3000,-2634,-2579");
        QTest::newRow("tiny") << QStringLiteral("20,20,30,30");
    }

    void damagedPlacementGivesASaneWindowTwice() {
        QFETCH(QString, normPos);
        StoreValue(QStringLiteral("NormPos"), normPos);
        for (int run = 0; run < 2; ++run) {
            TVavavezoForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.size(), QSize(366, 421));
            QVERIFY(form.screen()->availableGeometry().contains(form.geometry()));
            QVERIFY(form.close());
            QCOMPARE(StoredValue(QStringLiteral("NormPos")), NormPosOf(form.geometry()));
        }
    }

    void alwaysOnTopKeepsPlaceAndFocus() {
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QRect place = form.geometry();
        const TWindowCreations creations(&form);
        form.AlwaysOnTop->setFocus();
        for (const bool onTop : {true, false}) {
            QTest::keyClick(form.AlwaysOnTop, Qt::Key_Space);
            QCOMPARE(form.AlwaysOnTop->isChecked(), onTop);
            QCOMPARE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            QCOMPARE(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            QVERIFY(form.isVisible());
            QCOMPARE(form.geometry(), place);
            QCOMPARE(creations.Count, 0);
            QVERIFY(form.isActiveWindow());
            QCOMPARE(QApplication::focusWidget(), form.AlwaysOnTop);
        }
        QTest::keyClick(form.AlwaysOnTop, Qt::Key_Space);
        QVERIFY(form.close());
        QCOMPARE(StoredValue(QStringLiteral("NormPos")), NormPosOf(place));
    }

    void storedAlwaysOnTopStartsWhereTheWindowWasLeft() {
        StoreValue(QStringLiteral("NormPos"), QStringLiteral("100,80,466,501"));
        StoreValue(QStringLiteral("AlwaysOnTop_Checked"), QStringLiteral("True"));
        for (int run = 0; run < 3; ++run) {
            TVavavezoForm form;
            const TWindowCreations creations(&form);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(creations.Count, 1);
            QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QCOMPARE(form.geometry(), QRect(100, 80, 366, 421));
            QVERIFY(form.close());
        }
        QCOMPARE(StoredValue(QStringLiteral("NormPos")), QStringLiteral("100,80,466,501"));
    }
};

static TRegisterTest<WindowPlacementTest> registration;

} // namespace vv

#include "WindowPlacementTest.moc"
