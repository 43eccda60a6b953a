#pragma once

#include <functional>

#include <caffe2/proto/caffe2_pb.h>

namespace zq {

// Returns a NUL-terminated network text, never null, that stays unchanged while it is loaded.
using NetTextProvider = std::function<const char*()>;

// Calls `provider` once, then decodes, descrambles and parses a copy of its text. An empty text
// gives an empty message. Throws std::runtime_error if the bytes are no NetDef.
caffe2::NetDef loadNetDef(NetTextProvider provider);

}  // namespace zq
