#include "engine/catalog/args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;

TEST(Args, RequiredText) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      // arguments, expected text or "!error"
      {R"({"clip":"c1"})", "c1"}, {R"({"clip":""})", ""}, {R"({"clip":5})", "!"}, {R"({"clip":null})", "!"},
      {R"({"Clip":"c1"})", "!"},  {R"({})", "!"},         {R"(null)", "!"},       {R"(["clip"])", "!"},
  };
  for (const auto& [args, want] : cases) {
    const auto got = commands::req_str(Json::parse(args), "clip");
    if (std::string(want) == "!") {
      ASSERT_FALSE(got.ok()) << args;
      EXPECT_EQ(got.error(), "missing 'clip'");
    } else {
      ASSERT_TRUE(got.ok()) << args;
      EXPECT_EQ(got.value(), want);
    }
  }
}

TEST(Args, RequiredNumber) {
  for (const auto& [args, want] : std::vector<std::pair<const char*, double>>{{R"({"time":3})", 3.0},
                                                                              {R"({"time":-3})", -3.0},
                                                                              {R"({"time":2.5})", 2.5},
                                                                              {R"({"time":1e3})", 1000.0}}) {
    const auto got = commands::req_f64(Json::parse(args), "time");
    ASSERT_TRUE(got.ok()) << args;
    EXPECT_EQ(got.value(), want);
  }
  for (const char* args : {R"({"time":"3"})", R"({"time":true})", R"({})", R"(null)", R"(4)"}) {
    const auto got = commands::req_f64(Json::parse(args), "time");
    ASSERT_FALSE(got.ok()) << args;
    EXPECT_EQ(got.error(), "missing number 'time'");
  }
}

TEST(Args, Params) {
  struct Case {
    const char* args;
    const char* error;  // nullptr: success
    bool present;
    dsp::ParamMap map;
  };
  const std::vector<Case> cases = {
      {R"(null)", nullptr, false, {}},
      {R"({})", nullptr, false, {}},
      {R"({"params":null})", nullptr, false, {}},
      {R"({"params":{}})", nullptr, true, {}},
      {R"({"params":{"gain":-3,"mix":0.5,"n":7,"on":true,"off":false}})",
       nullptr,
       true,
       {{"gain", -3.0}, {"mix", 0.5}, {"n", 7.0}, {"on", 1.0}, {"off", 0.0}}},
      {R"({"params":[]})", "'params' must be an object of name → number", false, {}},
      {R"({"params":"x"})", "'params' must be an object of name → number", false, {}},
      {R"({"params":3})", "'params' must be an object of name → number", false, {}},
      // Each family's words, whatever the device the command addresses: the vocal rhythm
      // devices' words and step patterns, Vocal Tune's, Chop's and Tide's.
      {R"({"params":{"mode":" Tape-Stop ","pattern":".......x","active":"off"}})",
       nullptr,
       true,
       {{"mode", 3.0}, {"pattern", 128.0}, {"active", 0.0}}},
      {R"({"params":{"pattern":"x-x-"}})", nullptr, true, {{"pattern", 85.0}}},
      {R"({"params":{"stereo":" Mid/Side ","delta":"on"}})",
       nullptr,
       true,
       {{"stereo", 1.0}, {"delta", 1.0}}},
      {R"({"params":{"pattern":"xy"}})", "parameter 'pattern' must be a number", false, {}},
      {R"({"params":{"osc2_on":"on"}})", nullptr, true, {{"osc2_on", 1.0}}},
      // A family that knows the name but not the word answers nothing; Tide's refusal is its own.
      {R"({"params":{"osc2_on":"maybe"}})", "osc2_on is on/off", false, {}},
      {R"({"params":{"mode":"mono"}})", nullptr, true, {{"mode", 1.0}}},
      {R"({"params":{"mode":"legatoo"}})",
       "'legatoo' is not a choice for mode. Use one of: poly, mono, legato",
       false,
       {}},
      // A text on a name no family knows is no number.
      {R"({"params":{"osc1_wave":"saw"}})", "parameter 'osc1_wave' must be a number", false, {}},
      {R"({"params":{"a":null}})", "parameter 'a' must be a number", false, {}},
      {R"({"params":{"a":{}}})", "parameter 'a' must be a number", false, {}},
      // The first name in byte order is reported, not the first written.
      {R"({"params":{"b":"no such choice","a":[1]}})", "parameter 'a' must be a number", false, {}},
      {R"({"params":{"x":1,"B":[1],"a":null}})", "parameter 'B' must be a number", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto got = commands::arg_params(Json::parse(c.args));
    if (c.error != nullptr) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got.value().has_value(), c.present);
    if (c.present) {
      EXPECT_EQ(*got.value(), c.map);
    }
  }
  // A NaN cannot come from JSON text, only from a value built in code; it is no number either.
  const auto nan = commands::arg_params(Json{{"params", {{"gain", std::nan("")}}}});
  ASSERT_FALSE(nan.ok());
  EXPECT_EQ(nan.error(), "parameter 'gain' must be a number");
}

TEST(Args, NoteSelection) {
  using Set = std::set<std::uint64_t>;
  const std::vector<std::pair<const char*, std::optional<Set>>> cases = {
      {R"({"notes":[3,1,3,-1,2.5,"4"]})", Set{1, 3}},
      {R"({"notes":[]})", Set{}},
      {R"({"notes":[1e2, 0, null, [2]]})", Set{0}},
      {R"({})", std::nullopt},
      {R"({"notes":null})", std::nullopt},
      {R"({"notes":5})", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& [args, want] : cases) EXPECT_EQ(commands::arg_notes(Json::parse(args)), want) << args;
  // Indexes built in code as signed integers are the same indexes.
  EXPECT_EQ(commands::arg_notes(Json{{"notes", {2, 0, -5}}}), (Set{0, 2}));
}

}  // namespace
