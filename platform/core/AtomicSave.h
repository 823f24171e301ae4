#pragma once
// Saving a whole file so that neither a failure nor a killed program leaves a
// damaged file or a stray temporary behind.
#include "Streams.h"

#include <functional>
#include <string>

namespace vv {

// Builds the whole file content in memory through write, then puts it in place:
//  - a symbolic link is followed: its target is replaced and the link stays;
//  - anything but a regular file (a folder, a pipe, a device) is refused;
//  - a file is replaced by renaming a finished temporary in the same folder
//    over it, keeping its mode and, where allowed, its owner. The temporary
//    has no name until it is complete where the file system allows that;
//    named temporaries that a killed save left behind are removed;
//  - a file with several hard links is rewritten in place, so that every
//    name sees the new content (the old bytes go back if writing fails).
// Any failure leaves the old file as it was, with EFCreateError naming the file.
void SaveToFileAtomically(const std::string& fileName, const std::function<void(TStream&)>& write);

} // namespace vv
