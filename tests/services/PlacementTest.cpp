// Form persistence: the settings stores, store and section names, window
// placement, stored properties of every kind, and when saving happens.
#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "platform/qt/SettingsStore.h"
#include "services/FormPlacement.h"
#include "services/FormSettings.h"
#include "services/StoredProperties.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vv;

namespace {

// FileNameForStore turns this name into the settings file path that every helper and form below
// shares.
const QString StoreName = QStringLiteral("Software\\ZD\\ZD Gif Vavavezo");

QString ConfigFile() { return TRegistryStore::FileNameForStore(StoreName); }

// Creates the file's folders first; the default target is the file for StoreName.
void WriteConfig(const QByteArray& text, const QString& fileName = ConfigFile()) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.flush();
    // QSettings keeps parsed files by size and time: give every fixture its own time.
    static int generation = 0;
    // Each call moves the time one more second ahead, so fixtures written within the same second
    // still differ.
    file.setFileTime(QDateTime::currentDateTime().addSecs(++generation), QFileDevice::FileModificationTime);
}

// Opens a new store for each read; the text <missing> keeps an absent value distinct from any
// stored one.
QString StoredValue(const QString& section, const QString& ident) {
    TRegistryStore store(StoreName);
    return store.ReadString(section, ident, QStringLiteral("<missing>"));
}

} // namespace

// A form with the main window's stored options.
class TTestForm : public QWidget {
    Q_OBJECT
public:
    // With allowClose false, closeEvent refuses the close. The first stored-props line has blanks
    // around its names; the other two name a missing component and a missing property, and
    // closingWritesPlacementAndProperties checks which of them are kept.
    explicit TTestForm(bool allowClose = true) : FAllowClose(allowClose) {
        setObjectName(QStringLiteral("TestForm"));
        Storage = new TFormStorage(this);
        Storage->setObjectName(QStringLiteral("Storage"));
        Storage->SetUseRegistry(true);
        Storage->SetIniFileName(StoreName);
        ThumbnailsBox = new QCheckBox(this);
        ThumbnailsBox->setObjectName(QStringLiteral("ThumbnailsBox"));
        ThumbnailsBox->setChecked(true);
        Storage->SetStoredProps({QStringLiteral(" ThumbnailsBox . Checked "), QStringLiteral("NoSuchBox.Checked"),
                                 QStringLiteral("ThumbnailsBox.NoSuchProperty")});
        // This designed geometry, 300x200 at (100,100), is what the restoring tests expect
        // whenever a stored position is ignored.
        setGeometry(100, 100, 300, 200);
    }
    TFormStorage* Storage;
    QCheckBox* ThumbnailsBox;
    bool FAllowClose;

protected:
    // Accepting or ignoring the event decides whether close() succeeds, and with it whether
    // placement is saved.
    void closeEvent(QCloseEvent* event) override { event->setAccepted(FAllowClose); }
};

// Every kind of the stored-property encoding.
class TPropHolder : public QObject {
    Q_OBJECT
public:
    // Q_ENUM lets a value be written and read by member name, such as stTriangle, rather than as a
    // number.
    enum TShape { stCircle, stSquare, stTriangle };
    Q_ENUM(TShape)
    enum TOption { opBold = 1, opItalic = 2, opUnderline = 4 };
    // Q_FLAG lets a flag set be stored as a bracketed list of names, such as [opBold,opUnderline].
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    Q_PROPERTY(int Number MEMBER Number)
    Q_PROPERTY(QChar Letter MEMBER Letter)
    Q_PROPERTY(TShape Shape MEMBER Shape)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(float Scale MEMBER Scale)
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(QVariant Any MEMBER Any)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(QObject* Partner MEMBER Partner)

    int Number = 0;
    // Start values differ from what the tests write, so a read that changed nothing is noticed.
    QChar Letter = QLatin1Char('a');
    TShape Shape = stCircle;
    bool Flag = false;
    double Ratio = 0;
    float Scale = 0;
    QString Text;
    TOptions Options;
    TOptions GetOptions() const { return Options; }
    void SetOptions(TOptions value) { Options = value; }
    QVariant Any;
    QStringList Lines;
    // Stored as the name of its target and restored by finding an object of that name.
    QObject* Partner = nullptr;
};
// Defines | on TOption, so opBold | opUnderline yields a TOptions.
Q_DECLARE_OPERATORS_FOR_FLAGS(TPropHolder::TOptions)

class PlacementTest : public QObject {
    Q_OBJECT
private:
    // Texts of exceptions reported through TApplication::OnException during the current test.
    QStringList FReported;

private slots:
    // Runs before each test: it removes the shared file, clears the reports and resets the
    // registry-key globals that registryKeyAndSectionNames changes.
    void init() {
        QFile::remove(ConfigFile());
        FReported.clear();
        // Reported exceptions land in FReported, so tests can compare exact report texts.
        TApplication::Instance()->OnException = [this](QObject*, const std::exception& e) {
            FReported << QString::fromUtf8(e.what());
        };
        RegistryKeyFromTitle = false;
        RegistryCompanyName.clear();
    }

