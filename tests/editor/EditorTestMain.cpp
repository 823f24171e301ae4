// Runs every editor test class offscreen, with a private settings folder.
#include "EditorTestSupport.h"

#include "formats/PictureFormats.h"
#include "platform/qt/Application.h"

#include <QLocale>
#include <QTest>

int main(int argc, char** argv) {
    // The folder stays alive until main returns, so every test class keeps its settings inside it.
    // Both variables are set before the application object is built, and the platform is read when
    // that object is built.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fixed locale keeps the number and text formats that the tests compare the same on every
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    vv::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("ZD Gif Vavavezo"));
    vv::RegisterPictureFormats();
    int failures = 0;
    // Each factory makes a fresh test object, and the unique_ptr destroys it before the next class
    // runs.
    for (const auto& create : vv::TestClasses()) {
        const std::unique_ptr<QObject> test = create();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    // The summed failure counts collapse to exit code 1 when any class had a failure.
    return failures == 0 ? 0 : 1;
}
