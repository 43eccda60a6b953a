#pragma once

#include <string>

namespace zq {

// The two embedded networks, each the base64 text of a scrambled binary caffe2::NetDef.
//
// The first call builds the text; every call returns the same NUL-terminated characters, which
// stay valid until the process exits. Any thread may call. If building throws, the next call
// starts again.
const char* initNetText();
const char* predictNetText();

// Return the whole text. tools/pack_network.py generates their definitions; linking other ones
// gives the module another network.
std::string buildInitNetText();
std::string buildPredictNetText();

}  // namespace zq
