// Optional command arguments: a value of another JSON type counts as absent.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"

namespace {

using Json = nlohmann::json;

// Every row asks all three getters for the same key, so a value that one accepts is also shown to
// be refused by the others. There is no conversion between types: the text "120" is no number,
// "true" in quotes is no bool and neither is 1.
TEST(ArgHelpers, OnlyTheExpectedTypeCounts) {
  const Json args = Json::parse(R"({"b": true, "n": 3, "f": 3.0, "s": "120", "t": "true", "one": 1,
                                    "null": null, "empty": "", "B": false,
                                    "big": 18446744073709551615, "neg": -2})");
  // An empty optional means the argument counts as absent. "big" is the largest 64-bit unsigned
  // value; a double cannot hold it exactly, but the expected literal rounds the same way, so the
  // two compare equal.
  struct Case {
    const char* key;
    std::optional<bool> b;
    std::optional<double> f;
    std::optional<std::string> s;
  } cases[] = {
      {"b", true, std::nullopt, std::nullopt},
      {"B", false, std::nullopt, std::nullopt},
      {"n", std::nullopt, 3.0, std::nullopt},
      {"f", std::nullopt, 3.0, std::nullopt},
      {"big", std::nullopt, 18446744073709551615.0, std::nullopt},
      {"neg", std::nullopt, -2.0, std::nullopt},
      {"s", std::nullopt, std::nullopt, "120"},
      {"t", std::nullopt, std::nullopt, "true"},
      {"one", std::nullopt, 1.0, std::nullopt},
      {"empty", std::nullopt, std::nullopt, ""},
      {"null", std::nullopt, std::nullopt, std::nullopt},
      {"missing", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands::arg_bool(args, c.key), c.b) << c.key;
    EXPECT_EQ(commands::arg_f64(args, c.key), c.f) << c.key;
    EXPECT_EQ(commands::arg_str(args, c.key), c.s) << c.key;
  }
}

// The three modes differ in what they drop: counts keeps even "", empty_absent drops only "", and
// absent also drops text made of blanks alone. Text that is kept comes back untrimmed, as " a "
// shows.
TEST(ArgHelpers, BlankTextsAndNaNs) {
  const Json args = {{"empty", ""}, {"spaces", " \t "}, {"word", " a "}, {"nan", std::nan("")}};
  using commands::Blank;
  struct Case {
    const char* key;
    Blank blank;
    std::optional<std::string> s;
  } cases[] = {
      {"empty", Blank::counts, ""},
      {"empty", Blank::empty_absent, std::nullopt},
      {"empty", Blank::absent, std::nullopt},
      {"spaces", Blank::empty_absent, " \t "},
      {"spaces", Blank::absent, std::nullopt},
      {"word", Blank::absent, " a "},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::arg_str(args, c.key, c.blank), c.s) << c.key;
  // A NaN built in code never reaches a command as a number.
  EXPECT_EQ(commands::arg_f64(args, "nan"), std::nullopt);
  // The required form turns absence into an error that names the key.
  EXPECT_EQ(commands::req_f64(args, "nan").error(), "missing number 'nan'");
}

// Looking up a key must give nothing here, without throwing, even for the JSON text "b", which
// equals the key.
TEST(ArgHelpers, ArgumentsThatAreNoObjectHaveNoKeys) {
  for (const Json& args : {Json::array({1, 2}), Json("b"), Json(nullptr), Json::object(), Json(true)}) {
    EXPECT_EQ(commands::arg_bool(args, "b"), std::nullopt) << args;
    EXPECT_EQ(commands::arg_f64(args, "b"), std::nullopt) << args;
    EXPECT_EQ(commands::arg_str(args, "b"), std::nullopt) << args;
  }
}

}  // namespace
