#pragma once
// Rows of 8-bit pixels packed into rows of 1 or 4 bits per pixel.
#include <cstddef>
#include <cstdint>

namespace vv {

// Packs width pixels of one byte each into a row of 1-bit pixels, the first
// pixel in the most significant bit, keeping bit 0 of every byte; the bytes
// after the pixels, up to stride, become zero.
void PackRowOf1Bit(const std::uint8_t* bytes, std::uint8_t* packed, unsigned width, std::size_t stride);

// Packs width pixels of one byte each into a row of 4-bit pixels, even
// columns in the high nibbles, keeping the low 4 bits of every byte; the
// bytes after the pixels, up to stride, become zero.
void PackRowOf4Bit(const std::uint8_t* bytes, std::uint8_t* packed, unsigned width, std::size_t stride);

} // namespace vv
