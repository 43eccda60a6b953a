#pragma once

#include <cstdint>

namespace zq {

// Stands in for the byte before the first. tools/pack_network.py reads its value from this line.
constexpr char kChainSeed = 0x5B;

// Undoes, in place, the running XOR chain s[k] = p[k] ^ s[k - 1] over `count` bytes.
void descramble(char* data, std::uint64_t count);

}  // namespace zq
