#pragma once

#include <string>

namespace zq {

// The standard alphabet of RFC 4648. A character's value is its position.
extern const std::string kBase64Alphabet;

// Decodes `text` up to its end or its first character outside the alphabet, '=' included, whatever
// the locale. A last group of n < 4 characters gives n - 1 bytes. No content is an error.
std::string base64Decode(const std::string& text);

}  // namespace zq
