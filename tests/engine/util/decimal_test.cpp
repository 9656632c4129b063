/*
 * Checks by table which texts count as a decimal number and what value they give.
 */
#include "engine/util/decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(DecimalNumber, ReadsTheUsualNotationOnly) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // The whole text must be the number, so a space at either end refuses it. 1e400 is beyond a
  // double and gives nothing, not infinity. The accepted values are exact in binary, so they can
  // be compared with ==.
  const Case cases[] = {
      {"3", 3.0},
      {"+2", 2.0},
      {"-1.5", -1.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"2.5E-1", 0.25},
      {"-0", -0.0},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-5", std::nullopt},
      {"--1", std::nullopt},
      {"0x40", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e400", std::nullopt},
      {"1-2", std::nullopt},
      {".", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(util::decimal_number(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
