#pragma once
// Every C++ throw of the program passes through a recorder that notes the
// thrown object and the code address of the throw, for the last few throws of
// each thread. The recorder lives in a unit of its own because it replaces the
// runtime's throw entry and must not see the runtime's own declaration of it.
#include <cstdint>

extern "C" {
// The throw address recorded for a thrown object (its most-derived address),
// or 0 when it is no longer among the recent throws of this thread.
std::uintptr_t vv_ThrowAddressOf(const void* thrownObject);
}
