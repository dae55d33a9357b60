// Rational and integer helpers the library headers define as inline code; written here so that they go
// through the bound functions.
#pragma once

#include <cmath>
#include <cstdint>

#include "media/Av.h"

namespace zephrion {

// 1, 0 or -1 by the sign of a.num x b.den - b.num x a.den.
inline int CompareRational(AVRational a, AVRational b) {
  const int64_t difference = static_cast<int64_t>(a.num) * b.den - static_cast<int64_t>(b.num) * a.den;
  return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}

inline double RationalToDouble(AVRational value) { return value.num / static_cast<double>(value.den); }

inline int ClipInt(int value, int minimum, int maximum) {
  return value < minimum ? minimum : (value > maximum ? maximum : value);
}

// Nearest fraction to X whose numerator and denominator do not pass Maximum. Not-a-number gives 0/0 and a
// value too large for the 61-bit scaling gives +-1/0 (infinity) instead of an undefined shift.
inline AVRational DoubleToRational(double x, int maximum) {
  if (std::isnan(x)) return AVRational{0, 0};
  const double exponentValue = std::round(std::log2(std::fabs(x) + 1e-20));
  if (!(exponentValue <= 61)) return AVRational{x < 0 ? -1 : 1, 0};
  const int exponent = exponentValue < 0 ? 0 : static_cast<int>(exponentValue);
  const int64_t denominator = INT64_C(1) << (61 - exponent);
  const int64_t numerator = std::llround(x * static_cast<double>(denominator) + 0.5);
  AVRational result;
  av::av_reduce(&result.num, &result.den, numerator, denominator, maximum);
  return result;
}

}  // namespace zephrion
