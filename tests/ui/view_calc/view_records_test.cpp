// Records the views read from JSON (MIDI-learn mappings, the crash summary) and their small
// lookups.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "ui/view_calc/crash_summary.h"
#include "ui/view_calc/fx_blurb.h"
#include "ui/view_calc/midi_learn_record.h"
#include "ui/view_calc/tune_payload.h"

namespace {

using nlohmann::json;

// The record can be read from an object or from a positional array. The first text holds just the
// required keys plus an unknown "note", so the checks below it pin the defaults: no port, channel
// 0, no plugin, both flags false.
TEST(MidiLearnRecordTest, ReadsObjectsAndArraysWithDefaults) {
  auto plain = app::view_calc::midi_map_from_json(json::parse(R"({"cc": 1, "track": "t1", "param": "gain",
                                                                 "min": 0, "max": 1, "note": 5})"));
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->port, std::nullopt);
  EXPECT_EQ(plain->ch, 0);
  EXPECT_EQ(plain->cc, 1);
  EXPECT_EQ(plain->plugin, std::nullopt);
  EXPECT_FALSE(plain->stepped);
  EXPECT_FALSE(plain->log);
  // Integer and floating numbers read the same; null and a missing plugin too.
  auto same = app::view_calc::midi_map_from_json(json::parse(
      R"({"cc": 1, "track": "t1", "param": "gain", "min": 0.0, "max": 1.0, "plugin": null, "port": null})"));
  ASSERT_TRUE(same.ok()) << same.error();
  // Comparing whole records also covers "note": the second text lacks that key, so equality shows
  // that an unknown key is ignored and leaves no trace in the record.
  EXPECT_EQ(*same, *plain);
  // The array form goes by position: port, channel, cc, track, plugin, param, min, max, then the
  // two flags. The flags may be left off the end, as in this eight-element array, but a plugin
  // that isn't there needs a null to hold its place.
  auto array = app::view_calc::midi_map_from_json(json::parse(R"(["in", 0, 7, "t1", null, "gain", 0, 1])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->port, "in");
  EXPECT_EQ(array->cc, 7);
  EXPECT_FALSE(array->stepped);
  // All ten positions are filled. The limits -2 and 20000 show that min and max are not held to
  // 0..1.
  auto full = app::view_calc::midi_map_from_json(
      json::parse(R"(["in", 16, 7, "t1", "fx1", "cutoff", -2, 20000, true, true])"));
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->plugin, "fx1");
  EXPECT_EQ(full->max, 20000);
  EXPECT_TRUE(full->stepped && full->log);
}

TEST(MidiLearnRecordTest, RefusesMalformedValuesWithTheirReason) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  // A whole number outside the channel's range (300, -1) is an invalid value, while a fraction
  // (1.5) is an invalid type. With several fields missing, one is named: the text without cc, min
  // and max reports `cc`, and the one without track and min reports `track`. Arrays of seven or
  // eleven elements are refused with a message naming ten, although eight are accepted.
  const Case cases[] = {
      {R"({"cc": 1, "track": "t1", "param": "p", "min": 0, "max": 1, "ch": 300})", "invalid value"},
      {R"({"cc": 1, "track": "t1", "param": "p", "min": 0, "max": 1, "ch": -1})", "invalid value"},
      {R"({"cc": 1, "track": "t1", "param": "p", "min": 0, "max": 1, "ch": 1.5})", "invalid type"},
      {R"({"track": "t1", "param": "p"})", "missing field `cc`"},
      {R"({"cc": 1, "param": "p", "max": 1})", "missing field `track`"},
      {R"({"cc": 1, "track": "t1", "param": "p", "max": 1})", "missing field `min`"},
      {R"({"cc": 1, "track": 5, "param": "p", "min": 0, "max": 1})", "invalid type"},
      {R"({"cc": 1, "track": "t1", "param": "p", "min": "0", "max": 1})", "invalid type"},
      {R"({"cc": 1, "track": "t1", "param": "p", "min": 0, "max": 1, "log": 1})", "invalid type"},
      {R"(["in", 0, 7, "t1", null, "gain", 0])", "10 elements"},
      {R"(["in", 0, 7, "t1", null, "gain", 0, 1, false, false, 1])", "10 elements"},
      {R"("cc")", "invalid type"},
  };
  for (const Case& c : cases) {
    const auto got = app::view_calc::midi_map_from_json(json::parse(c.text));
    ASSERT_FALSE(got.ok()) << c.text;
    // Matching a fragment leaves the rest of the message free to change. The input text is printed
    // on failure because the cases share one loop.
    EXPECT_NE(got.error().find(c.message_part), std::string::npos) << c.text << " gave " << got.error();
  }
}

