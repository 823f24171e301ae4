// The speed bar: grid and snapping, offsets, sections, hints, orientation,
// the stored layout and its load rules, and customisation by dragging
// buttons from the list onto the bar and off it.
#include "services/SpeedBar.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "services/FormPlacement.h"
#include "services/FormSettings.h"
#include "services/SpeedBarSetup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vv;

namespace {

// Store name shared by the form storage, WriteLayout and Stored. TRegistryStore::FileNameForStore
// turns it into a file path.
const QString StoreName = QStringLiteral("Software\\ZD\\SpeedBar Test");
const QString LayoutSection = QStringLiteral("TBarFormSpeedBar");

// Sends one mouse event synchronously, with local and global positions. Moves carry NoButton as
// the acting button and presses and releases carry LeftButton, while buttons gives the held state.
void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& globalPos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, widget->mapFromGlobal(QPointF(globalPos)), QPointF(globalPos), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press at a point of a widget, move to a screen point and release there.
void Drag(QWidget* widget, const QPoint& localPress, const QPoint& globalRelease) {
    SendMouse(widget, QEvent::MouseButtonPress, widget->mapToGlobal(localPress), Qt::LeftButton);
    // Two moves, the first 5 pixels short of the target, so the widget sees motion toward the drop
    // point before the release arrives there.
    SendMouse(widget, QEvent::MouseMove, globalRelease - QPoint(5, 5), Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, globalRelease, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, globalRelease, Qt::NoButton);
}

// Writes an INI-style file holding the layout section header followed by values, replacing any
// earlier content.
void WriteLayout(const QByteArray& values) {
    const QString fileName = TRegistryStore::FileNameForStore(StoreName);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // On failure QVERIFY returns from this helper and marks the calling test as failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[" + LayoutSection.toLatin1() + "]\n" + values);
    file.flush();
    // Each call sets a modification time one second later than the previous call's, so successive
    // writes never share a timestamp, even within one second.
    static int generation = 0;
    file.setFileTime(QDateTime::currentDateTime().addSecs(++generation), QFileDevice::FileModificationTime);
}

// Reads one stored layout value, giving "<missing>" when the key is absent.
QString Stored(const QString& ident) {
    TRegistryStore store(StoreName);
    return store.ReadString(LayoutSection, ident, QStringLiteral("<missing>"));
}

// An opaque solid image. The default 16×15 is the glyph size used by the form's items.
QImage SolidImage(QRgb color, int w = 16, int h = 15) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

// A form with a bar configured like the editor's main toolbar.
class TBarForm : public QWidget {
    Q_OBJECT
public:
    // A 366×200 form whose bar has no bevel, flat and greyed buttons, 3-pixel offsets and two
    // sections. Four items are visible and GrayscaleBtn is hidden; SaveBtn, PreviewBtn and
    // GrayscaleBtn are disabled.
    TBarForm() {
        setObjectName(QStringLiteral("BarForm"));
        setGeometry(0, 0, 366, 200);
        Storage = new TFormStorage(this);
        Storage->SetUseRegistry(true);
        Storage->SetIniFileName(StoreName);
        Storage->SetOptions(0); // the window itself stays where the test puts it
        Bar = new TSpeedBar(this);
        Bar->setObjectName(QStringLiteral("SpeedBar"));
        Bar->SetBevelOuter(TPanelBevel::bvNone);
        Bar->SetOptions(sbFlatBtns | sbGrayedBtns);
        Bar->SetBtnOffsetHorz(3);
        Bar->SetBtnOffsetVert(3);
        Bar->resize(366, 31);
        Bar->SetBoundLines(blBottom);
        // The bar keeps its layout in Storage. In these tests showing the form loads a stored
        // layout and closing it writes one.
        Bar->SetIniStorage(Storage);
        auto* file = Bar->AppendSection(QStringLiteral("File"));
        auto* image = Bar->AppendSection(QStringLiteral("Image"));
        // The left positions 11, 35, 59, 299 and 323 lie on the 3 + 8n grid of the 24-wide
        // buttons.
        NewBtn = AddItem(file, "NewBtn", "New", 11, true, true);
        OpenBtn = AddItem(file, "OpenBtn", "Open", 35, true, true);
        SaveBtn = AddItem(file, "SaveBtn", "Save", 59, false, true);
        PreviewBtn = AddItem(image, "PreviewBtn", "Preview", 299, false, true);
        GrayscaleBtn = AddItem(image, "GrayscaleBtn", "Grayscale", 323, false, false);
    }
    TFormStorage* Storage;
    TSpeedBar* Bar;
    TSpeedItem* NewBtn;
    TSpeedItem* OpenBtn;
    TSpeedItem* SaveBtn;
    TSpeedItem* PreviewBtn;
    TSpeedItem* GrayscaleBtn;

private:
    TSpeedItem* AddItem(TSpeedbarSection* section, const char* name, const char* caption, int left, bool enabled,
                        bool visible) {
        auto* item = new TSpeedItem(this);
        item->setObjectName(QString::fromLatin1(name));
        item->SetCaption(QString::fromLatin1(caption));
        // A trailing '|' gives a hint whose short part is the caption.
        item->SetHint(QString::fromLatin1(caption) + QLatin1Char('|'));
        item->SetGlyph(SolidImage(qRgb(200, 30, 30)));
        item->SetLeft(left);
        item->SetTop(3);
        item->SetEnabled(enabled);
        Bar->AddItem(section, item);
        item->SetVisible(visible);
        return item;
    }
};

class SpeedBarTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and removes the store file, so no test sees a layout stored
    // by another.
    void init() { QFile::remove(TRegistryStore::FileNameForStore(StoreName)); }

