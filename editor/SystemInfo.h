#pragma once
// What the about box tells of the machine: the operating system and the
// physical memory.
#include <QString>

#include <cstdint>

namespace vv {

// One line naming the running system, e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0".
QString GetSystemVersionText();

struct TMemoryStatus {
    std::uint64_t TotalPhysical = 0; // bytes
    int MemoryLoad = 0;              // percent of the physical memory in use
};

// The system's own counters; zero figures when they cannot be read.
TMemoryStatus GetMemoryStatus();

// A number with the user's thousands separator and at most two decimals,
// none when whole (the format ",0.##").
QString FormatThousands(double value);

} // namespace vv
