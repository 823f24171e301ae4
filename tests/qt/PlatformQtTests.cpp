/*
 * Runs the three QtTest classes one after another under a single TApplication, and ORs their
 * statuses so that any failure fails the program.
 */
#include "PlatformQtTests.h"

#include "platform/qt/Application.h"

#include <QTest>

int main(int argc, char** argv) {
    vv::TApplication app(argc, argv);
    int status = 0;
    {
        BitmapBridgeTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        ExceptionAddressTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        // Last: it ends with a quit request.
        ApplicationTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}
