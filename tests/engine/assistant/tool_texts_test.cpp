// The catalogue as tools, tool results folded for the model, display texts, the request copy
// of the conversation, one-line step descriptions and which steps need the user's yes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/assistant/confirm.h"
#include "engine/assistant/conversation.h"
#include "engine/assistant/step_text.h"
#include "engine/assistant/summary.h"
#include "engine/assistant/tool_results.h"
#include "engine/assistant/tools.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/library/dispatch.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"

namespace {

using nlohmann::json;

TEST(Tools, OneToolPerCommandButTheWithheldOnes) {
  const auto engine = setup::new_engine(48000);
  const std::vector<commands::CmdSpec> specs = engine->services().commands->specs();
  const auto tools = assistant::tools_from_specs(*engine->services().commands);
  // asset_peaks (a wall of numbers) and Plugin Studio's nine tools (its own agent's) are withheld.
  const auto withheld = [](const commands::CmdSpec& s) {
    return s.name == "asset_peaks" || s.name.starts_with("studio_");
  };
  // Asserted before the walk below, which relies on the same filter. A new command whose name
  // starts with "studio_" changes this count and needs the number here and in the next line
  // raised.
  ASSERT_EQ(std::count_if(specs.begin(), specs.end(), withheld), 10);
  ASSERT_EQ(tools->size(), specs.size() - 10);
  std::size_t t = 0;
  for (const commands::CmdSpec& spec : specs) {
    if (withheld(spec)) continue;
    // The index moves only for commands that are offered, so this also requires the tools to keep
    // the order of the specs.
    const json& tool = (*tools)[t++];
    ASSERT_EQ(tool["name"], spec.name);
    EXPECT_EQ(tool["description"], spec.description);
    EXPECT_EQ(tool["input_schema"], spec.schema);
  }
  // The library's commands are offered with the schema of the library's own entry.
  const auto own = library::specs();
  const auto trash = std::find_if(own.begin(), own.end(), [](auto& s) { return s.name == "project_trash"; });
  // Both searches are asserted before use, because reading through an end iterator is undefined.
  ASSERT_NE(trash, own.end());
  const auto tool =
      std::find_if(tools->begin(), tools->end(), [](auto& x) { return x["name"] == "project_trash"; });
  ASSERT_NE(tool, tools->end());
  EXPECT_EQ((*tool)["input_schema"], trash->schema);
}

TEST(ToolResults, ErrorsScreenshotsRoundingAndTheLengthLimit) {
  // An error's text is passed on whole, all 50000 bytes of it. The record may be null, as in the
  // other calls of this test.
  auto [err, is_error] = assistant::tool_result_content(nullptr, "x", util::fail(std::string(50000, 'e')));
  EXPECT_TRUE(is_error);
  EXPECT_EQ(err[0]["text"].get<std::string>().size(), 50000u);

  // The picture is taken out of the result and becomes an image block of its own, placed first.
  // The remaining members follow as text, and here 1.23456 keeps all its digits.
  const json shot = {{"image_png_base64", "AAAA"}, {"w", 1.23456}};
  auto [image, image_error] =
      assistant::tool_result_content(nullptr, "plugin_editor_capture", commands::CmdResult(shot));
  EXPECT_FALSE(image_error);
  EXPECT_EQ(image[0]["source"]["data"], "AAAA");
  EXPECT_EQ(image[1]["text"], "{\"w\":1.23456}");

  // Small values keep three decimals and 123.456 keeps one. A value that rounds to a whole number
  // is written without a fraction, and -0.0004 becomes 0 and not -0.
  json numbers = {{"a", 0.123456}, {"b", 123.456}, {"c", 2.0004}, {"d", 1.0}, {"e", 7}, {"f", {-0.0004}}};
  assistant::round_numbers(numbers);
  EXPECT_EQ(numbers.dump(), "{\"a\":0.123,\"b\":123.5,\"c\":2,\"d\":1,\"e\":7,\"f\":[0]}");

  // A compact text of exactly the limit is sent whole; one byte more is cut at a character.
  const std::size_t frame = std::string("\"\"").size();
  auto [whole, w_error] = assistant::tool_result_content(
      nullptr, "x", commands::CmdResult(json(std::string(assistant::k_result_limit - frame, 'a'))));
  EXPECT_EQ(whole[0]["text"].get<std::string>().size(), assistant::k_result_limit);
  std::string wide(assistant::k_result_limit - frame, 'a');
  wide += "\u00e9";  // its second byte is the first one past the limit
  auto [cut, c_error] = assistant::tool_result_content(nullptr, "x", commands::CmdResult(json(wide)));
  const std::string text = cut[0]["text"];
  EXPECT_TRUE(text.ends_with("\u2026 [truncated: result too long; narrow the request]"));
  EXPECT_EQ(text.find("\u00e9"), std::string::npos);
  // The opening quote and the k_result_limit - 2 letters make k_result_limit - 1 bytes. The first
  // byte of the accented letter would still fit, but it is dropped with the second so that the
  // text stays valid UTF-8. The marker comes on top of the limit.
  EXPECT_EQ(text.size(), assistant::k_result_limit - 1 +
                             std::string("\u2026 [truncated: result too long; narrow the request]").size());
}

TEST(ToolResults, DisplayTextsAndRequestCopy) {
  EXPECT_EQ(assistant::json_for_display(json{{"a", 1}}, 4000), "{\n  \"a\": 1\n}");
  // The limit counts the opening quote, so 5 leaves room for four of the ten letters.
  EXPECT_EQ(assistant::json_for_display(json(std::string(10, 'x')), 5),
            "\"xxxx\n\u2026 (truncated for display)");
  EXPECT_NE(assistant::result_display_text(json{{"image_png_base64", "AAAA"}})
                .find("(image sent to the assistant)"),
            std::string::npos);

  const json image = {{"type", "image"}, {"source", {{"data", "AAAA"}}}};
  // A user message holding one tool result, whose content is a single image block. This is the
  // nesting that request_messages has to reach into.
  const json shot_turn = {
      {"role", "user"}, {"content", {{{"type", "tool_result"}, {"tool_use_id", "t"}, {"content", {image}}}}}};
  json conversation = json::array({shot_turn});
  // The last message keeps its image; once older, it loses it.
  EXPECT_EQ(assistant::request_messages(conversation), conversation);
  // Any later message makes the screenshot old, even an assistant message without content.
  conversation.push_back({{"role", "assistant"}, {"content", json::array()}});
  const json copy = assistant::request_messages(conversation);
  EXPECT_EQ(copy[0]["content"][0]["content"][0]["type"], "text");
  EXPECT_EQ(conversation[0], shot_turn);  // the stored conversation keeps it
}

// A track "Drums" holding the audio clip "Loop" (id c1) at `clip_start` seconds.
model::Project step_project(double clip_start) {
  model::Project p = model::Project::new_("Song", 48000.0);
  model::Track t = model::Track::new_(model::TrackKind::audio, "Drums", 0);
  model::Clip clip = model::Clip::audio("Loop", "a", clip_start, 1);
  clip.id = "c1";
  t.clips.push_back(clip);
  p.tracks.push_back(t);
  return p;
}

// One call and the complete line expected for it. The args may be null as well as an object.
struct StepCase {
  const char* name;
  json args;
  const char* line;
};

// The line of a call as the assistant writes it, from the program's table.
std::string step_line(const engine::Engine& engine, const StepCase& c, const model::Project& p) {
  // Looks the record up by name and hands both on, because the name is still needed where the
  // record's own line does not apply, as for fx_get below.
  return assistant::describe::describe_command(assistant::command_record(engine, c.name), c.name, c.args, p);
}

// Target and track names match without regard to case, so "drums" reads as Drums, while an unknown
// id such as zz or t9 is printed as given. Commands without a line of their own get the generic
// one: the name with spaces for underscores, then the first three arguments in key order. For
// mystery_cmd the list in b_c is shown only as an ellipsis and e no longer appears.
TEST(StepText, FixedLinesAndTheGenericLine) {
  const auto engine = setup::new_engine(48000);
  // The clip starts at 0 s in a 120 bpm project, so moving it to 2.25 s, or 4.5 beats, reads as
  // bar 2.1.3.
  const model::Project p = step_project(0);
  // In the long track_set case the bus name is matched to Drums, a send that is not an object
  // reads "? -12.0 dB", the negative input is skipped and a null colour is still mentioned. fx_set
  // shows four parameters in key order and an ellipsis for the fifth; the unit comes from the end
  // of the name, so mix_on at 0.7 reads as on. Slots count from one and drop the fraction: index
  // 2.9 becomes 2, then slot 3. Transposing also cuts toward zero, so -2.7 gives -2 and -0.5 gives
  // +0.
  const StepCase cases[] = {
      {"undo", json::object(), "Undo"},
      {"project_get", nullptr, "Read the project"},
      {"pitch_notes", {{"clip", "c1"}}, "Listen: read pitch of \"Loop\""},
      {"onsets", {{"clip", "zz"}}, "Listen: find transients in clip zz"},
      {"analyze", {{"target", "drums"}, {"end", 30}}, "Listen: measure Drums (0\u201330 s)"},
      {"analyze",
       {{"target", "MASTER"}, {"start", 12.25}, {"post_fx", false}},
       "Listen: measure master (12.2\u2013end s), pre-FX"},
      {"spectrogram", {{"target", "c1"}}, "Listen: spectrogram of \"Loop\""},
      {"mystery_cmd",
       {{"a", 2.345}, {"b_c", {1}}, {"d", true}, {"e", "x"}},
       "mystery cmd: a 2.35, b_c \u2026, d true"},
      {"tempo_set", {{"bpm", 128}}, "tempo set: bpm 128"},
      // An alias reads as its own name, not as its record's line.
      {"fx_get", {{"target", "Drums"}}, "fx get: target Drums"},
      {"track_set", {{"track", "drums"}}, "Drums: no change"},
      {"track_set",
       {{"track", "t9"},
        {"volume_db", -3.25},
        {"pan", -0.3},
        {"mute", true},
        {"sends", {{{"bus", "DRUMS"}, {"level_db", -6}}, "x"}},
        {"input", {0, 1, -1}},
        {"color", nullptr}},
       "t9: volume -3.2 dB, pan L30, mute on, sends Drums -6.0 dB, ? -12.0 dB, input 1+2, color"},
      // Input numbers at the ends of the 64-bit ranges are counted from 1 without overflowing.
      {"track_set",
       {{"track", "t9"}, {"input", {INT64_MAX, std::uint64_t{INT64_MAX} + 1, UINT64_MAX}}},
       "t9: input 9223372036854775808+9223372036854775809+18446744073709551616"},
      {"fx_set", {{"target", "Master"}}, "plugin on master: no change"},
      {"fx_set",
       {{"target", "Drums"},
        {"plugin", "comp"},
        {"bypass", false},
        {"params", {{"attack_ms", 10}, {"mix_on", 0.7}, {"ping_pong", false}, {"cutoff_hz", 500}, {"z", 1}}}},
       "comp on Drums: enable, attack 10 ms, cutoff hz 500 Hz, mix on, ping pong off, …"},
      {"fx_move", {{"target", "Drums"}, {"plugin", "x"}, {"index", 2.9}}, "Move x to slot 3 on Drums"},
      {"fx_move", {{"target", "Drums"}, {"plugin", "x"}}, "Move x to slot 1 on Drums"},
      // Numbers past the range of an integer are written, not converted.
      {"fx_move", {{"target", "Drums"}, {"plugin", "x"}, {"index", 1e30}}, "Move x to slot 1e+30 on Drums"},
      {"midi_transpose", {{"clip", "c1"}, {"semitones", -2.7}}, "Transpose \"Loop\" -2 st"},
      {"midi_transpose", {{"clip", "c1"}, {"semitones", -0.5}}, "Transpose \"Loop\" +0 st"},
      {"midi_transpose", {{"clip", "c1"}}, "Transpose \"Loop\" +0 st"},
      {"midi_transpose", {{"clip", "c1"}, {"semitones", -1e30}}, "Transpose \"Loop\" -1e+30 st"},
      {"clip_move", {{"clip", "c1"}, {"track", "Drums"}}, "Move \"Loop\" to  on Drums"},
      {"clip_move", {{"clip", "c1"}, {"start", 2.25}}, "Move \"Loop\" to bar 2.1.3"},
      {"export_stems", {{"tracks", {"a"}}}, "Export 1 stem"},
      {"export_stems", {{"tracks", json::array()}, {"stems", "buses"}}, "Export bus stems"},
      {"export_targets", {{"targets", {"spotify", {{"preset", "cd"}}, 3}}}, "Export masters: spotify, cd"},
      {"master_set", {{"volume_db", -70}}, "Master fader -inf dB"},
  };
  for (const StepCase& c : cases) EXPECT_EQ(step_line(*engine, c, p), c.line) << c.name;
  // A run folds by its record's run line, else generically.
  const auto run_of = [&](const char* name) {
    // Takes the folding rule from the record, so the same label function can serve commands with
    // and without one.
    return assistant::describe::describe_run_of(assistant::command_record(*engine, name), name);
  };
  // With a run line, the first step's text is kept up to the comma, because bar and sounds differ
  // between the steps. The last two arguments are the number of steps and how many of them failed.
  EXPECT_EQ(assistant::describe::step_run_label(run_of("pattern_set"),
                                                "Drum pattern on Drums, bar 5.1.1: kick, snare", 4, 1),
            "Drum pattern on Drums \u00b7 4 clips, 1 failed");
  // Without a run line, the first step's text stays whole and the other 3 - 1 = 2 steps are only
  // counted.
  EXPECT_EQ(assistant::describe::step_run_label(run_of("fx_set"), "Comp on Drums", 3, 0),
            "Comp on Drums \u00b7 and 2 more like it");
}

// The clip starts at 2.25 s here, so the lines that take their place from the clip itself, as
// pattern_set does with clip c1, read bar 2.1.3.
TEST(StepText, SettingsClipsProcessingDevicesAndPatterns) {
  const auto engine = setup::new_engine(48000);
  const model::Project p = step_project(2.25);
  // A lane may be named by its sound, pad or name. Six lanes are more than the line spells out, so
  // it says "6 drums".
  const json six_lanes = {{{"sound", "kick"}}, {{"pad", "p2"}},  {{"name", "n3"}},
                          {{"sound", "a"}},    {{"sound", "b"}}, {{"sound", "c"}}};
  // The parts of a line follow an order of their own and not that of the arguments: clip_set puts
  // gain first and the new name last. Fades are written in milliseconds, so 0.0126 s is 13 ms, and
  // strengths in percent, so 0.125 is 13%. A loudness target wins over a peak level when both are
  // given. In audio_quantize a clip argument wins over the track even when it is not a string, and
  // then reads "clip ?". The lane 1 in pattern_set is no object and is skipped, and a swing of
  // 50.3 is left out. midi_learn needs a real boolean; 0 gives the neutral line.
  const StepCase cases[] = {
      {"project_set", {{"time_sig", {3, 4}}, {"bpm", 121.25}}, "Project: bpm 121.2, time sig 3/4"},
      {"transport_set",
       {{"loop", true}, {"metronome", false}, {"loop_end", 8.125}},
       "Transport: loop on, loop end 8.12, metronome off"},
      {"track_set_instrument", {{"track", "drums"}}, "Drums: instrument ?"},
      {"clip_set", {{"clip", "c1"}}, "\"Loop\": no change"},
      {"clip_set",
       {{"clip", "c1"},
        {"name", "B"},
        {"muted", false},
        {"offset", 0.5},
        {"length", 4},
        {"start", 2.25},
        {"fade_out", 0.0126},
        {"fade_in", 0.25},
        {"gain_db", -3}},
       "\"Loop\": gain -3.0 dB, fade in 250 ms, fade out 13 ms, start bar 2.1.3, length 4.00 s, "
       "offset 0.50 s, unmute, rename to \"B\""},
      {"midi_clip_create",
       {{"track", "Drums"}, {"start", 0}, {"notes", {1, 2}}},
       "New MIDI clip on Drums at bar 1.1.1, 2 notes"},
      {"midi_clip_create", {{"track", "x"}, {"notes", json::array()}}, "New MIDI clip on x at "},
      {"midi_notes_set", {{"clip", "c1"}}, "Write 0 notes to \"Loop\""},
      {"midi_quantize",
       {{"clip", "c1"}, {"grid", "1/16"}, {"strength", 0.125}},
       "Quantize \"Loop\" to 1/16 at 13%"},
      {"midi_quantize", {{"clip", "q"}}, "Quantize clip q to ?"},
      {"midi_ctl_set", json::object(), "Draw a controller in a MIDI clip"},
      {"audio_normalize", {{"clip", "c1"}, {"peak_db", -1.5}}, "Normalize \"Loop\" to -1.5 dB peak"},
      {"audio_normalize",
       {{"clip", "c1"}, {"target_lufs", -14}, {"peak_db", -1}},
       "Normalize \"Loop\" to -14 LUFS"},
      {"audio_normalize", {{"clip", "c1"}}, "Normalize \"Loop\" to default level"},
      {"audio_denoise", {{"clip", "c1"}, {"amount", 0.8}}, "Denoise \"Loop\" at 80%"},
      {"audio_strip_silence",
       {{"clip", "c1"}, {"threshold_db", -50}},
       "Strip silence from \"Loop\" below -50 dB"},
      {"audio_tune",
       {{"clip", "c1"}, {"key", "A"}, {"scale", "minor"}, {"strength", 1}},
       "Tune \"Loop\" to A minor, strength 100%"},
      {"audio_tune", {{"clip", "c1"}}, "Tune \"Loop\""},
      {"audio_quantize", {{"track", "drums"}, {"grid", "1/8"}}, "Tighten timing of Drums to 1/8"},
      {"audio_quantize", {{"clip", 3}, {"track", "drums"}}, "Tighten timing of clip ? to ?"},
      {"fx_copy",
       {{"from_target", "Drums"}, {"plugin", "eq"}, {"to_target", "master"}, {"move", true}},
       "Move eq to master"},
      {"fx_copy", {{"from_target", "Drums"}, {"to_target", {"a", "b"}}}, "Copy plugin to 2 channels"},
      {"fx_open_editor", {{"target", "Drums"}, {"plugin", "Synth"}}, "Open Synth window"},
      {"plugins_list", {{"query", "verb"}}, "Look up plugins \"verb\""},
      {"plugins_list", json::object(), "Look up plugins"},
      {"master_match_loudness",
       {{"target_lufs", -14}, {"ceiling_db", -1.5}},
       "Master to -14 LUFS, ceiling -1.5 dB"},
      {"master_match_loudness", json::object(), "Master to  LUFS"},
      {"pattern_get", {{"clip", "c1"}, {"track", "Drums"}}, "Read the drum pattern on \"Loop\""},
      {"pattern_get", {{"track", "drums"}}, "Read the drum pattern on Drums"},
      {"pattern_set",
       {{"clip", "c1"}, {"lanes", {{{"sound", "kick"}}, {{"pad", "snare"}}, 1}}, {"swing", 62}},
       "Drum pattern on Drums, bar 2.1.3: kick, snare, swing 62"},
      {"pattern_set",
       {{"track", "Drums"}, {"start", 0}, {"lanes", six_lanes}, {"swing", 50.3}},
       "Drum pattern on Drums, bar 1.1.1: 6 drums"},
      {"pattern_set", {{"track", "Drums"}, {"swing", 0.503}}, "Drum pattern on Drums"},
      {"pattern_set", {{"track", "Drums"}, {"swing", 0.6}}, "Drum pattern on Drums, swing 1"},
      {"audio_configure", {{"rate", 44100}}, "Change audio device settings"},
      {"midi_map_add", json::object(), "Learn a MIDI control"},
      {"midi_map_list", json::object(), "List learned MIDI controls"},
      {"midi_map_remove", json::object(), "Forget a learned MIDI control"},
      {"midi_learn_state", json::object(), "Check MIDI learn"},
      {"midi_learn", {{"on", false}}, "Stop MIDI learn"},
      {"midi_learn", {{"on", 0}}, "MIDI learn"},
  };
  // The arguments are printed too, because many commands appear here more than once.
  for (const StepCase& c : cases) EXPECT_EQ(step_line(*engine, c, p), c.line) << c.name << " " << c.args;
}

TEST(StepText, GainAndPanTexts) {
  // From -59.95 down the text is "-inf". Values that round to zero carry no sign, and others above
  // zero get a plus. -6.25 is an exact half in binary and goes to the even digit, while 0.05 is
  // stored slightly above its half and goes up.
  const std::pair<double, const char*> gains[] = {{-59.95, "-inf"}, {-59.94, "-59.9"}, {0.049, "0.0"},
                                                  {-0.049, "0.0"},  {0.05, "+0.1"},    {6, "+6.0"},
                                                  {-6.25, "-6.2"}};
  for (auto [db, text] : gains) EXPECT_EQ(assistant::describe::gain_text(db), text) << db;
  // The position is rounded to whole percent with halves going outward: 0.005 is 0.5 percent and
  // reads R1, 0.125 reads R13, and 0.004 is still the centre.
  const std::pair<double, const char*> pans[] = {
      {0.004, "C"}, {-0.004, "C"}, {0.005, "R1"}, {-0.999, "L100"}, {0.125, "R13"}};
  for (auto [pan, text] : pans) EXPECT_EQ(assistant::describe::pan_text(pan), text) << pan;
}

TEST(Confirm, OnlyStepsThatTouchFilesOutsideTheProject) {
  const auto engine = setup::new_engine(48000);
  model::Project p = model::Project::new_("Song", 48000.0);
  // The project's folder is the boundary that the paths in the cases are measured against.
  p.path = "/music/Song";
  struct Case {
    const char* name;
    json args;
    bool asks;
  };
  // Trashing, saving presets and installing packs ask whatever their path. The exports and
  // project_save ask only when a path leads outside the project: without one they don't, and
  // /music/Song/../Other is resolved first and counts as outside. project_save_as asks even for
  // the project's own folder.
  const Case cases[] = {
      {"project_trash", {{"path", "Old"}, {"confirm", true}}, true},
      {"template_trash", {{"name", "x"}}, true},
      {"fx_preset_save", {{"name", "x"}}, true},
      {"project_cleanup", json::object(), false},  // a dry run moves nothing
      {"project_cleanup", {{"confirm", true}}, true},
      {"export_mix", json::object(), false},
      {"export_mix", {{"path", "/music/Song/Exports/mix.wav"}}, false},
      {"export_mix", {{"path", "/home/u/Desktop/mix.wav"}}, true},
      {"export_stems", {{"dir", "/music/Song/../Other"}}, true},
      {"project_save", {{"path", "/elsewhere"}}, true},
      {"project_save", json::object(), false},
      {"project_save_as", {{"path", "/music/Song"}}, true},
      {"synth_preset_save", {{"name", "x"}}, true},
      {"videz_preset_save", {{"name", "x"}}, true},
      {"breaker_kit_save", {{"name", "x"}}, true},
      {"breaker_pack_install", {{"pack", "x"}}, true},
      {"export_targets", {{"dir", "/tmp/out"}}, true},
      {"track_set", {{"track", "x"}}, false},
      {"no_such_command", {{"path", "/elsewhere"}}, false},
  };
  for (const Case& c : cases) {
    const commands::Command* record = assistant::command_record(*engine, c.name);
    // For no_such_command the answer has to be no although its path lies outside the project.
    EXPECT_EQ(assistant::needs_confirmation(record, c.args, p), c.asks) << c.name << c.args;
  }
}

TEST(Money, TwoDecimalsAndThreeBelowADollar) {
  EXPECT_EQ(assistant::money_text(0.4123), "$0.412");
  // 0.995 is below a dollar but rounds to one, so it is written with two decimals and not as
  // $0.995.
  EXPECT_EQ(assistant::money_text(0.995), "$1.00");
  EXPECT_EQ(assistant::money_text(2.01), "$2.01");
  assistant::ChatRow footer;
  footer.kind = assistant::ChatRow::Kind::footer;
  footer.cost_usd = 0.4123;
  footer.calls = 1;
  footer.mode = "Standard";
  // A single call reads "1 step", without the plural.
  EXPECT_EQ(assistant::footer_text(footer), "Standard  \u00b7  about $0.412  \u00b7  1 step");
  // The cost is still set on the row; the flag alone takes it out of the text.
  footer.priced = false;  // the mixing engineer's steps cost nothing here
  footer.calls = 3;
  EXPECT_EQ(assistant::footer_text(footer), "Standard  \u00b7  3 steps");
}

}  // namespace

