#pragma once
// SHA-256 of a byte sequence as 64 lowercase hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vv::tool {

class Sha256 {
public:
    Sha256();
    void Update(const std::uint8_t* data, std::size_t size);
    // Finishes the digest; the object must not be updated afterwards.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* block);

    std::uint32_t FState[8];
    std::uint8_t FBuffer[64];
    std::size_t FBuffered = 0;
    std::uint64_t FLength = 0;
};

std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

} // namespace vv::tool
