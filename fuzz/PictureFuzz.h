#pragma once
// Shared body of the picture format fuzz targets: load the bytes into a
// fresh picture; a clear failure is fine, anything else is a finding.
#include "platform/core/Exceptions.h"
#include "platform/core/Graphics.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <memory>

namespace vv::fuzz {

template <class TPictureClass> int LoadPicture(const std::uint8_t* data, std::size_t size) {
    auto picture = std::make_unique<TPictureClass>();
    TReadOnlyMemoryStream stream(data, size);
    try {
        picture->LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    // A loaded picture must describe itself consistently.
    if (!picture->Empty() && (picture->Width() <= 0 || picture->Height() <= 0)) __builtin_trap();
    return 0;
}

} // namespace vv::fuzz
