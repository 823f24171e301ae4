/*
 * Maps an exception to the address its throw recorded. It also maps any code address to a module
 * name and an offset from that module's load base, found through dladdr.
 */
#include "ExceptionAddress.h"

#include "ThrowRecorder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

namespace vv {

namespace {

QString ShortModuleName(const QString& path) {
    // With no '/' in the path, lastIndexOf gives -1, so the whole path is kept.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.left(260);
}

} // namespace

std::uintptr_t ExceptionAddress(const std::exception& e) {
    // The runtime knows the thrown object by its most-derived address.
    return vv_ThrowAddressOf(dynamic_cast<const void*>(&e));
}

TModuleAddress ModuleOfAddress(std::uintptr_t address) {
    TModuleAddress result;
    Dl_info info{};
    if (address != 0 && dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] != '\0') {
        result.RelativeAddress = address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        result.ModuleName = ShortModuleName(QString::fromLocal8Bit(info.dli_fname));
        return result;
    }
    // Falls back to the running program's path: from Qt when an application object exists, else
    // from the /proc/self/exe link.
    QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                   : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    result.ModuleName = ShortModuleName(program);
    result.RelativeAddress = address != 0 ? address - 0x1000 : 0;
    return result;
}

} // namespace vv
