#pragma once

namespace zq {

// Caffe2 computes on OpenMP's threads, and a forked child would wait for them forever. From the
// first call on, they end before every fork; each side starts its own when it next needs them.
void prepareForForks();

}  // namespace zq
