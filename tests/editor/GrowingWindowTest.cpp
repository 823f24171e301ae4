// A window made larger than designed: more thumbnails of the same size, the
// pages take the rest; back at the designed size, the designed layout.
#include "CaptionCheck.h"
#include "EditorTestSupport.h"

#include "editor/MainWindow.h"
#include "editor/ThumbnailBox.h"
#include "editor/ThumbnailLayout.h"
#include "platform/qt/SettingsStore.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace vv {

namespace {

constexpr QSize DesignedSize(366, 421);

// Every widget of the window with its place, with each page shown in turn
// (a hidden widget counts as hidden, wherever it was left).
QMap<QString, QRect> LayoutOf(TVavavezoForm& form) {
    QMap<QString, QRect> layout;
    QWidget* const shownPage = form.Pages->currentWidget();
    for (QWidget* page : {form.OptionsTab, form.AnimationTab, form.ImageTab}) {
        form.Pages->setCurrentWidget(page);
        for (const QWidget* widget : form.findChildren<QWidget*>())
            if (!widget->objectName().isEmpty())
                layout.insert(page->objectName() + QLatin1Char('/') + widget->objectName(),
                              widget->isVisibleTo(&form) ? widget->geometry() : QRect());
    }
    form.Pages->setCurrentWidget(shownPage);
    return layout;
}

// The widgets of the earlier layout that stand elsewhere now (slots made
// later, hidden again, do not count).
QStringList MovedSince(const QMap<QString, QRect>& earlier, TVavavezoForm& form) {
    const auto now = LayoutOf(form);
    QStringList moved;
    for (auto it = earlier.begin(); it != earlier.end(); ++it)
        if (now.value(it.key()) != it.value()) moved << it.key();
    return moved;
}

QStringList ShownFrameNumbers(const TVavavezoForm& form) {
    QStringList numbers;
    for (const QLabel* number : form.NumberLabels)
        if (number->isVisibleTo(&form)) numbers << number->text();
    return numbers;
}

// True when no two shown thumbnail boxes overlap and each lies inside the strip's bevel.
bool BoxesInsideTheStrip(const TVavavezoForm& form) {
    QList<QRect> shown;
    for (const QFrame* panel : form.FramePanels)
        if (panel->isVisibleTo(&form)) shown << panel->geometry();
    for (int i = 0; i < shown.size(); ++i) {
        if (!form.Bevel->geometry().contains(shown[i])) return false;
        if (shown[i].intersects(form.ImageScroll->geometry())) return false;
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i].intersects(shown[j])) return false;
    }
    return true;
}

} // namespace

class GrowingWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ForgetStoredSettings(); }
    void cleanup() { init(); }

    void gridGrowsByWholePitches_data() {
        QTest::addColumn<int>("extraWidth");
        QTest::addColumn<int>("extraHeight");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("designed") << 0 << 0 << 1 << 4;
        QTest::newRow("a pixel short of a column") << ThumbnailColumnPitch - 1 << ThumbnailRowPitch - 1 << 1 << 4;
        QTest::newRow("one more of each") << ThumbnailColumnPitch << ThumbnailRowPitch << 2 << 5;
        QTest::newRow("wide only") << 3 * ThumbnailColumnPitch + 5 << 0 << 4 << 4;
        QTest::newRow("tall only") << 0 << 2 * ThumbnailRowPitch << 1 << 6;
        QTest::newRow("smaller than designed") << -50 << -50 << 1 << 4;
    }
    void gridGrowsByWholePitches() {
        QFETCH(int, extraWidth);
        QFETCH(int, extraHeight);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const TStripGrid grid = StripGridFor(extraWidth, extraHeight);
        QCOMPARE(grid.Columns, columns);
        QCOMPARE(grid.Rows, rows);
    }

    void slotsKeepTheDesignedColumnAndContinueItsPitch() {
        // The designed column, row by row; further rows and columns at their pitch.
        const int designedTops[] = {48, 135, 222, 309};
        const int designedCaptionTops[] = {119, 206, 292, 379};
        for (int row = 0; row < 4; ++row) {
            const TSlotPlace place = ThumbnailSlotPlace(row, 1);
            QCOMPARE(place.Left, 12);
            QCOMPARE(place.Top, designedTops[row]);
            QCOMPARE(place.CaptionTop, designedCaptionTops[row]);
        }
        const TSlotPlace fifthRowThirdColumn = ThumbnailSlotPlace(4 * 3 + 2, 3);
        QCOMPARE(fifthRowThirdColumn.Left, 12 + 2 * ThumbnailColumnPitch);
        QCOMPARE(fifthRowThirdColumn.Top, 309 + ThumbnailRowPitch);
        QCOMPARE(fifthRowThirdColumn.CaptionTop, 379 + ThumbnailRowPitch);
    }

    void growingShowsMoreThumbnailsAndShrinkingGivesTheDesignBack() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        InsertFrames(form, dir, 20);
        form.SelectFrame(0, true);
        QCOMPARE(form.size(), DesignedSize);
        const auto designed = LayoutOf(form);
        QCOMPARE(form.VisibleThumbs(), 4);
        QCOMPARE(ShownFrameNumbers(form), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(form.Pages->geometry(), QRect(168, 40, 191, 357));

        // Two more columns and one more row, with a few pixels to spare.
        const QSize larger = DesignedSize + QSize(2 * ThumbnailColumnPitch + 30, ThumbnailRowPitch + 10);
        form.resize(larger);
        QTRY_COMPARE(form.size(), larger);
        QCOMPARE(form.VisibleThumbs(), 15);
        QCOMPARE(ShownFrameNumbers(form).size(), 15);
        QCOMPARE(ShownFrameNumbers(form).constFirst(), QStringLiteral("1"));
        QCOMPARE(ShownFrameNumbers(form).constLast(), QStringLiteral("15"));
        QVERIFY(BoxesInsideTheStrip(form));
        for (const TThumbnailBox* box : form.PaintBoxes) QCOMPARE(box->size(), QSize(119, 67));
        // The pages take what the strip leaves, up to the designed margin, and their comment fields grow with them.
        QCOMPARE(form.Pages->geometry().right(), larger.width() - 8);
        QCOMPARE(form.Pages->geometry().bottom(), larger.height() - 25);
        QCOMPARE(form.Pages->x(), form.Bevel->geometry().right() + 8);
        QCOMPARE(form.FrameComment->size(), QSize(180 + 30, 71 + ThumbnailRowPitch + 10));
        QCOMPARE(form.Progress->geometry().right(), form.Pages->geometry().right() - 1);
        QCOMPARE(form.Status->y(), larger.height() - 18);
        QCOMPARE(form.ImageScroll->pageStep(), 15);
        // Every caption whole on every page, the new thumbnails' included.
        QWidget* const shownPage = form.Pages->currentWidget();
        for (QWidget* page : {form.OptionsTab, form.AnimationTab, form.ImageTab}) {
            form.Pages->setCurrentWidget(page);
            const QStringList cut = CutCaptions(&form);
            QVERIFY2(cut.isEmpty(), qPrintable(page->objectName() + QLatin1Char('\n') + cut.join(QLatin1Char('\n'))));
        }
        form.Pages->setCurrentWidget(shownPage);

        // The current frame stays in view as the strip shrinks and grows.
        form.SelectFrame(19, true);
        QCOMPARE(ShownFrameNumbers(form).constLast(), QStringLiteral("20"));
        form.resize(DesignedSize);
        QTRY_COMPARE(form.size(), DesignedSize);
        QCOMPARE(ShownFrameNumbers(form), QStringList({"17", "18", "19", "20"}));
        form.SelectFrame(0, true);
        QCOMPARE(MovedSince(designed, form), QStringList());
        QCOMPARE(form.VisibleThumbs(), 4);
    }

    void neverSmallerThanDesigned() {
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto designed = LayoutOf(form);
        form.resize(200, 150);
        QCOMPARE(form.size(), DesignedSize);
        QCOMPARE(MovedSince(designed, form), QStringList());
    }

    void storedPlacementKeepsTheSize() {
        const QSize larger = DesignedSize + QSize(300, 200);
        QPoint place;
        {
            TVavavezoForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.resize(larger);
            QTRY_COMPARE(form.size(), larger);
            place = form.pos();
            QVERIFY(form.close());
        }
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), larger);
        QCOMPARE(form.pos(), place);
        QCOMPARE(form.VisibleThumbs(), StripGridFor(300, 200).Count());
    }
};

static TRegisterTest<GrowingWindowTest> registration;

} // namespace vv

#include "GrowingWindowTest.moc"
