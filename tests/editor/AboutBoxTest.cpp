// The about box: version text, number format of the memory figures, icon.
#include "EditorTestSupport.h"

#include "editor/About.h"
#include "editor/MainWindow.h"
#include "editor/SystemInfo.h"

#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace vv {

// Qt Test runs the private slots in order. A slot ending in _data supplies the rows for the slot
// of the same name, and QFETCH reads them there.
class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    // The rows expect the minor number in two digits: 1 as 01, 0 as 00, and 10 as 10.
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
        // The figures are in KB. 64 * 1024 = 65536 must print with a comma every three digits,
        // while a fraction prints as given, with no trailing zeros.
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
        // The memory size must be non-zero; the percentage only has to carry its unit.
        QVERIFY(box->FMemSize->text() != QStringLiteral("0 KB"));
        QVERIFY(box->FPercent->text().endsWith(QStringLiteral(" %")));
    }

    // From the main window (here in the screen's corner): the program's icon,
    // and the box centred on the screen rather than over the window.
    void boxOfTheProgramShowsItsIconCentredOnTheScreen() {
        // Placing the window in the screen's corner makes its centre differ from the screen's, so
        // the check below can tell the two placements apart.
        TVavavezoForm form;
        form.move(0, 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QImage icon;
        QRect placed;
        // The handler runs once the box is open modally. It records the icon and geometry, then
        // closes the modal so that AboutBtnClick below can return.
        WhenModal([&icon, &placed](QWidget* modal) {
            if (auto* box = qobject_cast<TAboutDialog*>(modal)) {
                icon = box->FProgramIcon->pixmap().toImage();
                placed = box->geometry();
            }
            modal->close();
        });
        form.AboutBtnClick();
        // The expected icon is the resource taken at 32 x 32. Both images are converted to ARGB32,
        // so a difference in pixel format alone cannot fail the comparison.
        const QImage programIcon = QIcon(QStringLiteral(":/MAINICON")).pixmap(32, 32).toImage();
        QVERIFY(!programIcon.isNull());
        QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32), programIcon.convertToFormat(QImage::Format_ARGB32));
        const QPoint screenCentre = form.screen()->geometry().center();
        QVERIFY2(NearlyCentred(placed, screenCentre),
                 qPrintable(QStringLiteral("box at %1,%2").arg(placed.x()).arg(placed.y())));
    }
};

static TRegisterTest<AboutBoxTest> registration;

} // namespace vv

#include "AboutBoxTest.moc"
