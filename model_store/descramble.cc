#include "model_store/descramble.h"

#include <cstring>

namespace zq {
namespace {

// XORs each byte of the Word at `at` with the byte before it.
template <typename Word>
void unchain(char* at) {
  Word word;
  Word predecessors;
  std::memcpy(&word, at, sizeof(Word));
  std::memcpy(&predecessors, at - 1, sizeof(Word));
  word ^= predecessors;
  std::memcpy(at, &word, sizeof(Word));
}

}  // namespace

void descramble(char* data, std::uint64_t count) {
  // From the end, so that each byte's predecessor is still scrambled.
  for (; count > 8; count -= 8) {
    unchain<std::uint64_t>(data + count - 8);
  }
  for (; count > 1; --count) {
    unchain<std::uint8_t>(data + count - 1);
  }
  if (count == 1) {
    data[0] ^= kChainSeed;
  }
}

}  // namespace zq
