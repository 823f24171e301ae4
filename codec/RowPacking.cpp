// Row packing in vector registers: SSE2 (always there on x86-64) for 4-bit
// rows; for 1-bit rows AVX2 where the processor has it, since without a
// byte shuffle the eight pixels of a byte come out in the wrong bit order.
// The pixels left over at a row's end take the word-wide loops.
#include "codec/RowPacking.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vv {

namespace {

#if defined(__x86_64__)
// Packs the first width div 32 * 32 pixels; returns how many.
[[gnu::target("avx2")]] unsigned PackOf1BitAvx2(const std::uint8_t* bytes, std::uint8_t* packed, unsigned width) {
    // Reverses the bytes of every 8-pixel group, so that the mask of a
    // group holds its first pixel in the top bit.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                             0, 15, 14, 13, 12, 11, 10, 9, 8);
    unsigned x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + x));
        v = _mm256_slli_epi16(_mm256_shuffle_epi8(v, reverse), 7);
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        std::memcpy(packed + x / 8, &mask, 4);
    }
    return x;
}

const bool HasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

} // namespace

void PackRowOf1Bit(const std::uint8_t* bytes, std::uint8_t* packed, unsigned width, std::size_t stride) {
    unsigned x = 0;
#if defined(__x86_64__)
    if (HasAvx2) x = PackOf1BitAvx2(bytes, packed, width);
#endif
    for (; x + 8 <= width; x += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + x, 8);
        // Bit 0 of byte i lands in bit 7 - i of the top byte, without carries.
        packed[x >> 3] = static_cast<std::uint8_t>(((word & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
    }
    std::size_t used = x >> 3;
    if (x < width) {
        std::uint8_t last = 0;
        for (unsigned i = 0; x + i < width; ++i) last |= static_cast<std::uint8_t>((bytes[x + i] & 1) << (7 - i));
        packed[used++] = last;
    }
    std::memset(packed + used, 0, stride - used);
}

void PackRowOf4Bit(const std::uint8_t* bytes, std::uint8_t* packed, unsigned width, std::size_t stride) {
    const unsigned pairs = width / 2;
    unsigned i = 0;
#if defined(__x86_64__)
    const __m128i nibbles = _mm_set1_epi8(0x0F);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= pairs; i += 16) {
        // Each 16-bit lane: the even pixel's nibble over the odd one's, then
        // the low bytes of the lanes side by side.
        __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i)), nibbles);
        __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i + 16)), nibbles);
        a = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(a, 4), _mm_srli_epi16(a, 8)), lowBytes);
        b = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(b, 4), _mm_srli_epi16(b, 8)), lowBytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i + 4 <= pairs; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, bytes + 2 * i, 8);
        // Each 16-bit lane: the even pixel's nibble over the odd one's.
        word &= 0x0F0F0F0F0F0F0F0Fu;
        word = (word << 4 | word >> 8) & 0x00FF00FF00FF00FFu;
        // The four low bytes of the lanes side by side.
        word = (word | word >> 8) & 0x0000FFFF0000FFFFu;
        const auto four = static_cast<std::uint32_t>(word | word >> 16);
        std::memcpy(packed + i, &four, 4);
    }
    for (; i < pairs; ++i) packed[i] = static_cast<std::uint8_t>(bytes[2 * i] << 4 | (bytes[2 * i + 1] & 15));
    std::size_t used = pairs;
    if (width & 1) packed[used++] = static_cast<std::uint8_t>(bytes[width - 1] << 4);
    std::memset(packed + used, 0, stride - used);
}

} // namespace vv