// This needs the reader that takes text: once json::parse has built an object, each key holds a
// single value and the repeat can no longer be seen.
TEST(MidiLearnRecordTest, RefusesARepeatedKeyInText) {
  const auto got = app::view_calc::midi_map_from_text(
      R"({"cc": 1, "cc": 2, "track": "t1", "param": "p", "min": 0, "max": 1})");
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().find("duplicate field `cc`"), std::string::npos) << got.error();
  EXPECT_TRUE(
      app::view_calc::midi_map_from_text(R"({"cc": 1, "track": "t1", "param": "p", "min": 0, "max": 1})")
          .ok());
}

TEST(CrashSummaryTest, SummarisesTheRecordAndCutsAtCharacters) {
  // A missing location or version leaves its place in the heading empty, so the space after the
  // colon stays. Without a message, as in the next two checks, there is no summary.
  EXPECT_EQ(app::app::crash_report_text(json::parse(R"({"message": "boom"})")),
            std::optional<std::string>("Last crash (app ): \n  message: boom"));
  EXPECT_EQ(app::app::crash_report_text(json::parse(R"({"frames": "a\nb", "version": "1.0"})")),
            std::nullopt);
  EXPECT_EQ(app::app::crash_report_text(json::array()), std::nullopt);
  // A version that is a number is treated like a missing one, so nothing follows "app ". The
  // frames are left out of the text.
  EXPECT_EQ(
      app::app::crash_report_text(json::parse(
          R"({"location": "mix.cpp:10", "version": 2, "in_app": "mix", "message": "m", "thread": "ui",
                    "frames": ["x"]})")),
      std::optional<std::string>("Last crash (app ): mix.cpp:10\n  in: mix\n  message: m\n  thread: ui"));
  // 1500 characters exactly, a two-byte character never split.
  std::string long_message;
  for (int i = 0; i < 2000; ++i) long_message += "\u00e9";
  const auto cut = app::app::crash_report_text(json{{"message", long_message}});
  ASSERT_TRUE(cut.has_value());
  const std::string head = "Last crash (app ): \n  message: ";
  ASSERT_EQ(cut->substr(0, head.size()), head);
  // The limit counts characters over the whole text, heading included. The heading is 31 one-byte
  // characters, so 1469 two-byte ones remain: 31 + 2938 = 2969 bytes.
  EXPECT_EQ(cut->size(), head.size() + 2 * (1500 - head.size()));
}

TEST(TunePayloadTest, WritesKeysInOrderAndNullForMissingValues) {
  // Only three fields are set here, so the numbers in the expected text, such as strength 0.85 and
  // speed_ms 45.0, are the defaults of TuneState. Changing a default breaks this test.
  model::TuneState state;
  state.source_asset = "a1";
  state.key = "C#";
  state.scale = "harmonic minor";
  EXPECT_EQ(
      app::notes::serialize_tune_state_compact(state),
      R"({"source_asset":"a1","source_offset":0.0,"source_length":0.0,"key":"C#","scale":"harmonic minor",)"
      R"("strength":0.85,"drift":0.4,"vibrato":1.0,"tolerance_cents":8.0,"speed_ms":45.0,"formant":0.0,)"
      R"("notes":[]})");
  state.notes = {{3, std::nullopt, 0.25, -0.5}, {4, 61.5, 0, 0}};
  const auto value = app::notes::serialize_tune_state(state);
  std::vector<std::string> keys;
  // The order must be the order of writing. An object that sorted its keys would start with
  // "drift" and end with "vibrato".
  for (const auto& [k, v] : value.items()) keys.push_back(k);
  EXPECT_EQ(keys.front(), "source_asset");
  EXPECT_EQ(keys.back(), "notes");
  EXPECT_TRUE(value["notes"][0]["pitch"].is_null());
  EXPECT_EQ(value["notes"][1]["pitch"], 61.5);
  EXPECT_EQ(app::notes::note_edit_compact(state.notes[0]),
            R"({"index":3,"pitch":null,"start_shift":0.25,"end_shift":-0.5})");
  EXPECT_EQ(app::notes::note_edit_value(state.notes[1]).dump(),
            R"({"index":4,"pitch":61.5,"start_shift":0.0,"end_shift":0.0})");
  // JSON has no infinity, so a send level of minus infinity is written as null.
  EXPECT_EQ(app::mixer::send_value({"bus1", -std::numeric_limits<double>::infinity()}).dump(),
            R"({"bus":"bus1","level_db":null})");
  EXPECT_EQ(app::mixer::send_value({"bus1", -6}).dump(), R"({"bus":"bus1","level_db":-6.0})");
}

