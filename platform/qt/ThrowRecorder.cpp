// Deliberately includes nothing that declares the runtime's throw entry.
#include "ThrowRecorder.h"

#include <cstdlib>
#include <dlfcn.h>

namespace {

struct TThrowRecord {
    const void* Object;
    std::uintptr_t Address;
};
constexpr unsigned RecordCount = 16;
thread_local TThrowRecord recentThrows[RecordCount];
thread_local unsigned nextThrow = 0;

using ThrowFunction = void (*)(void*, void*, void (*)(void*));

ThrowFunction RuntimeThrow() {
    static ThrowFunction runtimeThrow = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return runtimeThrow;
}

} // namespace

extern "C" std::uintptr_t vv_ThrowAddressOf(const void* thrownObject) {
    for (unsigned i = 1; i <= RecordCount; ++i) {
        const TThrowRecord& record = recentThrows[(nextThrow - i) % RecordCount];
        if (record.Object == thrownObject) return record.Address;
    }
    return 0;
}

// The runtime's throw entry: note where the throw happened (the return
// address lies in the throwing function), then throw as the runtime does.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
    const ThrowFunction runtimeThrow = RuntimeThrow();
    if (!runtimeThrow) std::abort();
    recentThrows[nextThrow % RecordCount] = {object, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
    ++nextThrow;
    runtimeThrow(object, type, destructor);
    __builtin_unreachable();
}