namespace {

// The check goes by the tool's own schema and gives the first argument of the wrong type as a
// message for the model, or nothing when the call may run.
TEST(Tools, ArgumentTypesAreCheckedAgainstTheSchema) {
  const json tool = {{"name", "x"},
                     {"input_schema",
                      {{"type", "object"},
                       {"properties",
                        {{"mute", {{"type", "boolean"}}},
                         {"start", {{"type", "number"}}},
                         {"gain", {{"type", "number"}}},
                         {"count", {{"type", "integer"}}},
                         {"track", {{"type", "string"}}},
                         {"input", {{"type", "array"}}}}}}}};
  struct Case {
    json input;
    std::optional<std::string> error;
  };
  // Missing arguments, a null value and names that the schema does not list all pass. Both start
  // and gain are declared as numbers, yet "bar 17" is accepted for start while "loud" is refused
  // for gain. A boolean does not count as an integer. Arguments that are not an object are refused
  // as a whole, except null, which stands for none.
  const Case cases[] = {
      {json::object(), std::nullopt},
      {nullptr, std::nullopt},
      {{{"mute", true}, {"start", "bar 17"}, {"gain", -3}, {"count", 2}, {"track", "Vox"}, {"input", {0}}},
       std::nullopt},
      {{{"unlisted", "anything"}, {"gain", nullptr}}, std::nullopt},
      {{{"mute", "yes"}}, "Argument 'mute' must be a boolean, not a string; nothing was run."},
      {{{"gain", "loud"}}, "Argument 'gain' must be a number, not a string; nothing was run."},
      {{{"count", true}}, "Argument 'count' must be an integer, not a boolean; nothing was run."},
      {{{"track", 3}}, "Argument 'track' must be a string, not a number; nothing was run."},
      {{{"input", 0}}, "Argument 'input' must be an array, not a number; nothing was run."},
      {json::array(), "The arguments must be a JSON object, not an array; nothing was run."},
  };
  for (const Case& c : cases) EXPECT_EQ(assistant::argument_error(tool, c.input), c.error) << c.input;
}

}  // namespace

