#pragma once
// A number for a JSON answer: the value, or null where it is not finite (JSON has no NaN or
// infinity). Include only where the JSON library is already in use.

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/util/rounding.h"

namespace util {

inline nlohmann::json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// The value rounded to `decimals` places (round_to), or null where that is not finite.
inline nlohmann::json rounded(double value, int decimals) {
  return finite_or_null(round_to(value, decimals));
}

}  // namespace util