    // Along the bar the step divides the button length: 24 gives 8, 9 gives 3, 16 gives 8 rather
    // than 5, and the prime 23 gives 1. Across the bar the step is the whole button.
    void gridSteps_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("stepX");
        QTest::addColumn<int>("stepY");
        QTest::newRow("24x23 horizontal") << 24 << 23 << false << 8 << 23;
        QTest::newRow("16 wide: 5 grows to 8") << 16 << 20 << false << 8 << 20;
        QTest::newRow("23 high vertical: prime falls to 1") << 24 << 23 << true << 24 << 1;
        QTest::newRow("9 wide") << 9 << 9 << false << 3 << 9;
        QTest::newRow("2 wide") << 2 << 9 << false << 1 << 9;
        QTest::newRow("1 wide") << 1 << 9 << false << 1 << 9;
    }

    void gridSteps() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, vertical);
        QFETCH(int, stepX);
        QFETCH(int, stepY);
        QWidget parent;
        TSpeedBar bar(&parent);
        // Left alignment makes the bar vertical, so the grid runs along y and the across step
        // comes from the width.
        if (vertical) bar.SetAlign(TAlign::alLeft);
        bar.SetBtnWidth(width);
        bar.SetBtnHeight(height);
        QCOMPARE(bar.GridStepX(), stepX);
        QCOMPARE(bar.GridStepY(), stepY);
    }

    void droppingSnapsToTheGrid_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("placed");
        QTest::addColumn<bool>("onBar");
        // x rounds (350 − 3) / 8 = 43.4 to 43, giving 3 + 344 = 347. y truncates (5 − 3) / 23 to
        // row 0, giving 3.
        QTest::newRow("350,5") << QPoint(350, 5) << QPoint(347, 3) << true;
        // (7 − 3) / 8 = 0.5 rounds to the even 0, giving 3; in the next row 1.5 rounds to 2,
        // giving 3 + 16 = 19.
        QTest::newRow("half a step rounds to even 0") << QPoint(7, 3) << QPoint(3, 3) << true;
        QTest::newRow("one and a half rounds to even 2") << QPoint(15, 3) << QPoint(19, 3) << true;
        QTest::newRow("above the offset truncates to row 0") << QPoint(0, 0) << QPoint(3, 3) << true;
        // x: (10 − 3) / 8 = 0.875 rounds to 1, giving 11. y: (27 − 3) / 23 truncates to 1, giving
        // 3 + 23 = 26.
        QTest::newRow("second row") << QPoint(10, 27) << QPoint(11, 26) << true;
        // x: (400 − 3) / 8 = 49.6 rounds to 50, giving 403, past the 366-wide bar. DropItemAt
        // returns false and hides the item, yet still records the snapped position.
        QTest::newRow("past the right end") << QPoint(400, 5) << QPoint(403, 3) << false;
        // (60 − 3) / 23 truncates to row 2, giving 49, which lies below the 31-high bar.
        QTest::newRow("below the client area") << QPoint(10, 60) << QPoint(11, 49) << false;
    }

    void droppingSnapsToTheGrid() {
        QFETCH(QPoint, point);
        QFETCH(QPoint, placed);
        QFETCH(bool, onBar);
        TBarForm form;
        QCOMPARE(form.Bar->DropItemAt(form.GrayscaleBtn, point.x(), point.y()), onBar);
        QCOMPARE(QPoint(form.GrayscaleBtn->Left(), form.GrayscaleBtn->Top()), placed);
        QCOMPARE(form.GrayscaleBtn->Visible(), onBar);
        QCOMPARE(form.GrayscaleBtn->Button()->isVisibleTo(form.Bar), onBar);
        // The item's button takes the snapped position at the 24×23 button size.
        if (onBar) QCOMPARE(form.GrayscaleBtn->Button()->geometry(), QRect(placed, QSize(24, 23)));
    }

    void verticalBarSnapsAcross() {
        TBarForm form;
        form.Bar->SetAlign(TAlign::alLeft);
        // The 24x23 buttons became 23x24: along the bar (y) the grid is 8 and
        // rounds, across it (x) one button and truncates.
        QCOMPARE(form.Bar->GridStepY(), 8);
        // x truncates (20 − 3) / 23 to 0, giving 3; y rounds (15 − 3) / 8 = 1.5 to 2, giving 19.
        QCOMPARE(form.Bar->SnapPoint(20, 15), QPoint(3, 19));
        // x: 27 / 23 truncates to 1, giving 26. y: 4 / 8 = 0.5 rounds to the even 0, giving 3.
        QCOMPARE(form.Bar->SnapPoint(30, 7), QPoint(26, 3));
    }

    void offsetsFollowFlatnessAndBevels() {
        QWidget parent;
        TSpeedBar plain(&parent);
        QCOMPARE(plain.MinButtonsOffset(), 3);
        QCOMPARE(plain.BtnOffsetHorz(), 3);
        // A default bar is two offsets plus one 23-high button tall.
        QCOMPARE(plain.height(), 2 * 3 + 23);
        QCOMPARE(plain.Options(), sbAllowDrag | sbGrayedBtns);

        TBarForm form;
        // Flat buttons on a bar without a bevel need no minimum offset.
        QCOMPARE(form.Bar->MinButtonsOffset(), 0);
        form.Bar->SetOptions(sbGrayedBtns); // flat buttons off
        // Without flat buttons the minimum becomes 2. The offset of 3 already meets it, so items
        // stay put.
        QCOMPARE(form.Bar->MinButtonsOffset(), 2);
        QCOMPARE(form.Bar->BtnOffsetHorz(), 3);
        QCOMPARE(form.NewBtn->Left(), 11);
        QVERIFY(!form.NewBtn->Button()->Flat());

        form.Bar->SetOptions(sbFlatBtns);
        form.Bar->SetBtnOffsetHorz(0);
        form.Bar->SetBtnOffsetVert(0);
        // Lowering the offsets from 3 to 0 shifts the items by the same amount: NewBtn goes from
        // 11,3 to 8,0.
        QCOMPARE(form.NewBtn->Left(), 8);
        QCOMPARE(form.NewBtn->Top(), 0);
        // With no options the minimum of 2 raises both offsets, and the items follow, from 8,0 to
        // 10,2.
        form.Bar->SetOptions(0);
        QCOMPARE(form.Bar->BtnOffsetHorz(), 2);
        QCOMPARE(form.NewBtn->Left(), 10);
        QCOMPARE(form.NewBtn->Top(), 2);
    }

    void sectionCaptionsStayUnique() {
        QWidget parent;
        TSpeedBar bar(&parent);
        auto* first = bar.AppendSection(QStringLiteral("File"));
        auto* second = bar.AppendSection(QStringLiteral("File"));
        auto* third = bar.AppendSection(QStringLiteral("file"));
        // Section captions are compared without regard to case, so "file" also collides with
        // "File" and gets a numbered suffix.
        QCOMPARE(second->Caption(), QStringLiteral("File (1)"));
        QCOMPARE(third->Caption(), QStringLiteral("file (2)"));
        try {
            // Renaming onto an existing caption throws and leaves the old caption in place.
            third->SetCaption(QStringLiteral("File"));
            QFAIL("a duplicate caption was accepted");
        } catch (const Exception& e) {
            QCOMPARE(QString::fromStdString(e.Message()), QStringLiteral("String list does not allow duplicates"));
        }
        QCOMPARE(third->Caption(), QStringLiteral("file (2)"));
        // Out-of-range indexes are clamped: −5 moves the section to the front, and 99 moves it to
        // the end.
        third->SetIndex(-5);
        QCOMPARE(bar.Sections(0), third);
        first->SetIndex(99);
        QCOMPARE(bar.Sections(2), first);
    }

    void itemsFindAndDieWithTheirSection() {
        TBarForm form;
        // Item lookup by name ignores case, and an unknown name gives nullptr.
        QCOMPARE(form.Bar->FindItemByName(QStringLiteral("grayscalebtn")), form.GrayscaleBtn);
        QCOMPARE(form.Bar->FindItemByName(QStringLiteral("Nothing")), nullptr);
        QPointer<TSpeedItem> preview = form.PreviewBtn;
        QPointer<TSpeedbarButton> button = form.PreviewBtn->Button();
        // Deleting a section deletes its items and their buttons, as the guarded pointers going
        // null show.
        delete form.Bar->Sections(1);
        QVERIFY(preview.isNull());
        QVERIFY(button.isNull());
        QCOMPARE(form.Bar->SectionCount(), 1);
    }

    void hintsFollowCaptionsAndNames() {
        QCOMPARE(GetShortHint(QStringLiteral("Open|Opens a file")), QStringLiteral("Open"));
        QCOMPARE(GetLongHint(QStringLiteral("Open|Opens a file")), QStringLiteral("Opens a file"));
        QCOMPARE(GetLongHint(QStringLiteral("Open")), QStringLiteral("Open"));

        TBarForm form;
        TSpeedItem* item = form.OpenBtn;
        QCOMPARE(item->Button()->toolTip(), QStringLiteral("Open"));
        item->SetHint(QStringLiteral("Open|Opens a file"));
        item->SetCaption(QStringLiteral("Load"));
        // The hint's short part follows the caption, while the long part after '|' is kept.
        QCOMPARE(item->Hint(), QStringLiteral("Load|Opens a file"));
        QCOMPARE(item->Button()->toolTip(), QStringLiteral("Load"));
        // A caption with its own '|' becomes the whole hint.
        item->SetCaption(QStringLiteral("Fetch|Fetches"));
        QCOMPARE(item->Hint(), QStringLiteral("Fetch|Fetches"));
        item->SetHint(QStringLiteral("Something else"));
        item->SetCaption(QStringLiteral("Other"));
        // After SetHint("Something else") a new caption leaves the hint as it is.
        QCOMPARE(item->Hint(), QStringLiteral("Something else"));

        auto* named = new TSpeedItem(&form);
        named->setObjectName(QStringLiteral("SpeedItem1"));
        named->SetCaption(QStringLiteral("SpeedItem1"));
        named->setObjectName(QStringLiteral("RenamedBtn"));
        // A caption equal to the object name follows a rename of the object.
        QCOMPARE(named->Caption(), QStringLiteral("RenamedBtn"));
    }

    void dockingSideways_transposesTheLayout() {
        TBarForm form;
        // Raising the vertical offset from 3 to 4 moves OpenBtn's top from 3 to 4, so after the
        // swap it stands at 4,35.
        form.Bar->SetBtnOffsetVert(4);
        form.Bar->SetAlign(TAlign::alLeft);
        QCOMPARE(form.Bar->Orientation(), TBarOrientation::boVertical);
        // Turning vertical swaps button width and height and swaps the two offsets.
        QCOMPARE(form.Bar->BtnSize(), QSize(23, 24));
        QCOMPARE(form.Bar->BtnOffsetHorz(), 4);
        QCOMPARE(form.Bar->BtnOffsetVert(), 3);
        QCOMPARE(QPoint(form.OpenBtn->Left(), form.OpenBtn->Top()), QPoint(4, 35));
        // The vertical bar keeps its 31-pixel thickness, now as width, and spans the form's
        // 200-pixel height.
        QCOMPARE(form.Bar->geometry(), QRect(0, 0, 31, 200));
        form.Bar->SetAlign(TAlign::alBottom);
        QCOMPARE(QPoint(form.OpenBtn->Left(), form.OpenBtn->Top()), QPoint(35, 4));
        // Docked at the bottom, the bar sits at 200 − 31 = 169 and the transposition is undone.
        QCOMPARE(form.Bar->geometry(), QRect(0, 169, 366, 31));
        try {
            form.Bar->SetAlign(TAlign::alNone);
            QFAIL("alignment none was accepted while Position is bpAuto");
        } catch (const Exception& e) {
            QCOMPARE(QString::fromStdString(e.Message()),
                     QStringLiteral("Cannot set this property value while Position is bpAuto"));
        }
        // Once Position is bpCustom, the alignment can be set to alNone.
        form.Bar->SetPosition(TBarPosition::bpCustom);
        form.Bar->SetAlign(TAlign::alNone);
        QCOMPARE(form.Bar->Align(), TAlign::alNone);
    }

    void imagesComeFromTheStripWithTransparency() {
        TBarForm form;
        QImage strip(32, 15, QImage::Format_RGB32);
        strip.fill(qRgb(255, 0, 255));
        // Strip pixel 17 lies in the second 16-wide image at x 1, which is why image 1 is checked
        // at 1,2.
        strip.setPixel(17, 2, qRgb(0, 0, 255));
        TImageList images(16, 15);
        images.LoadStrip(strip, qRgb(255, 0, 255));
        QCOMPARE(images.Count(), 2);
        // The magenta key colour turns fully transparent.
        QCOMPARE(qAlpha(images.Image(0).pixel(0, 0)), 0);
        // An index past the loaded count gives a null image.
        QVERIFY(images.Image(2).isNull());
        form.Bar->SetImages(images);
        form.NewBtn->SetImageIndex(1);
        QCOMPARE(form.NewBtn->Picture().pixel(1, 2), qRgb(0, 0, 255));
        form.NewBtn->SetImageIndex(7); // outside the list: the item's own glyph
        QCOMPARE(form.NewBtn->Picture().pixel(0, 0), qRgb(200, 30, 30));
        QCOMPARE(form.NewBtn->Button()->Glyph().pixel(0, 0), qRgb(200, 30, 30));
    }

    void layoutIsSavedWithTheForm() {
        TBarForm form;
        form.show();
        // Closing the form stores the layout.
        QVERIFY(form.close());
        QCOMPARE(Stored("Position"), QStringLiteral("1"));
        QCOMPARE(Stored("Width"), QStringLiteral("31"));
        QCOMPARE(Stored("Version"), QStringLiteral("0"));
        QCOMPARE(Stored("PixelsPerInch"), QString::number(ScreenPixelsPerInch(&form)));
        QCOMPARE(Stored("BtnWidth"), QStringLiteral("24"));
        QCOMPARE(Stored("BtnHeight"), QStringLiteral("23"));
        // Only the four visible items are written, as name,left,top numbered from Button1. The
        // hidden GrayscaleBtn is left out, so there is no Button5 and Count is 4.
        QCOMPARE(Stored("Button1"), QStringLiteral("NewBtn,11,3"));
        QCOMPARE(Stored("Button4"), QStringLiteral("PreviewBtn,299,3"));
        QCOMPARE(Stored("Button5"), QStringLiteral("<missing>"));
        QCOMPARE(Stored("Count"), QStringLiteral("4"));
    }

    // A bar of a newer version ignores a layout an older one stored and
    // stores its own version; an item that is not stored stays out.
    void versionAndStoredItems() {
        // The stored PixelsPerInch matches the screen, so only the version differs; the load rules
        // show a different value also discards a layout.
        const QByteArray ppi = "PixelsPerInch=" + QByteArray::number(ScreenPixelsPerInch(nullptr)) + "\n";
        WriteLayout(ppi + "Version=1\nCount=1\nButton1=\"OpenBtn,200,3\"\n");
        TBarForm form;
        form.Bar->SetVersion(2);
        form.PreviewBtn->SetStored(false);
        form.show();
        // The older stored layout is discarded: OpenBtn keeps its designed 35,3 and NewBtn stays
        // visible although it was not listed.
        QCOMPARE(QPoint(form.OpenBtn->Left(), form.OpenBtn->Top()), QPoint(35, 3));
        QVERIFY(form.NewBtn->Visible());
        QVERIFY(form.close());
        QCOMPARE(Stored("Version"), QStringLiteral("2"));
        // PreviewBtn is marked not stored, so only three items are written and there is no
        // Button4.
        QCOMPARE(Stored("Count"), QStringLiteral("3"));
        QCOMPARE(Stored("Button3"), QStringLiteral("SaveBtn,59,3"));
        QCOMPARE(Stored("Button4"), QStringLiteral("<missing>"));
    }

    // A caption shows on the item's button; a wallpaper fills the bar behind the buttons.
    void captionAndWallpaper() {
        TBarForm form;
        form.NewBtn->SetBtnCaption(QStringLiteral("Go"));
        QCOMPARE(form.NewBtn->Button()->text(), QStringLiteral("Go"));
        // x 362 lies right of the last visible button, which spans 299 to 323, so only the bar's
        // background shows there.
        const QPoint spare(form.Bar->width() - 4, 15); // right of the last button
        const QRgb before = form.Bar->grab().toImage().pixel(spare);
        form.Bar->SetWallpaper(SolidImage(qRgb(10, 200, 30), 8, 8));
        const QRgb after = form.Bar->grab().toImage().pixel(spare);
        QCOMPARE(after, qRgb(10, 200, 30));
        // The sampled pixel must actually change, so the check cannot pass on a background that
        // was already this green.
        QVERIFY(before != after);
    }

    void layoutLoadRules_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QPoint>("openPos");
        const QStringList designed = {"NewBtn", "OpenBtn", "SaveBtn", "PreviewBtn"};
        const QByteArray ppi = "PixelsPerInch=" + QByteArray::number(ScreenPixelsPerInch(nullptr)) + "\n";
        // Listed items become visible and unlisted ones are hidden. OpenBtn takes 59,3, and the
        // space-separated GrayscaleBtn entry is accepted too.
        QTest::newRow("listed buttons only")
            << (ppi + "Count=2\nButton1=\"OpenBtn,59,3\"\nButton2=\"GrayscaleBtn 80 3\"\n")
            << QStringList{"OpenBtn", "GrayscaleBtn"} << QPoint(59, 3);
        // An unknown name and an empty entry are skipped. "OpenBtn" without coordinates is shown
        // at its designed 35,3.
        QTest::newRow("unknown and empty entries skipped")
            << (ppi + "Count=3\nButton1=\"Nobody,1,3\"\nButton2=\nButton3=OpenBtn\n") << QStringList{"OpenBtn"}
            << QPoint(35, 3);
        // A left of "abc" keeps the designed 35, and a top of −7 ends at 3.
        QTest::newRow("non-numeric keeps, small raised")
            << (ppi + "Count=1\nButton1=\"OpenBtn,abc,-7\"\n") << QStringList{"OpenBtn"} << QPoint(35, 3);
        QTest::newRow("count 0 keeps the design")
            << (ppi + "Count=0\nButton1=\"OpenBtn,200,3\"\n") << designed << QPoint(35, 3);
        // Without Count, or with Count 0, the designed visibility and positions stay.
        QTest::newRow("no count keeps the design") << ppi << designed << QPoint(35, 3);
        QTest::newRow("older version ignored")
            << (ppi + "Version=-1\nCount=1\nButton1=\"OpenBtn,200,3\"\n") << designed << QPoint(35, 3);
        QTest::newRow("other pixels per inch ignored")
            << QByteArray("PixelsPerInch=1\nCount=1\nButton1=\"OpenBtn,200,3\"\n") << designed << QPoint(35, 3);
        // A Count of two billion still reaches Button7. OpenBtn appears at 200,3, which is kept
        // although the grid of 3 + 8n has 195 and 203, so stored positions are not snapped.
        QTest::newRow("huge count is bounded")
            << (ppi + "Count=2000000000\nButton7=\"OpenBtn,200,3\"\n") << QStringList{"OpenBtn"} << QPoint(200, 3);
    }

    void layoutLoadRules() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, visible);
        QFETCH(QPoint, openPos);
        WriteLayout(stored);
        TBarForm form;
        form.show();
        QStringList shown;
        for (TSpeedItem* item : {form.NewBtn, form.OpenBtn, form.SaveBtn, form.PreviewBtn, form.GrayscaleBtn})
            if (item->Visible()) shown << item->objectName();
        QCOMPARE(shown, visible);
        QCOMPARE(QPoint(form.OpenBtn->Left(), form.OpenBtn->Top()), openPos);
        // The form is never closed here; its storage is switched off before the form is destroyed.
        form.Storage->SetActive(false);
    }

    void storedAlignmentNeedsAllowDrag() {
        const QByteArray ppi = "PixelsPerInch=" + QByteArray::number(ScreenPixelsPerInch(nullptr)) + "\n";
        // With sbAllowDrag a stored Position of 3 gives alLeft, while 0 and the unknown 77 both
        // give alTop.
        for (const auto& [position, expected] :
             {std::pair{"3", TAlign::alLeft}, std::pair{"0", TAlign::alTop}, std::pair{"77", TAlign::alTop}}) {
            WriteLayout(ppi + "Position=" + position + "\n");
            TBarForm form;
            form.Bar->SetOptions(form.Bar->Options() | sbAllowDrag);
            form.Bar->SetAlign(TAlign::alBottom);
            int posChanged = 0;
            form.Bar->OnPosChanged = [&] { ++posChanged; };
            form.show();
            QCOMPARE(form.Bar->Align(), expected);
            // Each load moves the bar from alBottom once, so OnPosChanged fires exactly once.
            QCOMPARE(posChanged, 1);
            form.Storage->SetActive(false);
        }
        // Without sbAllowDrag the same stored Position 3 is ignored and the bar keeps alTop.
        WriteLayout(ppi + "Position=3\n");
        TBarForm form;
        form.show();
        QCOMPARE(form.Bar->Align(), TAlign::alTop);
        form.Storage->SetActive(false);
    }

    void customizeModeEnablesAndUnflattensButtons() {
        TBarForm form;
        form.show();
        int customized = 0;
        form.Bar->OnCustomize = [&] { ++customized; };
        // An argument of 0 opens the window with its help button hidden.
        form.Bar->ShowCustomizeWindow(0);
        QPointer<TSpeedbarSetupWindow> window = form.Bar->CustomizeWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->HelpBtn->isVisibleTo(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Customize Speedbar"));
        QCOMPARE(window->size(), QSize(421, 262));
        // While customizing, the disabled SaveBtn is enabled and its button is no longer flat.
        QVERIFY(form.SaveBtn->Button()->isEnabled());
        QVERIFY(!form.SaveBtn->Button()->Flat());
        QCOMPARE(window->SectionList->count(), 2);
        // The list shows the three items of the first section, "File".
        QCOMPARE(window->ButtonsList->count(), 3);
        QCOMPARE(window->ButtonsList->visualItemRect(window->ButtonsList->item(0)).height(), 25);

        // A second call reuses the open window; with 7 the help button appears.
        form.Bar->ShowCustomizeWindow(7);
        QCOMPARE(form.Bar->CustomizeWindow(), window.data());
        QVERIFY(window->HelpBtn->isVisibleTo(window));

        QTest::keyClick(window, Qt::Key_Escape);
        // Escape closes and deletes the window, which the guarded pointer going null shows.
        QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }));
        QVERIFY(!form.Bar->Customizing());
        QCOMPARE(customized, 1);
        // Leaving customize mode restores SaveBtn's disabled, flat state, and OnCustomize has
        // fired once.
        QVERIFY(!form.SaveBtn->Button()->isEnabled());
        QVERIFY(form.SaveBtn->Button()->Flat());
        form.Storage->SetActive(false);
    }

    void dragFromTheListOntoTheBar() {
        TBarForm form;
        form.show();
        form.Bar->ShowCustomizeWindow(0);
        TSpeedbarSetupWindow* window = form.Bar->CustomizeWindow();
        // Row 1 is the "Image" section: PreviewBtn at item 0 and GrayscaleBtn at item 1.
        window->SectionList->setCurrentRow(1);
        QCOMPARE(window->ButtonsList->count(), 2);
        QWidget* viewport = window->ButtonsList->viewport();
        const QPoint picture =
            window->ButtonsList->visualItemRect(window->ButtonsList->item(1)).topLeft() + QPoint(5, 5);

        // The drag image's top-left corner (the cursor less one button) at 350,5 of the bar.
        Drag(viewport, picture, form.Bar->mapToGlobal(QPoint(350 + 24, 5 + 23)));
        // The image corner at 350,5 snaps as in the 350,5 drop row, to 347,3.
        QCOMPARE(QPoint(form.GrayscaleBtn->Left(), form.GrayscaleBtn->Top()), QPoint(347, 3));
        QVERIFY(form.GrayscaleBtn->Visible());
        QVERIFY(form.GrayscaleBtn->Button()->isVisible());

        // Pressing on the caption part starts no drag.
        form.Bar->DropItemAt(form.GrayscaleBtn, 400, 5);
        const QPoint caption = picture + QPoint(60, 0);
        Drag(viewport, caption, form.Bar->mapToGlobal(QPoint(100 + 24, 5 + 23)));
        QVERIFY(!form.GrayscaleBtn->Visible());

        // A button already on the bar is not dragged from the list.
        const QPoint previewPicture =
            window->ButtonsList->visualItemRect(window->ButtonsList->item(0)).topLeft() + QPoint(5, 5);
        Drag(viewport, previewPicture, form.Bar->mapToGlobal(QPoint(200 + 24, 5 + 23)));
        // PreviewBtn is already on the bar, so dragging its row leaves it at 299.
        QCOMPARE(form.PreviewBtn->Left(), 299);

        // Dropped outside the bar: nothing happens.
        Drag(viewport, picture, window->mapToGlobal(QPoint(30, 250)));
        QVERIFY(!form.GrayscaleBtn->Visible());

        Drag(viewport, picture, form.Bar->mapToGlobal(QPoint(350 + 24, 5 + 23)));
        window->close();
        QVERIFY(form.close());
        // Five visible items are stored at close, with GrayscaleBtn last at its dropped position.
        QCOMPARE(Stored("Count"), QStringLiteral("5"));
        QCOMPARE(Stored("Button5"), QStringLiteral("GrayscaleBtn,347,3"));
    }

    void dragOnTheBarMovesOrHidesButtons() {
        TBarForm form;
        form.show();
        int clicks = 0;
        // The click counter shows that presses while customizing do not fire OnClick.
        form.SaveBtn->OnClick = [&] { ++clicks; };
        form.Bar->ShowCustomizeWindow(0);
        TSpeedbarSetupWindow* window = form.Bar->CustomizeWindow();
        TSpeedbarButton* save = form.SaveBtn->Button();

        // A disabled button moves along the bar; a press does not click.
        Drag(save, QPoint(5, 5), form.Bar->mapToGlobal(QPoint(150 + 24, 4 + 23)));
        // A drop corner of 150,4: x (150 − 3) / 8 = 18.4 rounds to 18, giving 147; y truncates 1 /
        // 23 to 0, giving 3.
        QCOMPARE(QPoint(form.SaveBtn->Left(), form.SaveBtn->Top()), QPoint(147, 3));
        QVERIFY(form.SaveBtn->Visible());
        QCOMPARE(clicks, 0);

        // Dragged off the bar it is hidden but stays in the list.
        Drag(save, QPoint(5, 5), form.Bar->mapToGlobal(QPoint(150, 120)));
        QVERIFY(!form.SaveBtn->Visible());
        QVERIFY(!save->isVisible());
        window->SectionList->setCurrentRow(0);
        // The hidden item stays in the list as row 2 of "File".
        QCOMPARE(window->ButtonsList->item(2)->text(), QStringLiteral("Save"));

        // ...and can be dragged back.
        const QPoint picture =
            window->ButtonsList->visualItemRect(window->ButtonsList->item(2)).topLeft() + QPoint(5, 5);
        Drag(window->ButtonsList->viewport(), picture, form.Bar->mapToGlobal(QPoint(59 + 24, 3 + 23)));
        QVERIFY(form.SaveBtn->Visible());
        // 59 = 3 + 7 × 8 is already on the grid, so the item lands back at its designed place.
        QCOMPARE(form.SaveBtn->Left(), 59);
        window->close();
        // After the window closes, the disabled SaveBtn's button is disabled again.
        QVERIFY(!save->isEnabled());
        form.Storage->SetActive(false);
    }

    void destroyingTheBarClosesTheWindow() {
        auto form = std::make_unique<TBarForm>();
        form->show();
        form->Bar->ShowCustomizeWindow(0);
        QPointer<TSpeedbarSetupWindow> window = form->Bar->CustomizeWindow();
        form->Storage->SetActive(false);
        // Deleting the bar while its window is open closes and deletes that window too.
        delete form->Bar;
        QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }));
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config;
    // Per-user configuration written during the run goes to a temporary directory that
    // QTemporaryDir deletes at exit.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The offscreen platform is chosen before the application is built, so the tests run without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    SpeedBarTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SpeedBarTest.moc"