namespace {

TEST(Summary, MeasuredFactsOfListeningAndExportSteps) {
  struct Case {
    const char* name;
    json result;
    const char* text;
  };
  // A count must be a whole number of zero or more: 12.0 and -3 both read as 0, while the largest
  // 64-bit value is written in full. One file or note count of 1 takes the singular. The loudness
  // figures are read only from inside "loudness", so a bare integrated_lufs gives no text. Gains
  // round halves away from zero, 0.25 to +0.3, unlike gain_text above, and -0.04 is written as
  // +0.0. A command without a summary, such as track_set, gives an empty text even when its result
  // has a count.
  const Case cases[] = {
      {"onsets", json::object(), "0 hits"},
      {"onsets", {{"count", 12}, {"mean_abs_off_grid_ms", 7.26}}, "12 hits \u00b7 avg 7.3 ms off grid"},
      {"onsets", {{"count", 12.0}}, "0 hits"},
      {"onsets", {{"count", -3}}, "0 hits"},
      {"onsets", {{"count", json::parse("18446744073709551615")}}, "18446744073709551615 hits"},
      {"onsets", json::array(), "0 hits"},
      {"pitch_notes", {{"notes_found", 3}, {"mean_abs_cents_off", 14.04}}, "3 notes \u00b7 avg 14 cents off"},
      {"export_targets", {{"files", {1}}, {"all_within_tolerance", true}}, "1 file \u00b7 on target"},
      {"export_targets",
       {{"files", {1, 2, 3}}, {"all_within_tolerance", false}},
       "3 files \u00b7 a target was missed"},
      {"export_stems", {{"files", json::array()}}, "0 files"},
      {"export_stems", {{"all_within_tolerance", true}}, "on target"},
      {"analyze", {{"integrated_lufs", -14}}, ""},
      {"analyze",
       {{"loudness", {{"integrated_lufs", -9.96}, {"true_peak_dbtp", -1.04}}}},
       "-10 LUFS \u00b7 TP -1 dB"},
      {"audio_normalize", {{"gain_db", 0}}, "clip gain +0.0 dB"},
      {"audio_normalize", {{"gain_db", 0.25}}, "clip gain +0.3 dB"},
      {"audio_normalize", {{"gain_db", -0.35}}, "clip gain -0.4 dB"},
      {"audio_normalize", {{"gain_db", -1}}, "clip gain -1.0 dB"},
      {"audio_normalize", {{"gain_db", -0.04}}, "clip gain +0.0 dB"},
      {"audio_strip_silence",
       {{"phrases", 4}, {"removed_seconds", 0.25}},
       "4 phrases kept \u00b7 0.3 s removed"},
      {"mix_gain_stage", {{"tracks", {1, 2}}}, "2 tracks trimmed"},
      {"spectrogram", nullptr, "image"},
      {"track_set", {{"count", 1}}, ""},
  };
  const auto engine = setup::new_engine(48000);
  // The result alone does not say what it measures, so the record and the name are passed with it.
  for (const Case& c : cases)
    EXPECT_EQ(assistant::tool_result_summary(assistant::command_record(*engine, c.name), c.name, c.result),
              c.text)
        << c.name << c.result;
}

}  // namespace

