// Records outside the project file that share its JSON conventions, and device state texts.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/model/chop_state.h"
#include "engine/model/current_state.h"
#include "engine/model/outside_records_codec.h"

namespace {

using model::codec::read_record;
using model::codec::Style;
using model::codec::write_record;

// Turns both outcomes into one string, so a table row can expect either the compact text or the
// error. Each instance has the same signature, which lets rows of different record types share a
// plain function pointer.
template <class T>
std::string rewrite(std::string_view text) {
  auto r = read_record<T>(text);
  return r.ok() ? write_record(*r, Style::compact) : "error: " + r.error();
}

// A wrong type is reported at the last character of the value, column 48 for the fractional time,
// while a missing field is reported at the record's closing brace, column 27.
TEST(OutsideRecords, ReadAndWriteBack) {
  const struct {
    std::string (*fn)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      {rewrite<library::Recent>, R"({"path":"/p","name":"Song","opened":1700000000,"pinned":true})",
       R"({"path":"/p","name":"Song","opened":1700000000})"},
      {rewrite<library::Recent>, R"({"path":"/p","name":"Song","opened":1700000000.5})",
       "error: invalid type: floating point `1700000000.5`, expected u64 at line 1 column 48"},
      {rewrite<library::Recent>, R"({"path":"/p","name":"Song"})",
       "error: missing field `opened` at line 1 column 27"},
      {rewrite<presets::browse::Pt>, R"({"x":10,"y":20.5})", R"({"x":10.0,"y":20.5})"},
      {rewrite<presets::browse::Pt>, R"({"x":10})", "error: missing field `y` at line 1 column 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;

  // An optional point field: null reads as no point.
  auto none = read_record<std::optional<presets::browse::Pt>>("null");
  // The result holds an optional, so this checks that reading worked and the next line that the
  // optional inside is empty.
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(*none);
}

TEST(OutsideRecords, CatalogueEntryWritesItsFourKeysInOrder) {
  commands::CmdSpec spec{"track_add", "Adds a track.",
                         nlohmann::json::parse(R"({"type":"object","properties":{}})"), false};
  // The record's own keys keep their fixed order, but the schema is a JSON value whose keys are
  // sorted, so "properties" comes out before "type" although it was parsed after it.
  EXPECT_EQ(
      write_record(spec, Style::compact),
      R"({"name":"track_add","description":"Adds a track.","schema":{"properties":{},"type":"object"},"read_only":false})");
  EXPECT_EQ(write_record(spec), R"({
  "name": "track_add",
  "description": "Adds a track.",
  "schema": {
    "properties": {},
    "type": "object"
  },
  "read_only": false
})");
}

TEST(DeviceState, CurrentStateText) {
  EXPECT_EQ(current::default_state(), R"({"set":"deep-house","tonic":"A"})");
  // An empty set is written as null, while an empty tonic and an empty custom list leave their
  // keys out.
  EXPECT_EQ(current::State::encode({}), R"({"set":null})");
  current::State s{"lofi", std::nullopt, {std::nullopt, std::nullopt, "Dm7"}};
  const std::string text = current::State::encode(s);
  // The two empty entries are written as null so that the chord stays third when read back.
  EXPECT_EQ(text, R"({"set":"lofi","custom":[null,null,"Dm7"]})");
  EXPECT_EQ(current::State::parse(text), s);
  // No text, empty text, null, broken JSON and trailing characters all give the default state
  // instead of an error.
  for (std::optional<std::string> bad :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"null"},
        std::optional<std::string>{"{x"}, std::optional<std::string>{R"({"set":"a"} x)"}})
    EXPECT_EQ(current::State::parse(bad), current::State{}) << bad.value_or("(none)");
  // Trailing white space and unknown keys do not count as damage.
  EXPECT_EQ(current::State::parse(R"({"set":"a","extra":1} )"), (current::State{"a", std::nullopt, {}}));
}

TEST(DeviceState, ChopStateText) {
  EXPECT_EQ(dsp::chop::State::encode({}), R"({"source":null,"from":"","how":"","slices":[]})");
  dsp::chop::State s{"/a.wav",
                     "Salvage",
                     "notes",
                     {{0.0, 0.5, 57.0f, -3.0f, 0.0f, true, "A"}, {0.5, 1.0, {}, 0, 0, false, ""}}};
  const std::string text = dsp::chop::State::encode(s);
  // In the first slice the zero fifth value is left out; in the second only the start and end
  // remain, as the rest hold their defaults.
  EXPECT_EQ(
      text,
      R"({"source":"/a.wav","from":"Salvage","how":"notes","slices":[{"s":0.0,"e":0.5,"pitch":57.0,"gain_db":-3.0,"rev":true,"name":"A"},{"s":0.5,"e":1.0}]})");
  EXPECT_EQ(dsp::chop::State::parse(text), s);
  EXPECT_EQ(dsp::chop::State::parse("not json"), dsp::chop::State{});
  // One slice without its end discards the whole state, not just that slice.
  EXPECT_EQ(dsp::chop::State::parse(R"({"slices":[{"s":1}]})"), dsp::chop::State{});
}

// Only pitch may be null, because a slice can lack one. Repeated keys are refused at both levels,
// and so is the array form, even with four entries to match the four keys.
TEST(DeviceState, ChopSliceReading) {
  const dsp::chop::Slice plain{0.0, 1.0};
  const struct {
    const char* text;
    bool reads;
  } cases[] = {
      {R"({"slices":[{"s":0,"e":1,"pitch":null,"extra":[1]}],"other":2})", true},
      {R"({"slices":[{"s":0,"e":1,"gain_db":null}]})", false},
      {R"({"slices":[{"s":0,"e":1,"tune":null}]})", false},
      {R"({"slices":[{"s":null,"e":1}]})", false},
      {R"({"slices":[{"s":0,"e":1,"rev":null}]})", false},
      {R"({"slices":[{"s":0,"e":1,"s":0}]})", false},
      {R"({"how":"grid","how":"notes"})", false},
      {R"([])", false},
      {R"([null,"a","notes",[]])", false},
  };
  for (const auto& c : cases) {
    const auto read = dsp::chop::State::read(c.text);
    EXPECT_EQ(static_cast<bool>(read), c.reads) << c.text;
    // A failed read holds no state to look into, so the slices are compared only after a good one.
    if (read && c.reads) {
      EXPECT_EQ(read->slices, std::vector{plain}) << c.text;
    }
  }
  dsp::chop::State odd;
  // A pitch that is present but not a number is written as null, unlike an absent pitch, whose key
  // is left out.
  odd.slices.push_back({0.0, 1.0, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_EQ(dsp::chop::State::encode(odd),
            R"({"source":null,"from":"","how":"","slices":[{"s":0.0,"e":1.0,"pitch":null}]})");
}

}  // namespace
