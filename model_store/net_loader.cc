#include "model_store/net_loader.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <caffe2/utils/proto_utils.h>

#include "model_store/base64.h"
#include "model_store/descramble.h"

namespace zq {
namespace {

std::uint64_t takeVarint(std::string_view& bytes) {
  std::uint64_t value = 0;
  bool more = true;
  for (int shift = 0; more && shift < 64 && !bytes.empty(); shift += 7) {
    value |= std::uint64_t{bytes.front() & 0x7FU} << shift;
    more = (bytes.front() & 0x80) != 0;
    bytes.remove_prefix(1);
  }
  return value;
}

// Caffe2's parse takes a zero or end-of-group tag between two fields for the end of the message,
// drops the rest and reports success. This steps over the fields to look for such a tag.
bool endsEarly(std::string_view bytes) {
  enum WireType : std::uint8_t { kVarint = 0, kFixed64 = 1, kSized = 2, kFixed32 = 5 };
  while (!bytes.empty()) {
    const auto tag = static_cast<std::uint32_t>(takeVarint(bytes));  // All that protobuf keeps.
    const std::uint32_t type = tag & 7;
    std::uint64_t size = 0;
    if (tag != 0 && type == kVarint) {
      takeVarint(bytes);
    } else if (type == kSized) {
      size = takeVarint(bytes);
    } else if (type == kFixed32 || type == kFixed64) {
      size = type == kFixed32 ? 4 : 8;
    } else {
      return true;
    }
    bytes.remove_prefix(std::min(size, bytes.size()));
  }
  return false;
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the provider is handed over.
caffe2::NetDef loadNetDef(NetTextProvider provider) {
  // The copy of the text is a temporary, gone before the message takes up memory.
  std::string bytes = base64Decode(std::string(provider()));
  descramble(bytes.data(), bytes.size());

  caffe2::NetDef net;
  if (!caffe2::ParseProtoFromLargeString(bytes, &net) || endsEarly(bytes)) {
    throw std::runtime_error("The embedded network does not parse as a Caffe2 NetDef");
  }
  return net;
}

}  // namespace zq
