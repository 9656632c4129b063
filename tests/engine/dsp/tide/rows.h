#pragma once
// Parameter rows of the synthesizer by name, and the whole table at its defaults.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/dsp/tide/parameters.h"

namespace tide_test {

// The row named `name`; a missing name fails the test and gives row 0.
inline std::size_t row_of(std::string_view name) {
  const auto r = dsp::tide::index(name);
  EXPECT_TRUE(r.has_value()) << name;
  return r.value_or(0);
}

inline std::array<float, dsp::tide::kRows> defaults() {
  std::array<float, dsp::tide::kRows> v{};
  for (std::size_t r = 0; r < dsp::tide::kRows; ++r) v[r] = float(dsp::tide::PARAMS[r].default_value);
  return v;
}

}  // namespace tide_test
