// The plugin wrapper's readers: plugin uids, and the native layer's parameter, program and
// description texts, read strictly.

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/plugin.h"

namespace {

// The two identifiers read as hexadecimal with an optional leading plus: 0000ABCD gives 43981 and
// +00001234 gives 4660. The name is whatever follows the fourth bar, so a bar inside it survives,
// as in "My|Synth".
TEST(PluginUid, VstPiecesAndRefusals) {
  const auto parts = host::parse_uid("VST3|0000ABCD|+00001234|/x/My.vst3|My|Synth");
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(parts->format, "VST3");
  EXPECT_EQ(parts->unique_id, 43981u);
  EXPECT_EQ(parts->deprecated_id, 4660u);
  EXPECT_EQ(parts->file, "/x/My.vst3");
  EXPECT_EQ(parts->name, "My|Synth");
  // The short prefix "AU" is turned into the format name "AudioUnit", and an empty file part is
  // still accepted.
  const auto au = host::parse_uid("AU|");
  ASSERT_TRUE(au);
  EXPECT_EQ(au->format, "AudioUnit");
  EXPECT_EQ(au->file, "");
  // In turn: digits that are not hexadecimal, no name part, an unknown format, no bar at all, a
  // sign without digits, a negative number, and 100000000, which is 2^32 and one past what 32 bits
  // hold. The error repeats the refused uid whole.
  for (const char* bad : {"VST3|00zz|0|f|n", "VST3|1|2|f", "AU3|1|2|f|n", "AU", "VST3|+|0|f|n",
                          "VST3|-1|0|f|n", "VST3|100000000|0|f|n"}) {
    const auto r = host::parse_uid(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), std::string("tembrix-host: not a plugin uid: ") + bad);
  }
  // Block sizes are clamped, not refused: 0 is raised to 1 and 5000000 is lowered to 1048576
  // (2^20).
  EXPECT_EQ(host::limit_block(0), 1u);
  EXPECT_EQ(host::limit_block(5000000), 1048576u);
}

