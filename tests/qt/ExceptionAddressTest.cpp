/*
 * Checks that ExceptionAddress recovers where an exception was thrown, and that ModuleOfAddress
 * names the binary holding that address along with the offset from the binary's load base. This is
 * checked for a throw in the test program, for an exception that was never thrown, and for a throw
 * inside the C++ runtime.
 */
#include "PlatformQtTests.h"

#include "platform/core/Exceptions.h"
#include "platform/qt/ExceptionAddress.h"

#include <QFileInfo>
#include <QTest>

#include <dlfcn.h>
#include <vector>

using namespace vv;

namespace {
// noinline keeps the throw in this function's own code, inside the test program's binary.
[[gnu::noinline]] void FailHere() { throw EReadError(SReadError); }
} // namespace

void ExceptionAddressTest::throwAddressLiesInThrowingModule() {
    try {
        FailHere();
        QFAIL("no exception");
    } catch (const std::exception& e) {
        const std::uintptr_t address = ExceptionAddress(e);
        QVERIFY(address != 0);
        // The address lies in this test program, right after the throw call.
        Dl_info info{};
        QVERIFY(dladdr(reinterpret_cast<void*>(address), &info) != 0);
        const TModuleAddress module = ModuleOfAddress(address);
        QCOMPARE(module.ModuleName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        // The relative address is the throw address minus the module base that dladdr reports.
        QCOMPARE(module.RelativeAddress, address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    }
}

void ExceptionAddressTest::unknownExceptionHasNoAddress() {
    // An exception object that was never thrown has no address, and address 0 maps to the program
    // itself with offset 0.
    const EAbort neverThrown;
    QCOMPARE(ExceptionAddress(neverThrown), std::uintptr_t(0));
    const TModuleAddress module = ModuleOfAddress(0);
    QCOMPARE(module.RelativeAddress, std::uintptr_t(0));
    QCOMPARE(module.ModuleName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void ExceptionAddressTest::libraryThrowNamesLibrary() {
    try {
        std::vector<int> v;
        (void)v.at(3); // thrown inside the C++ runtime library
        QFAIL("no exception");
    } catch (const std::exception& e) {
        const std::uintptr_t address = ExceptionAddress(e);
        QVERIFY(address != 0);
        QVERIFY2(ModuleOfAddress(address).ModuleName.startsWith("libstdc++"),
                 qPrintable(ModuleOfAddress(address).ModuleName));
    }
}
