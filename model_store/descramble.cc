#include "model_store/descramble.h"

namespace zq {

void descramble(char* data, std::uint64_t count) {
  if (count == 0) {
    return;
  }
  // From the end, so that each byte's predecessor is still scrambled.
  for (std::uint64_t k = count - 1; k > 0; --k) {
    data[k] = static_cast<char>(data[k] ^ data[k - 1]);
  }
  data[0] ^= kChainSeed;
}

}  // namespace zq