// A bad or missing value costs only itself: all four entries come back, even the empty object.
TEST(TunePayloadTest, ReadsPitchNotesLeniently) {
  const auto notes = app::notes::read_pitch_notes(json::parse(R"([
    {},
    {"index": 7, "now": {"start": 1.5, "midi": 60}, "edit": {"pitch": "x", "end_shift": 0.1},
     "start": 1, "end": 2, "sung_midi": 59.5, "nearest_in_key": "C", "curve": [1, "a", 2.5]},
    {"index": -3, "now": 5, "edit": null},
    {"now": {"start": 3, "edit": {"pitch": 62, "start_shift": -0.05}}}
  ])"));
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_FALSE(notes[0].now.has_value());
  EXPECT_FALSE(notes[0].edit.has_value());
  // Without a usable index a note takes its position in the array: 0 here, and 2 for the third
  // entry, whose index is -3.
  EXPECT_EQ(notes[0].index, 0u);
  EXPECT_TRUE(notes[0].curve.empty());
  EXPECT_TRUE(notes[0].nearest_in_key.empty());
  EXPECT_EQ(notes[1].index, 7u);
  ASSERT_TRUE(notes[1].now.has_value());
  EXPECT_EQ(notes[1].now->start, 1.5);
  // The end missing from "now" becomes 0 and is not taken from the note's own "end", which is 2.
  EXPECT_EQ(notes[1].now->end, 0);
  EXPECT_EQ(notes[1].now->midi, 60);
  ASSERT_TRUE(notes[1].edit.has_value());
  // The text "x" drops only the pitch; the edit around it survives with its end_shift.
  EXPECT_FALSE(notes[1].edit->pitch.has_value());
  EXPECT_EQ(notes[1].edit->end_shift, 0.1);
  EXPECT_EQ(notes[1].sung_midi, 59.5f);
  EXPECT_EQ(notes[1].nearest_in_key, "C");
  // The curve keeps its length, with NaN standing in for the element that is not a number, so
  // later points stay at their positions. NaN never equals itself, hence the isnan check.
  ASSERT_EQ(notes[1].curve.size(), 3u);
  EXPECT_EQ(notes[1].curve[0], 1);
  EXPECT_TRUE(std::isnan(notes[1].curve[1]));
  EXPECT_EQ(notes[1].curve[2], 2.5f);
  EXPECT_EQ(notes[2].index, 2u);
  EXPECT_FALSE(notes[2].now.has_value());
  // The engine's form: the edit inside "now".
  ASSERT_TRUE(notes[3].edit.has_value());
  EXPECT_EQ(notes[3].edit->pitch, 62.0);
  EXPECT_EQ(notes[3].edit->start_shift, -0.05);
  EXPECT_EQ(app::notes::k_keys.size(), 12u);
  EXPECT_EQ(app::notes::k_scales[6], "harmonic minor");
}

}  // namespace

namespace {

// The part before the first colon is not checked, so "fx:buscomp" works as well as "builtin:". The
// rest must match a type exactly, including case: "a:b:eq" looks up "b:eq" and finds nothing, and
// a name without a colon finds nothing either.
TEST(FxBlurbTest, LooksUpTheTypeAfterTheFirstColon) {
  const std::vector<std::string> types = {
      "amp",      "bassenh", "breaker", "buscomp",   "chop",      "chorus", "clipper",   "compressor",
      "deesser",  "delay",   "drums",   "videz",     "eq",        "fet",    "flanger",   "gate",
      "halftime", "imager",  "limiter", "multiband", "opto",      "phaser", "resonance", "retro",
      "reverb",   "rider",   "salvage", "sampled",   "saturator", "synth",  "tide",      "transient",
      "tremolo",  "tubeeq",  "utility", "vocoder",   "voice"};
  for (const std::string& t : types) EXPECT_TRUE(app::arrange::fx_blurb("builtin:" + t).has_value()) << t;
  EXPECT_EQ(app::arrange::fx_blurb("builtin:eq"), "Parametric EQ with a spectrum display and dynamic bands");
  EXPECT_EQ(app::arrange::fx_blurb("fx:buscomp"), "Glue for the mix bus or drum bus");
  for (const char* none : {"eq", "builtin:EQ", "a:b:eq", "builtin:tonecast", "builtin:tune", "builtin:", ":"})
    EXPECT_FALSE(app::arrange::fx_blurb(none).has_value()) << none;
}

}  // namespace