    void registryStoreKeepsTextAndReadsIntegers() {
        {
            TRegistryStore store(StoreName);
            store.WriteInteger(QStringLiteral("Sec"), QStringLiteral("Int"), -42);
            store.WriteBool(QStringLiteral("Sec"), QStringLiteral("Bool"), true);
            store.WriteString(QStringLiteral("Sec"), QStringLiteral("Hex"), QStringLiteral("0x1F"));
            store.WriteString(QStringLiteral("Sec"), QStringLiteral("Word"), QStringLiteral("twelve"));
            store.WriteString(QStringLiteral("Pre\\Sub"), QStringLiteral("Nested"), QStringLiteral("1,2,3,4"));
        }
        QSettings raw(ConfigFile(), QSettings::IniFormat);
        // An integer is kept in the file as text, not as a typed value, and a bool is written as
        // 1.
        QCOMPARE(raw.value(QStringLiteral("Sec/Int")).typeId(), QMetaType::QString);
        QCOMPARE(raw.value(QStringLiteral("Sec/Bool")).toString(), QStringLiteral("1"));
        // A backslash in a section name becomes a nested group, Pre/Sub.
        QCOMPARE(raw.value(QStringLiteral("Pre/Sub/Nested")).toString(), QStringLiteral("1,2,3,4"));

        TRegistryStore store(StoreName);
        QCOMPARE(store.ReadInteger(QStringLiteral("Sec"), QStringLiteral("Int"), 7), -42);
        // Hex text 0x1F reads as 31, while text that is no number, like twelve, gives the default
        // 7.
        QCOMPARE(store.ReadInteger(QStringLiteral("Sec"), QStringLiteral("Hex"), 7), 31);
        QCOMPARE(store.ReadInteger(QStringLiteral("Sec"), QStringLiteral("Word"), 7), 7);
        QCOMPARE(store.ReadInteger(QStringLiteral("Sec"), QStringLiteral("Missing"), 7), 7);
        QCOMPARE(store.ReadString(QStringLiteral("Nope"), QStringLiteral("Int"), QStringLiteral("d")),
                 QStringLiteral("d"));
        // After EraseSection the value is gone, and the default comes back.
        store.EraseSection(QStringLiteral("Sec"));
        QCOMPARE(store.ReadInteger(QStringLiteral("Sec"), QStringLiteral("Int"), 7), 7);
    }

    void registryStoreReadsUnquotedValuesAsTextAndRefusesOtherTypes() {
        // Values that QSettings would parse as lists or @-types. Unquoted commas must come back as
        // plain text, while the @Variant and @Rect values are refused with an exception.
        WriteConfig("[TVavavezoForm]\nNormPos=1,2,3,4\nFlags=1, 2\nButton1=NewBtn,11,3\nQuoted=\"1,2\"\n"
                    "ShowCmd=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\nMinMaxPos=@Rect(1 2 3 4)\n");
        TRegistryStore store(StoreName);
        const QString section = QStringLiteral("TVavavezoForm");
        QCOMPARE(store.ReadString(section, QStringLiteral("NormPos"), QString()), QStringLiteral("1,2,3,4"));
        // "1, 2" comes back as "1,2": the blank after the comma is lost.
        QCOMPARE(store.ReadString(section, QStringLiteral("Flags"), QString()), QStringLiteral("1,2"));
        QCOMPARE(store.ReadString(section, QStringLiteral("Button1"), QString()), QStringLiteral("NewBtn,11,3"));
        // Surrounding quotes are removed from a quoted value.
        QCOMPARE(store.ReadString(section, QStringLiteral("Quoted"), QString()), QStringLiteral("1,2"));
        for (const char* ident : {"ShowCmd", "MinMaxPos"}) {
            try {
                store.ReadString(section, QString::fromLatin1(ident), QString());
                QFAIL("a value of another type was read as text");
            } catch (const Exception& e) {
                // The message quotes the ident that held the other type.
                QCOMPARE(QString::fromStdString(e.Message()), QStringLiteral("Invalid data type for '%1'").arg(ident));
            }
        }
    }

