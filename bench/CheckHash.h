#pragma once
// The folding of the check-only hash cases: a speed-up must leave a case's
// hash as it was, so every case mixes its values in the same way.

#include <cstdint>
#include <cstring>

namespace bench_hash {

inline uint64_t mixHash(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash * 0x100000001b3ull;
}

inline uint64_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace bench_hash