namespace {

// A fresh engine each time: one kept for the program would keep its threads running into the
// later cases, which set the environment only once no other thread runs.
json folded(const char* name, const json& value) {
  const auto engine = setup::new_engine(48000);
  // Goes through the same call that prepares results for the model and parses the text block
  // again. Test values have to stay within the length limit, because a cut text is no longer JSON
  // and the parse would throw.
  auto [content, is_error] = assistant::tool_result_content(assistant::command_record(*engine, name), name,
                                                            commands::CmdResult(value));
  EXPECT_FALSE(is_error);
  return json::parse(content[0]["text"].get<std::string>());
}

TEST(ToolResults, ParameterListsBecomeOneShortTextEach) {
  // Each entry shows one form. The unit follows the value, a "bool" of 0.5 reads as off, and an
  // "enum" adds its text in brackets. The text is also shown for sw, but not for freq at 0.3 or
  // for nodefault, which differs from sw only in lacking a default. The last entry has no name and
  // is left out.
  const json params = json::array({
      {{"name", "gain"}, {"value", -6}, {"unit", "dB"}},
      {{"name", "on"}, {"value", 0.5}, {"unit", "bool"}},
      {{"name", "mode"}, {"value", 2}, {"unit", "enum"}, {"text", "Vintage"}},
      {{"name", "sw"}, {"value", 1}, {"text", "On"}, {"min", 0}, {"max", 1}, {"default", 0}},
      {{"name", "freq"}, {"value", 0.3}, {"text", "440 Hz"}, {"min", 0}, {"max", 1}, {"default", 0}},
      {{"name", "nodefault"}, {"value", 1}, {"text", "On"}, {"min", 0}, {"max", 1}},
      {{"value", 3}},
  });
  const json out = folded("fx_params", params);
  EXPECT_EQ(out["params"], json({{"gain", "-6 dB"},
                                 {"on", "off"},
                                 {"mode", "2 (Vintage)"},
                                 {"sw", "1 (shows On)"},
                                 {"freq", "0.3"},
                                 {"nodefault", "1"}}));
  EXPECT_EQ(out["note"], "set with fx_set using these names; values are clamped to each parameter's range");
}

TEST(ToolResults, ManyParametersKeepOnlyTheBandsSwitchedOn) {
  json params = json::object();
  // 38 of these and the three names below make 41 members, the smallest number at which bands are
  // pruned.
  for (int i = 0; i < 38; ++i) params["x" + std::to_string(i)] = 1;
  params["bass_gain"] = 1;
  params["b_gain"] = 1;
  params["b7_freq"] = 100;
  const json forty = folded("fx_get", {{"params", params}});  // 41 with b7_freq: bands are pruned
  // Only a b followed by a number marks a band. b7_freq goes because no b7_on switches its band
  // on, while bass_gain and b_gain stay.
  EXPECT_FALSE(forty["params"].contains("b7_freq"));
  EXPECT_TRUE(forty["params"].contains("bass_gain"));
  EXPECT_TRUE(forty["params"].contains("b_gain"));
  // Now there are 42 members, still enough for pruning, but band 7 is on and its frequency is
  // kept.
  params["b7_on"] = 1;
  EXPECT_TRUE(folded("fx_get", {{"params", params}})["params"].contains("b7_freq"));
  // Without b7_on the band counts as off again, so b7_freq can stay only because of the number of
  // members: 42 - 2 = 40.
  params.erase("b7_on");
  params.erase("x0");
  // 40 members: left whole
  EXPECT_TRUE(folded("fx_get", {{"params", params}})["params"].contains("b7_freq"));
}

TEST(ToolResults, LongPitchNoteListsAreSummarised) {
  // Builds n notes that are each 5 cents off, except number 120, the first one past the list's
  // limit, which is 40 cents flat.
  const auto notes = [](std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i)
      list.push_back({{"index", i}, {"cents_from_key_note", i == 120 ? -40.0 : 5.0}, {"curve", {1, 2}}});
    return json{{"notes", list}};
  };
  const json whole = folded("pitch_notes", notes(120));
  EXPECT_FALSE(whole.contains("notes_not_listed"));
  // The curve is dropped from each note even when the list is short enough to be kept whole.
  EXPECT_FALSE(whole["notes"][0].contains("curve"));
  const json cut = folded("pitch_notes", notes(121));
  EXPECT_EQ(cut["notes"].size(), 120u);
  const json& rest = cut["notes_not_listed"];
  EXPECT_EQ(rest["count"], 1);
  EXPECT_EQ(rest["from_index"], 120);
  // The mean covers only the notes that are not listed, here one note at 40. Over all 121 it would
  // be about 5.3.
  EXPECT_EQ(rest["mean_abs_cents_from_key_note"], 40);
  // The entries have fixed keys, so "sung" and "start", which the input notes lack, come out as
  // null.
  EXPECT_EQ(
      rest["furthest_off"],
      json::array({{{"index", 120}, {"sung", nullptr}, {"cents_from_key_note", -40}, {"start", nullptr}}}));
}

}  // namespace
