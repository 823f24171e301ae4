// Every caption of the main window and the about box shows whole at the font
// the program runs with: all three tabs without scroll arrows, and labels,
// check boxes and value fields wide enough and uncovered.
#include "CaptionCheck.h"
#include "EditorTestSupport.h"

#include "editor/About.h"
#include "editor/MainWindow.h"
#include "services/SpinEdit.h"

#include <QTabWidget>
#include <QTest>

namespace vv {

class CaptionsTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowShowsEveryCaptionWhole() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(CutCaptions(&form).isEmpty(), qPrintable(CutCaptions(&form).join(QLatin1Char('\n'))));
        InsertFrames(form, dir, 5);
        // Five-digit values in the value fields.
        form.ImageLeft->SetValue(32767);
        for (QWidget* page : {form.OptionsTab, form.AnimationTab, form.ImageTab}) {
            form.Pages->setCurrentWidget(page);
            QCOMPARE(form.Pages->currentWidget(), page);
            const QStringList cut = CutCaptions(&form);
            QVERIFY2(cut.isEmpty(), qPrintable(page->objectName() + QLatin1Char('\n') + cut.join(QLatin1Char('\n'))));
        }
    }

    void aboutBoxShowsEveryCaptionWhole() {
        const std::unique_ptr<TAboutDialog> box = CreateAboutBox();
        box->SetVersionText(1, 0);
        box->SetNoticeTexts(QStringLiteral("Animated GIF editor"), QStringLiteral("ZD"), 2026);
        box->SetProductAndIcon(QStringLiteral("ZD Gif Vavavezo"), QIcon());
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QStringList cut = CutCaptions(box.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

static TRegisterTest<CaptionsTest> registration;

} // namespace vv

#include "CaptionsTest.moc"
