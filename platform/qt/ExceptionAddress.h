#pragma once
// Where an exception was raised: the code address of its throw, recorded for
// the last few exceptions thrown on each thread, and the module that holds an
// address.
#include <QString>

#include <cstdint>
#include <exception>

namespace vv {

// The address of the throw that created e, or 0 when it is not known (thrown
// too long ago, or from another thread).
std::uintptr_t ExceptionAddress(const std::exception& e);

// The file name of the loaded module (program or shared library) that holds
// address and the address relative to that module's load base. For an address
// no module holds: the program's own name and, unless the address is null,
// the address minus 0x1000. The name is cut after its last "/" and to at most
// 260 characters.
struct TModuleAddress {
    std::uintptr_t RelativeAddress = 0;
    QString ModuleName;
};
TModuleAddress ModuleOfAddress(std::uintptr_t address);

} // namespace vv
