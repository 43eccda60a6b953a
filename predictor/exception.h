#pragma once

#include <exception>
#include <string>

namespace zq {

// A failure that the predictor itself detects. The text is all that it carries.
struct Exception : std::exception {
  explicit Exception(const char* text) : message(text) {}

  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
};

}  // namespace zq