    void unreadableSettingsFileGivesDefaultsAndOneReport() {
        // A folder where the file should be cannot be read as settings.
        QDir().mkpath(ConfigFile());
        {
            // Reading gives the default and writing raises nothing, and opening a second store on
            // the same path must add no second report.
            TRegistryStore first(StoreName);
            QCOMPARE(first.ReadString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("dflt")),
                     QStringLiteral("dflt"));
            first.WriteString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("x"));
            TRegistryStore second(StoreName);
        }
        // Removes the folder so the next test's init can remove a plain file at this path again.
        QDir(ConfigFile()).removeRecursively();
        QCOMPARE(FReported,
                 QStringList{QStringLiteral("The settings file \"%1\" cannot be read; default settings are used")
                                 .arg(ConfigFile())});
    }

    // Nothing of a damaged file is read or written back: it is kept aside
    // whole, a clean file takes its place, and the report says so.
    void damagedSettingsFileIsSetAsideWhole_data() {
        QTest::addColumn<QByteArray>("content");
        // The explicit length of 16 keeps the embedded zero byte and the two bytes after it.
        QTest::newRow("binary junk") << QByteArray("[S]\nV=\x01\x02junk\n\x00\x7f[", 16);
        QTest::newRow("not UTF-8") << QByteArray("[S]\nV=old\n\xff\xfe=\xc3\n");
        QTest::newRow("unclosed section") << QByteArray("[S]\nV=old\n[broken\nW=1\n");
        // 2 << 20 adds 2,097,152 x characters on a single line.
        QTest::newRow("far too large") << QByteArray("[S]\nV=old\n") + QByteArray(2 << 20, 'x');
    }

    void damagedSettingsFileIsSetAsideWhole() {
        QFETCH(QByteArray, content);
        // A store of its own per row: each file is reported once per run.
        const QString store = StoreName + QLatin1Char(' ') + QString::fromLatin1(QTest::currentDataTag());
        const QString file = TRegistryStore::FileNameForStore(store);
        WriteConfig(content, file);
        {
            TRegistryStore settings(store);
            QCOMPARE(settings.ReadString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("dflt")),
                     QStringLiteral("dflt"));
            settings.WriteString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("new"));
        }
        // The damaged file is kept next to the settings file under a .damaged suffix.
        const QString kept = file + QStringLiteral(".damaged");
        QCOMPARE(FReported, QStringList{QStringLiteral("The settings file \"%1\" is damaged; default settings are "
                                                       "used and the damaged file is kept as \"%2\"")
                                            .arg(file, kept)});
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Only the new value is written, so nothing of the damaged content, such as V=old, carries
        // over.
        QCOMPARE(written.readAll(), QByteArray("[S]\nV=new\n"));
        QFile aside(kept);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
        // Removed so that a later run starts without a leftover copy.
        QFile::remove(kept);
    }

    void unwritableSettingsFileIsReported() {
        const QString store = QStringLiteral("Software\\Blocked\\App");
        const QString file = TRegistryStore::FileNameForStore(store);
        // A file where the folder should be.
        WriteConfig("not a folder", QFileInfo(file).absolutePath());
        {
            TRegistryStore settings(store);
            settings.WriteString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("x"));
        }
        QFile::remove(QFileInfo(file).absolutePath());
        // The write failure is reported once, and nothing is raised out of the block.
        QCOMPARE(FReported, QStringList{QStringLiteral("The settings file \"%1\" cannot be written").arg(file)});
    }

    void iniStoreQuotesQuotedValuesAndLimitsLength() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("test.ini"));
        // 1500 characters, more than the 1023 a read returns.
        const QString longText(1500, QLatin1Char('x'));
        {
            TIniFileStore store(path);
            store.WriteString(QStringLiteral("S"), QStringLiteral("Double"), QStringLiteral("\"quoted\""));
            store.WriteString(QStringLiteral("S"), QStringLiteral("Single"), QStringLiteral("'single'"));
            store.WriteString(QStringLiteral("S"), QStringLiteral("Half"), QStringLiteral("\"half"));
            store.WriteString(QStringLiteral("S"), QStringLiteral("Long"), longText);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // A value that starts and ends with a double quote gets one more pair, so a read strips
        // only the outer pair. A value with a quote at only one end is written as it is.
        QVERIFY(content.contains("Double=\"\"quoted\"\"\n"));
        QVERIFY(content.contains("Single=\"'single'\"\n"));
        QVERIFY(content.contains("Half=\"half\n"));

        TIniFileStore store(path);
        // Section and ident match in any case: s and double find S and Double.
        QCOMPARE(store.ReadString(QStringLiteral("s"), QStringLiteral("double"), QString()),
                 QStringLiteral("\"quoted\""));
        QCOMPARE(store.ReadString(QStringLiteral("S"), QStringLiteral("Single"), QString()),
                 QStringLiteral("'single'"));
        QCOMPARE(store.ReadString(QStringLiteral("S"), QStringLiteral("Half"), QString()), QStringLiteral("\"half"));
        // A read returns at most 1023 characters of the stored value.
        QCOMPARE(store.ReadString(QStringLiteral("S"), QStringLiteral("Long"), QString()).size(), 1023);
    }

    void storeFunctionsWithoutStoreUseDefaults() {
        // With a null store, reads return the default, and the write and erase calls do nothing
        // and raise nothing.
        QCOMPARE(StoreReadString(nullptr, QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(StoreReadInteger(nullptr, QStringLiteral("S"), QStringLiteral("V"), 5), 5);
        StoreWriteString(nullptr, QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("x"));
        StoreEraseSection(nullptr, QStringLiteral("S"));
    }

    void registryKeyAndSectionNames() {
        TApplication::Instance()->SetTitle(QStringLiteral("ZD Gif Vavavezo"));
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        QCOMPARE(DefaultRegistryKey(), QStringLiteral("Software\\") + program);
        RegistryKeyFromTitle = true;
        QCOMPARE(DefaultRegistryKey(), QStringLiteral("Software\\ZD Gif Vavavezo"));
        RegistryCompanyName = QStringLiteral("ZD");
        QCOMPARE(DefaultRegistryKey(), StoreName);
        // The ini name is the program's base name plus .INI.
        QCOMPARE(DefaultIniFileName(), program + QStringLiteral(".INI"));

        TTestForm form;
        QObject component(&form);
        component.setObjectName(QStringLiteral("Comp"));
        QWidget panel(&form);
        panel.setObjectName(QStringLiteral("SpeedBar"));
        QObject loose;
        loose.setObjectName(QStringLiteral("Loose"));
        // A null object gives an empty section and a form gives its class name. A child widget
        // appends its object name directly, a non-widget child joins with a dot, and a parentless
        // object gives its own name.
        QCOMPARE(DefaultStorageSection(nullptr), QString());
        QCOMPARE(DefaultStorageSection(&form), QStringLiteral("TTestForm"));
        QCOMPARE(DefaultStorageSection(&panel), QStringLiteral("TTestFormSpeedBar"));
        QCOMPARE(DefaultStorageSection(&component), QStringLiteral("TTestForm.Comp"));
        QCOMPARE(DefaultStorageSection(&loose), QStringLiteral("Loose"));
        // The storage's section follows its form, not its own object name Storage.
        QCOMPARE(form.Storage->IniSection(), QStringLiteral("TTestForm"));
    }

    void closingWritesPlacementAndProperties() {
        TTestForm form;
        form.show();
        form.ThumbnailsBox->setChecked(false);
        QVERIFY(form.close());
        // The same rectangle is stored under a key with the resolution suffix and under the plain
        // key.
        const QString suffix = ResolutionSuffix(&form);
        // NormPos is left,top,right,bottom with exclusive right and bottom: 100+300=400 and
        // 100+200=300.
        const QString normPos = QStringLiteral("100,100,400,300");
        QCOMPARE(StoredValue("TTestForm", "Flags"), QStringLiteral("0"));
        QCOMPARE(StoredValue("TTestForm", "ShowCmd"), QStringLiteral("1"));
        QCOMPARE(StoredValue("TTestForm", "PixelsPerInch"), QString::number(ScreenPixelsPerInch(&form)));
        QCOMPARE(StoredValue("TTestForm", "NormPos" + suffix), normPos);
        QCOMPARE(StoredValue("TTestForm", "NormPos"), normPos);
        QVERIFY(StoredValue("TTestForm", "MinMaxPos" + suffix).count(QLatin1Char(',')) == 3);
        // Visible is 0 because the form was closed before the save.
        QCOMPARE(StoredValue("TTestForm", "Visible"), QStringLiteral("0"));
        // A bool property is written as the text False or True.
        QCOMPARE(StoredValue("TTestForm", "ThumbnailsBox_Checked"), QStringLiteral("False"));
        // Lines naming a missing component are dropped; a missing property is only skipped.
        QCOMPARE(form.Storage->StoredProps(), (QStringList{QStringLiteral("ThumbnailsBox.Checked"),
                                                           QStringLiteral("ThumbnailsBox.NoSuchProperty")}));
        QVERIFY(FReported.isEmpty());
    }

    // With the close refused nothing is written; switching the storage off before the form goes
    // stops the save on destruction as well.
    void cancelledCloseAndUnshownFormSaveNothing() {
        {
            TTestForm form(false);
            form.show();
            QVERIFY(!form.close());
            QVERIFY(!QFile::exists(ConfigFile()));
            form.FAllowClose = true;
            form.Storage->SetActive(false); // the destruction save is off too
        }
        { TTestForm neverShown; }
        QVERIFY(!QFile::exists(ConfigFile()));
    }

    // A shown form saves when destroyed even without close, and Visible records that it was still
    // showing.
    void destroyedWithoutCloseSavesVisible() {
        {
            TTestForm form;
            form.show();
        }
        QCOMPARE(StoredValue("TTestForm", "Visible"), QStringLiteral("1"));
        QCOMPARE(StoredValue("TTestForm", "ThumbnailsBox_Checked"), QStringLiteral("True"));
    }

    void restoringPosition_data() {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QRect>("expected");
        // A null form gives the suffix for the current screen, the same suffix the shown form will
        // look for.
        const QByteArray suffix = ResolutionSuffix(nullptr).toLatin1();
        QTest::newRow("resolution-specific wins")
            << ("NormPos" + suffix + "=\"10,20,210,170\"\nNormPos=\"1,2,3,4\"\n") << QRect(10, 20, 200, 150);
        QTest::newRow("plain for an unknown resolution")
            << QByteArray("NormPos(1x1)=\"5,5,9,9\"\nNormPos=\"30,40,230,190\"\n") << QRect(30, 40, 200, 150);
        // Two numbers move only the left and top edges and keep the designed right and bottom:
        // 400-10=390 and 300-20=280.
        QTest::newRow("two numbers move the top-left edge")
            << QByteArray("NormPos=\"10 20\"\n") << QRect(10, 20, 390, 280);
        // Right equal to left, 50 and 50, gives no valid width, so the designed geometry stays.
        QTest::newRow("right not above left is ignored")
            << QByteArray("NormPos=\"50,50,50,300\"\n") << QRect(100, 100, 300, 200);
        // A stored PixelsPerInch other than the screen's makes the stored positions unused.
        QTest::newRow("other pixels per inch is ignored")
            << QByteArray("NormPos=\"10,20,210,170\"\nPixelsPerInch=1\n") << QRect(100, 100, 300, 200);
        // MinMaxPos alone leaves the normal position at its design.
        QTest::newRow("only the maximized position")
            << QByteArray("MinMaxPos=\"-1,-1,-4,-4\"\n") << QRect(100, 100, 300, 200);
    }

    void restoringPosition() {
        QFETCH(QByteArray, values);
        QFETCH(QRect, expected);
        WriteConfig("[TTestForm]\n" + values);
        TTestForm form;
        form.show();
        QCOMPARE(form.geometry(), expected);
        // Storage off, so destroying the form writes nothing back.
        form.Storage->SetActive(false);
    }

    // A damaged or hand-edited placement gives a window of sane size that can
    // be taken hold of, and only that is saved again.
    void damagedPlacementGivesASaneWindow_data() {
        QTest::addColumn<QByteArray>("normPos");
        QTest::addColumn<bool>("preventResize");
        QTest::addColumn<QRect>("expected");
        const QSize design(300, 200);
        // Centred on the offscreen screen of 800 x 800.
        const QRect centred(QPoint(250, 300), design);
        // A huge stored size falls back to the designed size at the stored top-left, whether the
        // form may be resized or not.
        QTest::newRow("huge") << QByteArray("10,30,100000,100000") << false << QRect(QPoint(10, 30), design);
        QTest::newRow("huge, fixed size") << QByteArray("10,30,100000,100000") << true << QRect(QPoint(10, 30), design);
        QTest::newRow("tiny") << QByteArray("10,20,20,30") << true << QRect(QPoint(10, 20), design);
        // On the 800x800 screen a sizable form keeps 10,30 to 790,770, which is 780x740, while a
        // fixed-size one keeps the design.
        QTest::newRow("near the desktop, sizable") << QByteArray("10,30,790,770") << false << QRect(10, 30, 780, 740);
        QTest::newRow("near the desktop, fixed size")
            << QByteArray("10,30,790,770") << true << QRect(QPoint(10, 30), design);
        // Twice the design is still accepted with preventResize, giving 600x400.
        QTest::newRow("twice the design") << QByteArray("10,30,610,430") << true << QRect(10, 30, 600, 400);
        // Values at the int limits center the window: (800-300)/2=250 and (800-200)/2=300.
        QTest::newRow("overflowing") << QByteArray("-2147483648,0,2147483647,421") << true << centred;
        QTest::newRow("far off-screen") << QByteArray("5000,5000,5300,5200") << false << centred;
        QTest::newRow("negative") << QByteArray("-1000,-1000,-700,-800") << false << centred;
        // A top edge above the screen would put the title bar out of reach, so the window is
        // centred.
        QTest::newRow("top edge above the screen") << QByteArray("100,-5,400,195") << false << centred;
        // At 760 only 40 pixels of width are on the 800-wide screen, which is too little and
        // centres the window. At 700 the remaining 100 pixels are enough, so the position stays.
        QTest::newRow("too little on the screen") << QByteArray("760,100,1060,300") << false << centred;
        QTest::newRow("partly on the screen") << QByteArray("700,100,1000,300") << false << QRect(700, 100, 300, 200);
    }

    void damagedPlacementGivesASaneWindow() {
        QFETCH(QByteArray, normPos);
        QFETCH(bool, preventResize);
        QFETCH(QRect, expected);
        // The expected rectangles assume this screen area.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
        WriteConfig("[TTestForm]\nNormPos=\"" + normPos + "\"\n");
        // The second run reads what the first wrote on close and must give the same geometry, so
        // only the sane rectangle is saved again.
        for (int run = 0; run < 2; ++run) {
            TTestForm form;
            form.Storage->SetPreventResize(preventResize);
            form.show();
            QCOMPARE(form.geometry(), expected);
            QVERIFY(form.close());
            const QRect stored = form.geometry();
            // right()+1 and bottom()+1 turn QRect's inclusive edges into the exclusive ones
            // NormPos stores.
            QCOMPARE(StoredValue("TTestForm", "NormPos"), QString::asprintf("%d,%d,%d,%d", stored.left(), stored.top(),
                                                                            stored.right() + 1, stored.bottom() + 1));
        }
        QVERIFY(FReported.isEmpty());
    }

    void fixedBorderKeepsSizeAndPreventResizeTakesStoredSize() {
        WriteConfig("[TTestForm]\nNormPos=\"10,20,210,170\"\n");
        {
            TTestForm fixed;
            // A form of fixed size takes the stored position but keeps its own 300x200.
            fixed.setFixedSize(300, 200);
            fixed.show();
            QCOMPARE(fixed.geometry(), QRect(10, 20, 300, 200));
            fixed.Storage->SetActive(false);
        }
        TTestForm form;
        // PreventResize takes the stored 200x150 and pins both minimum and maximum size to it; the
        // title bar loses the maximize button but keeps close.
        form.Storage->SetPreventResize(true);
        form.show();
        QCOMPARE(form.geometry(), QRect(10, 20, 200, 150));
        QCOMPARE(form.minimumSize(), QSize(200, 150));
        QCOMPARE(form.maximumSize(), QSize(200, 150));
        QVERIFY(form.windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // Switching it off while shown frees the size limits and window flags again and leaves the
        // window visible.
        form.Storage->SetPreventResize(false);
        QVERIFY(form.isVisible());
        QVERIFY(!form.windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(form.maximumSize().width() > 200);
        form.Storage->SetActive(false);
    }

    void sizeLimitsFromMinMaxInfo() {
        TTestForm form;
        TWinMinMaxInfo limits;
        limits.MinTrackWidth = 150;
        limits.MaxTrackHeight = 500;
        // MinTrackWidth and MaxTrackHeight become the minimum width and maximum height; a default
        // TWinMinMaxInfo resets them to 0 and QWIDGETSIZE_MAX.
        form.Storage->SetMinMaxInfo(limits);
        form.show();
        QCOMPARE(form.minimumWidth(), 150);
        QCOMPARE(form.maximumHeight(), 500);
        form.Storage->SetMinMaxInfo(TWinMinMaxInfo{});
        QCOMPARE(form.minimumWidth(), 0);
        QCOMPARE(form.maximumHeight(), QWIDGETSIZE_MAX);
        form.Storage->SetActive(false);
    }

    void restoringWindowState_data() {
        QTest::addColumn<QByteArray>("showCmd");
        QTest::addColumn<int>("state");
        // ShowCmd 1 restores normal, 2 and 7 minimized, 3 maximized, and an unknown number
        // restores normal.
        QTest::newRow("normal") << QByteArray("1") << int(Qt::WindowNoState);
        QTest::newRow("minimized") << QByteArray("2") << int(Qt::WindowMinimized);
        QTest::newRow("maximized") << QByteArray("3") << int(Qt::WindowMaximized);
        QTest::newRow("minimized no activate") << QByteArray("7") << int(Qt::WindowMinimized);
        QTest::newRow("unknown") << QByteArray("42") << int(Qt::WindowNoState);
    }

    void restoringWindowState() {
        QFETCH(QByteArray, showCmd);
        QFETCH(int, state);
        // Position values from another pixels-per-inch setting do not stop the state.
        WriteConfig("[TTestForm]\nShowCmd=" + showCmd + "\nPixelsPerInch=1\nNormPos=\"1,2,3,4\"\n");
        TTestForm form;
        form.show();
        // Only the minimized and maximized bits are compared, so other state bits such as active
        // do not matter.
        QCOMPARE(int(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)), state);
        form.Storage->SetActive(false);
    }

    void storedCheckBoxTexts_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("checked");
        // Case is ignored and blanks inside the quotes are trimmed, while "no" is not read as
        // false and leaves the box checked.
        QTest::newRow("false in lower case") << QByteArray("false") << false;
        QTest::newRow("no leaves it") << QByteArray("no") << true;
        QTest::newRow("blanks trimmed") << QByteArray("\"  FALSE \"") << false;
    }

    void storedCheckBoxTexts() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, checked);
        WriteConfig("[TTestForm]\nThumbnailsBox_Checked=" + stored + "\n");
        TTestForm form;
        QSignalSpy toggled(form.ThumbnailsBox, &QCheckBox::toggled);
        form.show();
        QCOMPARE(form.ThumbnailsBox->isChecked(), checked);
        // toggled fires only when the restore actually changes the check state.
        QCOMPARE(toggled.count(), checked ? 0 : 1);
        form.Storage->SetActive(false);
    }

    // The bad value is reported and the window stays at its designed place,
    // but the other values are read, and closing writes sound ones over it.
    void nonTextFlagsIsReportedAndBlocksNothingElse() {
        WriteConfig("[TTestForm]\nFlags=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\nNormPos=\"10,20,210,170\"\n"
                    "ThumbnailsBox_Checked=False\n");
        {
            TTestForm form;
            form.show();
            QCOMPARE(FReported, QStringList{QStringLiteral("Invalid data type for 'Flags'")});
            QCOMPARE(form.geometry(), QRect(100, 100, 300, 200));
            QVERIFY(!form.ThumbnailsBox->isChecked());
            QVERIFY(form.close());
        }
        // Closing writes a sound Flags=0 over the bad value, and the stored property keeps the
        // value read.
        QCOMPARE(StoredValue("TTestForm", "Flags"), QStringLiteral("0"));
        QCOMPARE(StoredValue("TTestForm", "ThumbnailsBox_Checked"), QStringLiteral("False"));
        FReported.clear();
        TTestForm next;
        next.show();
        QVERIFY(FReported.isEmpty());
        // The saved position is the designed one, since the stored one was never applied.
        QCOMPARE(next.geometry(), QRect(100, 100, 300, 200));
        next.Storage->SetActive(false);
    }

    void everyPropertyKindRoundTrips() {
        TTestForm form;
        // Holder and partner are children of the form, so the storage finds them there by object
        // name.
        auto* holder = new TPropHolder;
        holder->setParent(&form);
        holder->setObjectName(QStringLiteral("Holder"));
        auto* partner = new QObject(&form);
        partner->setObjectName(QStringLiteral("PartnerObj"));
        QStringList lines;
        for (const char* name :
             {"Number", "Letter", "Shape", "Flag", "Ratio", "Scale", "Text", "Options", "Any", "Lines", "Partner"})
            lines << QStringLiteral("Holder.") + QLatin1String(name);
        form.Storage->SetStoredProps(lines);
        holder->Number = -17;
        holder->Letter = QLatin1Char('Q');
        holder->Shape = TPropHolder::stTriangle;
        holder->Flag = true;
        holder->Ratio = 0.1;
        holder->Scale = 2.5f;
        holder->Text = QStringLiteral("some text");
        holder->Options = TPropHolder::opBold | TPropHolder::opUnderline;
        holder->Any = QStringLiteral("anything");
        holder->Lines = {QStringLiteral("one"), QStringLiteral("two")};
        holder->Partner = partner;
        form.show();
        QVERIFY(form.close());

        const QString section = QStringLiteral("TTestForm");
        QCOMPARE(StoredValue(section, "Holder_Number"), QStringLiteral("-17"));
        QCOMPARE(StoredValue(section, "Holder_Letter"), QStringLiteral("Q"));
        QCOMPARE(StoredValue(section, "Holder_Shape"), QStringLiteral("stTriangle"));
        QCOMPARE(StoredValue(section, "Holder_Flag"), QStringLiteral("True"));
        // Numbers are written in their shortest form with a dot: 0.1 and 2.5.
        QCOMPARE(StoredValue(section, "Holder_Ratio"), QStringLiteral("0.1"));
        QCOMPARE(StoredValue(section, "Holder_Scale"), QStringLiteral("2.5"));
        QCOMPARE(StoredValue(section, "Holder_Text"), QStringLiteral("some text"));
        // A flag set is written as a bracketed list of member names.
        QCOMPARE(StoredValue(section, "Holder_Options"), QStringLiteral("[opBold,opUnderline]"));
        QCOMPARE(StoredValue(section, "Holder_Any"), QStringLiteral("anything"));
        // A string list gets its own section, form section plus dot plus key, with a Count and
        // ItemN keys numbered from 0, so Item1 holds the second line.
        QCOMPARE(StoredValue("TTestForm.Holder_Lines", "Count"), QStringLiteral("2"));
        QCOMPARE(StoredValue("TTestForm.Holder_Lines", "Item1"), QStringLiteral("two"));
        // An object reference is written as its target's object name.
        QCOMPARE(StoredValue(section, "Holder_Partner"), QStringLiteral("PartnerObj"));

        TTestForm second;
        auto* copy = new TPropHolder;
        copy->setParent(&second);
        copy->setObjectName(QStringLiteral("Holder"));
        // A different object of the same name under the second form: the reference is resolved by
        // name, not by identity.
        auto* otherPartner = new QObject(&second);
        otherPartner->setObjectName(QStringLiteral("PartnerObj"));
        second.Storage->SetStoredProps(lines);
        second.show();
        QCOMPARE(copy->Number, -17);
        QCOMPARE(copy->Letter, QLatin1Char('Q'));
        QCOMPARE(copy->Shape, TPropHolder::stTriangle);
        QCOMPARE(copy->Flag, true);
        QCOMPARE(copy->Ratio, 0.1);
        QCOMPARE(copy->Scale, 2.5f);
        QCOMPARE(copy->Text, QStringLiteral("some text"));
        QCOMPARE(copy->Options, TPropHolder::opBold | TPropHolder::opUnderline);
        QCOMPARE(copy->Any, QVariant(QStringLiteral("anything")));
        QCOMPARE(copy->Lines, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(copy->Partner, otherPartner);
        second.Storage->SetActive(false);
    }

    void malformedPropertyTexts() {
        TPropHolder holder;
        holder.Number = 5;
        holder.Ratio = 1.5;
        holder.Shape = TPropHolder::stSquare;
        holder.Letter = QLatin1Char('z');
        holder.Options = TPropHolder::opItalic;
        TPropsStorage props;
        auto apply = [&](const char* name, const QString& text) {
            props.ApplyText(&holder, *TPropInfoList(&holder).Find(QLatin1String(name)), text);
        };
        apply("number", QStringLiteral("abc"));
        // Text that is no number sets 0 rather than keeping 5, and the lower-case name number
        // still finds Number.
        QCOMPARE(holder.Number, 0);
        apply("Ratio", QStringLiteral("1,5x"));
        // "1,5x" is refused, and the old 1.5 stays.
        QCOMPARE(holder.Ratio, 1.5);
        apply("Shape", QStringLiteral("hexagon"));
        // An unknown enum name keeps the value, while a known name matches in any case.
        QCOMPARE(holder.Shape, TPropHolder::stSquare);
        apply("Shape", QStringLiteral("STCIRCLE"));
        QCOMPARE(holder.Shape, TPropHolder::stCircle);
        apply("Letter", QString());
        // Empty text leaves a QChar unchanged.
        QCOMPARE(holder.Letter, QLatin1Char('z'));
        apply("Options", QStringLiteral("[ opUnderline , bogus opbold]"));
        // Blanks are skipped, unknown names ignored and known ones matched in any case; the parsed
        // set replaces the old one, so opItalic is gone.
        QCOMPARE(holder.Options, TPropHolder::opBold | TPropHolder::opUnderline);
        apply("Options", QStringLiteral("[]"));
        // "[]" gives the empty set.
        QCOMPARE(holder.Options, TPropHolder::TOptions());
    }

    void componentReferences() {
        TTestForm form;
        TTestForm other;
        other.setObjectName(QStringLiteral("OtherForm"));
        auto* target = new QObject(&other);
        target->setObjectName(QStringLiteral("Target"));
        TPropHolder holder;
        holder.setParent(&form);
        TPropsStorage props;
        const QMetaProperty partner = *TPropInfoList(&holder).Find(QStringLiteral("Partner"));

        holder.Partner = target;
        props.Owner = &form;
        // A target outside Owner is written as its form's name, a dot, and its own name.
        QCOMPARE(props.PropertyText(&holder, partner), QStringLiteral("OtherForm.Target"));
        // "(NULL)" clears the reference.
        props.ApplyText(&holder, partner, QStringLiteral("(NULL)"));
        QCOMPARE(holder.Partner, nullptr);
        props.ApplyText(&holder, partner, QStringLiteral("OtherForm.Target"));
        QCOMPARE(holder.Partner, target);
        // A form that cannot be found leaves the reference as it was, while a found form without
        // the named object clears it.
        props.ApplyText(&holder, partner, QStringLiteral("ClosedForm.Target"));
        QCOMPARE(holder.Partner, target);
        props.ApplyText(&holder, partner, QStringLiteral("OtherForm.Gone"));
        QCOMPARE(holder.Partner, nullptr);
        // A bare name is looked up among Owner's children.
        props.ApplyText(&holder, partner, QStringLiteral("ThumbnailsBox"));
        QCOMPARE(holder.Partner, form.ThumbnailsBox);
        form.Storage->SetActive(false);
        other.Storage->SetActive(false);
    }

    void activeControlAndIniFileStore() {
        QTemporaryDir dir;
        const QString iniFile = dir.filePath(QStringLiteral("form.ini"));
        auto makeForm = [&](TTestForm& form) {
            auto* edit = new QLineEdit(&form);
            edit->setObjectName(QStringLiteral("NameEdit"));
            form.Storage->SetUseRegistry(false);
            form.Storage->SetIniFileName(iniFile);
            // Only position and active control are chosen here, yet ThumbnailsBox_Checked is still
            // written, since stored properties do not depend on these options.
            form.Storage->SetOptions(TPlacementOption::fpPosition | TPlacementOption::fpActiveControl);
            return edit;
        };
        {
            TTestForm form;
            QLineEdit* edit = makeForm(form);
            int saved = 0;
            form.Storage->OnSavePlacement = [&](QObject* sender) {
                // The handler receives the storage itself and runs once for the close.
                QCOMPARE(sender, form.Storage);
                ++saved;
            };
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            edit->setFocus();
            QVERIFY(form.close());
            QCOMPARE(saved, 1);
        }
        QFile file(iniFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // Flags and ShowCmd open the form's section in the ini file.
        QVERIFY(content.contains("[TTestForm]\nFlags=0\nShowCmd=1\n"));
        // ActiveControl holds the object name of the widget that had focus.
        QVERIFY(content.contains("ActiveControl=NameEdit\n"));
        QVERIFY(content.contains("ThumbnailsBox_Checked=True\n"));

        TTestForm form;
        QLineEdit* edit = makeForm(form);
        // Focus starts elsewhere, so the restore must move it to NameEdit.
        form.ThumbnailsBox->setFocus();
        int restored = 0;
        form.Storage->OnRestorePlacement = [&](QObject*) { ++restored; };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // OnRestorePlacement runs once as the form is shown.
        QCOMPARE(restored, 1);
        QCOMPARE(form.focusWidget(), edit);
        form.Storage->SetActive(false);
    }

    void linksSaveAndLoadWithTheStoreOpen() {
        TTestForm form;
        form.Storage->SetIniSection(QStringLiteral("Main"));
        TIniLink link;
        QStringList calls;
        link.OnSaveState = [&](QObject*) {
            QVERIFY(link.StoreObject());
            link.StoreObject()->WriteString(link.SectionPrefix() + QStringLiteral("Bar"), QStringLiteral("V"),
                                            QStringLiteral("saved"));
            calls << QStringLiteral("save");
        };
        link.OnLoadState = [&](QObject*) {
            QVERIFY(link.StoreObject());
            calls << QStringLiteral("load");
        };
        link.SetStorage(form.Storage);
        // The prefix is the storage's section plus a backslash, so the link's own sections sit
        // under Main.
        QCOMPARE(link.SectionPrefix(), QStringLiteral("Main\\"));
        form.show();
        // The store is open only while the load and save handlers run, not between them.
        QVERIFY(!link.StoreObject());
        QVERIFY(form.close());
        // Loading happens on show and saving on close, once each.
        QCOMPARE(calls, (QStringList{QStringLiteral("load"), QStringLiteral("save")}));
        QCOMPARE(StoredValue("Main\\Bar", "V"), QStringLiteral("saved"));
        {
            TIniLink shortLived;
            // A link destroyed while still attached, before the storage is deleted below.
            shortLived.SetStorage(form.Storage);
        }
        // Deleting the storage detaches the remaining link: LinkedStorage becomes null and the
        // prefix empty.
        delete form.Storage;
        QCOMPARE(link.LinkedStorage(), nullptr);
        QCOMPARE(link.SectionPrefix(), QString());
    }
};

int main(int argc, char** argv) {
    // Never touch the user's own settings.
    QTemporaryDir config;
    // Set before the application object exists, so settings paths resolve under the temporary
    // folder.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The offscreen platform supplies the 800x800 screen that damagedPlacementGivesASaneWindow
    // checks.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    PlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlacementTest.moc"
