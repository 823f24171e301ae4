// The about box: version text, number format of the memory figures, icon.
#include "EditorTestSupport.h"

#include "editor/About.h"
#include "editor/SystemInfo.h"

#include <QLabel>
#include <QTest>

namespace vv {

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void versionText_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.01") << 1 << 1 << QStringLiteral("Version 1.01");
        QTest::newRow("2.10") << 2 << 10 << QStringLiteral("Version 2.10");
        QTest::newRow("1.00") << 1 << 0 << QStringLiteral("Version 1.00");
    }
    void versionText() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        QCOMPARE(VersionText(major, minor), text);
    }

    void memoryFiguresUseThousandsSeparators() {
        QCOMPARE(FormatThousands(64.0 * 1024), QStringLiteral("65,536"));
        QCOMPARE(FormatThousands(4.0 * 1024 * 1024), QStringLiteral("4,194,304")); // 4 GiB in KB
        QCOMPARE(FormatThousands(1234.5), QStringLiteral("1,234.5"));
        QCOMPARE(FormatThousands(0.25), QStringLiteral("0.25"));
    }

    void boxShowsProductSystemAndMemory() {
        const std::unique_ptr<TAboutDialog> box = CreateAboutBox();
        box->SetVersionText(1, 1);
        box->SetProductAndIcon(QStringLiteral("R&D Tool"), QIcon());
        QCOMPARE(box->FProductVersion->text(), QStringLiteral("Version 1.01"));
        QCOMPARE(box->FProductName->text(), QStringLiteral("R&D Tool")); // "&" shown as it is
        QVERIFY(!box->FProgramIcon->pixmap().isNull());                  // the default application icon
        QVERIFY(!box->FSystemLine->text().isEmpty());
        QVERIFY(box->FMemSize->text().endsWith(QStringLiteral(" KB")));
        QVERIFY(box->FMemSize->text() != QStringLiteral("0 KB"));
        QVERIFY(box->FPercent->text().endsWith(QStringLiteral(" %")));
    }
};

static TRegisterTest<AboutBoxTest> registration;

} // namespace vv

#include "AboutBoxTest.moc"
