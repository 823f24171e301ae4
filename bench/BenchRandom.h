#pragma once
// The benchmarks' inputs come from one small deterministic generator, so
// every run (and the tests that reuse the inputs) sees the same pictures.
#include <cstdint>

namespace vv::bench {

// A small deterministic generator (xorshift32).
class Random {
public:
    explicit Random(std::uint32_t seed) : FState(seed) {}
    std::uint32_t Next() {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return FState;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t FState;
};

} // namespace vv::bench
