#include "model_store/base64.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zq {

const std::string kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// All bits set, so that a group with a foreign character is too large for its 24 bits.
constexpr std::uint32_t kForeign = ~std::uint32_t{0};

const std::array<std::uint32_t, 256> kValues = [] {
  std::array<std::uint32_t, 256> values{};
  values.fill(kForeign);
  for (std::uint32_t value = 0; value < kBase64Alphabet.size(); ++value) {
    values[static_cast<unsigned char>(kBase64Alphabet[value])] = value;
  }
  return values;
}();

std::uint32_t valueOf(char character) { return kValues[static_cast<unsigned char>(character)]; }

// Writes the highest `count` bytes of a 24-bit group and returns the position after them.
char* writeGroup(std::uint32_t group, int count, char* out) {
  for (int i = 0; i < count; ++i) {
    *out++ = static_cast<char>(group >> (16 - 8 * i));
  }
  return out;
}

}  // namespace

std::string base64Decode(const std::string& text) {
  std::string bytes(text.size() * 3 / 4, '\0');
  char* out = bytes.data();
  const char* in = text.data();
  const char* const end = in + text.size();

  for (; end - in >= 4; in += 4) {
    const std::uint32_t group =
        valueOf(in[0]) << 18 | valueOf(in[1]) << 12 | valueOf(in[2]) << 6 | valueOf(in[3]);
    if (group >> 24 != 0) {
      break;
    }
    out = writeGroup(group, 3, out);
  }

  // At most three characters are left before the end or the foreign character.
  std::uint32_t group = 0;
  int count = 0;
  for (; in != end && valueOf(*in) != kForeign; ++in, ++count) {
    group |= valueOf(*in) << (18 - 6 * count);
  }
  out = writeGroup(group, count - 1, out);

  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

}  // namespace zq
