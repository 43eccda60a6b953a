#include "model_store/net_texts.h"

namespace zq {

const char* initNetText() {
  static const std::string text = buildInitNetText();
  return text.c_str();
}

const char* predictNetText() {
  static const std::string text = buildPredictNetText();
  return text.c_str();
}

}  // namespace zq
