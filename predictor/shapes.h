#pragma once

#include <cstdint>
#include <vector>

namespace zq {

// The only shape of input that is accepted.
inline const std::vector<std::int64_t> kInputShape{1, 3, 112, 112};

// The usual shape of the output. A network that gives another one has the last word.
inline const std::vector<std::int64_t> kOutputShape{1, 512};

}  // namespace zq
