#include "model_store/net_loader.h"

#include <stdexcept>
#include <string>

#include <caffe2/utils/proto_utils.h>

#include "model_store/base64.h"
#include "model_store/descramble.h"

namespace zq {

caffe2::NetDef loadNetDef(NetTextProvider provider) {
  std::string bytes = base64Decode(provider());
  descramble(bytes.data(), bytes.size());

  caffe2::NetDef net;
  if (!caffe2::ParseProtoFromLargeString(bytes, &net)) {
    throw std::runtime_error("The embedded network does not parse as a Caffe2 NetDef");
  }
  return net;
}

}  // namespace zq