TEST(NativeTexts, ReadStrictly) {
  // The fields without braces and without `label`, so that each row can close the object its own
  // way: complete, lacking a field, or with one too many.
  constexpr const char* k_base =
      R"("index": 3, "name": "Gain", "value": 0.5, "default": 0.25, "text": "-6 dB")";
  struct Row {
    std::string params;
    // Compared as the complete message, so a change of wording or of a reported column fails the
    // row. Column 99 is the closing quote of the second `name` key, counted from 1.
    std::optional<std::string> error;  // none: it reads
  };
  const Row rows[] = {
      {std::string("[{") + k_base + R"(, "label": "dB"}])", std::nullopt},
      {std::string("[{") + k_base + "}]", "missing field `label`"},
      {std::string("[{") + k_base + R"(, "label": "dB", "name": "Again"}])",
       "duplicate field `name` at line 1 column 99"},
      {std::string("[{") + k_base + R"(, "label": "dB", "steps": "many"}])",
       "field `steps` has the wrong type"},
      // Numbers of the wrong kind are refused, not wrapped or cut to fit.
      {R"([{"index": -1, "name": "G", "value": 0.5, "default": 0, "text": "", "label": ""}])",
       "field `index` has the wrong type"},
      {R"([{"index": 4294967296, "name": "G", "value": 0.5, "default": 0, "text": "", "label": ""}])",
       "field `index` has the wrong type"},
      {R"([{"index": 1, "name": "G", "value": true, "default": 0, "text": "", "label": ""}])",
       "field `value` has the wrong type"},
      {std::string("[{") + k_base + R"(, "label": "dB", "steps": 2.5}])", "field `steps` has the wrong type"},
      {std::string("[{") + k_base + R"(, "label": "dB", "steps": 2147483648}])",
       "field `steps` has the wrong type"},
  };
  for (const Row& row : rows) {
    const auto read = host::read_params(row.params);
    if (!row.error) {
      ASSERT_TRUE(read) << read.error();
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ((*read)[0].index, 3u);
      // The accepted row gives none of these three fields, so they show the defaults: false, false
      // and 0.
      EXPECT_FALSE((*read)[0].automatable);
      EXPECT_FALSE((*read)[0].discrete);
      EXPECT_EQ((*read)[0].steps, 0);
      continue;
    }
    ASSERT_FALSE(read) << row.params;
    EXPECT_EQ(read.error(), *row.error) << row.params;
  }
  // Without `current` the program index is -1, which no entry of the list can have.
  const auto programs = host::read_programs(R"({"names": ["A", "B"]})");
  ASSERT_TRUE(programs);
  EXPECT_EQ(programs->current, -1);
  EXPECT_EQ(programs->names.size(), 2u);
  EXPECT_FALSE(host::read_programs(R"({"current": 1, "current": 2})"));
  const auto bad_current = host::read_programs(R"({"current": 1.5})");
  ASSERT_FALSE(bad_current);
  EXPECT_EQ(bad_current.error(), "field `current` has the wrong type");
  // The position is that of the object's closing brace on the second line, not of the offending
  // field, which stands on the first.
  const auto negative = host::read_loaded_info(
      R"({"name": "N", "vendor": "V", "is_instrument": true, "main_inputs": -1, "main_outputs": 2,
          "has_editor": false, "accepts_midi": false})");
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error(), "field `main_inputs` has the wrong type at line 2 column 53");
  // The unknown key `extra` is not what gets reported; the absent `accepts_midi` is.
  const auto info = host::read_loaded_info(
      R"({"name": "N", "vendor": "V", "is_instrument": true, "main_inputs": 0, "main_outputs": 2,
          "has_editor": false, "extra": 1})");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "missing field `accepts_midi` at line 2 column 42");
  // A repeated key is reported where it is met, at the end of the second `name`, before the absent
  // fields are.
  const auto twice = host::read_loaded_info(R"({"name": "N", "name": "M"})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate field `name` at line 1 column 20");
}

// The list the helper process sends: keys in their documented order, a value that is not
// finite as null, and what it writes of finite values reads back unchanged.
TEST(NativeTexts, TheHelpersParameterListKeepsItsKeyOrder) {
  const host::ParamInfo gain{3, "Gain", 0.5f, 0.25f, "-6 dB", "dB", true, false, 0};
  host::ParamInfo odd{7, "Odd", 0, 1, "?", "", false, true, 4};
  odd.value = std::numeric_limits<float>::quiet_NaN();
  odd.default_value = std::numeric_limits<float>::infinity();
  // Comparing the dumped text, not parsed values, is what checks the key order, since parsed JSON
  // objects can compare equal whatever order their text had.
  EXPECT_EQ(host::params_json({gain, odd}).dump(),
            R"([{"index":3,"name":"Gain","value":0.5,"default":0.25,"text":"-6 dB","label":"dB",)"
            R"("automatable":true,"discrete":false,"steps":0},)"
            R"({"index":7,"name":"Odd","value":null,"default":null,"text":"?","label":"",)"
            R"("automatable":false,"discrete":true,"steps":4}])");
  // Only `gain` makes the round trip, as `odd` has lost its numbers to null. 0.5 and 0.25 are
  // exact in binary, so plain equality holds below.
  const auto back = host::read_params(host::params_json({gain}).dump());
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 1u);
  const host::ParamInfo& read = (*back)[0];
  EXPECT_EQ(read.index, gain.index);
  EXPECT_EQ(read.name, gain.name);
  EXPECT_EQ(read.value, gain.value);
  EXPECT_EQ(read.default_value, gain.default_value);
  EXPECT_EQ(read.text, gain.text);
  EXPECT_EQ(read.label, gain.label);
  EXPECT_EQ(read.automatable, gain.automatable);
  EXPECT_EQ(read.discrete, gain.discrete);
  EXPECT_EQ(read.steps, gain.steps);
}

}  // namespace
