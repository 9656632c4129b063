// The reference commands, fx_effect and tone_fix through Engine::command: references imported
// from generated files (pink noise shaped by a known shelf), their list, lining up, sections,
// comparison, matching in one undo step, the A/B switch, the measurement of one device and the
// tone fix, with every refusal leaving the project as it was.
#include "engine/commands/reference_cmds.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/commands/edit.h"
#include "engine/commands/fx_effect_cmd.h"
#include "engine/commands/tone_fix_cmd.h"
#include "engine/dsp/biquad.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/audio_source.h"
#include "engine/media/wav_writer.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"
#include "tests/support/temp_dir.h"

namespace {

using cmdtest::json;
using test_support::k_rate;

// The list handed to the harness: the seven reference commands first, then fx_effect and tone_fix.
// CatalogueEntries builds its own lists from the same command_list functions, so the names and
// order it pins do not depend on this helper.
commands::CommandList reference_modules() {
  commands::CommandList list = commands::reference::command_list();
  commands::append(list, fx_effect_cmd::command_list());
  commands::append(list, tone_fix_cmd::command_list());
  return list;
}

// The length is cut to whole frames: 12.0 s at 48 kHz is 576000. Two channels made with different
// seeds hold different noise, which is what gives a stereo pair its width here.
std::vector<float> pink_noise(double seconds, std::uint32_t seed, double amp = 0.1) {
  return test_signals::pink(static_cast<std::size_t>(seconds * k_rate), amp, seed);
}

// Takes the samples by value, so the caller's buffer stays dry: SetUp filters `left` for one file
// and then reuses it unfiltered for the others and for the mix. The filter is built anew on each
// call, so no state runs over from one channel into the next.
std::vector<float> filtered(std::vector<float> x, dsp::BiquadKind kind, float freq, float gain_db) {
  dsp::Biquad b;
  b.set(kind, k_rate, freq, 0.7071f, gain_db);
  b.process(x);
  return x;
}

class ReferenceCmds : public ::testing::Test {
 protected:
  // Everything is derived from two noise channels so that the differences between mix and
  // reference are known in advance. The files only lie on disk afterwards; each test imports the
  // ones it needs, while the "Mix" track is already in the project and has taken one undo step.
  void SetUp() override {
    const auto left = pink_noise(12.0, 3), right = pink_noise(12.0, 4);
    // The reference: brighter, louder and wider than the mix.
    std::vector<float> wide(left);
    // Half of each channel leaves a side signal of 0.25 * (L - R). The mix below uses 0.8 and 0.2,
    // which leaves 0.1 * (L - R), about 8 dB less. That gap is what the width checks rely on.
    for (std::size_t i = 0; i < left.size(); ++i) wide[i] = 0.5f * left[i] + 0.5f * right[i];
    // The gain of 1.4 adds about 2.9 dB on top of the 4 dB shelf, so the file is both brighter and
    // louder than the mix.
    bright_ = write("bright.wav",
                    {filtered(left, dsp::BiquadKind::HighShelf, 4000.0f, 4.0f),
                     filtered(wide, dsp::BiquadKind::HighShelf, 4000.0f, 4.0f)},
                    1.4f);
    // These four hold the same samples and differ only in name, yet two, three and four all load
    // side by side: the refusal of a file already loaded does not go by its audio. With bright.wav
    // there are five loadable files, one more than a project takes.
    for (const char* name : {"two.wav", "three.wav", "four.wav", "five.wav"})
      write(name, {left, right}, 1.0f);
    // 24000 frames are half a second, under the one second a reference needs.
    write("short.wav", {std::vector<float>(left.begin(), left.begin() + 24000)}, 1.0f);
    // Two seconds long, so it passes the length check and is refused for its silence.
    write("silent.wav", {std::vector<float>(96000, 0.0f)}, 1.0f);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test tries to import it.
    std::ofstream(dir_ / "broken.wav") << "not audio";

    std::vector<float> narrow(left);
    for (std::size_t i = 0; i < left.size(); ++i) narrow[i] = 0.8f * left[i] + 0.2f * right[i];
    add_track("Mix", left, narrow);
  }

  // An audio track named `name` (id "trk_<name>") playing the two channels from 0 s.
  void add_track(const std::string& name, std::vector<float> left, std::vector<float> right) {
    // The audio is put into the engine under "ast_<name>" before the edit adds a clip pointing at
    // that id. The edit counts as one undo step, which the tests that compare depths include in
    // their numbers.
    auto audio = std::make_shared<graph::AudioSource>();
    audio->sample_rate = k_rate;
    // Must be worked out before the next line moves `left` away; afterwards its size no longer
    // tells the length of the clip.
    const double seconds = static_cast<double>(left.size()) / k_rate;
    audio->channels = {std::move(left), std::move(right)};
    h.engine->put_audio("ast_" + name, audio);
    auto r = h.edit([&](model::Project& p) -> commands::CmdResult {
      model::Track t = model::Track::new_(model::TrackKind::audio, name, p.tracks.size());
      t.id = "trk_" + name;
      model::Clip c = model::Clip::audio(name, "ast_" + name, 0.0, seconds);
      c.id = "clip_" + name;
      t.clips.push_back(std::move(c));
      p.tracks.push_back(std::move(t));
      return json::object();
    });
    // A fatal assertion only leaves this helper, so the calling test would still run on without
    // the track.
    ASSERT_TRUE(r.ok());
  }

  // Scales its own copy of the channels and returns the full path for use as a command argument.
  // It checks with EXPECT because ASSERT can't be used in a function that returns a value.
  std::string write(const char* name, std::vector<std::vector<float>> channels, float gain) {
    std::vector<std::span<const float>> spans;
    for (auto& c : channels) {
      for (float& v : c) v *= gain;
      // The span views the vector in `channels` itself, so the scaled samples are what gets
      // written; the vectors must not be resized or moved before write_wav returns.
      spans.emplace_back(c);
    }
    const auto path = dir_ / name;
    EXPECT_TRUE(media::write_wav(path, spans, 32, k_rate).ok());
    return path.string();
  }
  std::string path(const char* name) { return (dir_ / name).string(); }
  std::size_t references() { return h.engine->project().references.size(); }
  std::size_t assets() { return h.engine->project().assets.size(); }

  // Declared before the harness and therefore destroyed after it: the folder outlives the engine
  // that imported files from it.
  test_support::TempDir dir_{"tembrix-refs"};
  cmdtest::Harness h{reference_modules()};
  std::string bright_;
};

TEST_F(ReferenceCmds, AddListAndTheRefusals) {
  const json added = h.ok("reference_add", {{"path", bright_}});
  EXPECT_TRUE(added["id"].get<std::string>().starts_with("ref_"));
  EXPECT_EQ(added["name"], "bright");
  EXPECT_EQ(added["selected"], true);
  EXPECT_EQ(added["duration_s"], 12.0);
  EXPECT_TRUE(added["loud_sections"].is_array());
  EXPECT_GT(added["analysis"]["integrated_lufs"].get<double>(), -30.0);
  EXPECT_EQ(h.undo_depth(), 2u);  // the track, then the reference

  // A refused import must not leave its audio behind as an asset, so the asset count is checked
  // along with the reference count after every refusal.
  const std::size_t before_assets = assets();
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {json::object(), "missing 'path'"},
      {{{"path", bright_}}, "that file is already loaded as reference 'bright'"},
      {{{"path", path("short.wav")}},
       "that file is shorter than a second — a reference needs to be a piece of music"},
      {{{"path", path("silent.wav")}}, "that file is silent"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.err("reference_add", c.args), c.error) << c.args.dump();
    EXPECT_EQ(references(), 1u);
    EXPECT_EQ(assets(), before_assets);
  }
  // Only the fact of a refusal is pinned for an unreadable and an absent file, not the wording.
  EXPECT_FALSE(h.err("reference_add", {{"path", path("broken.wav")}}).empty());
  EXPECT_FALSE(h.err("reference_add", {{"path", path("missing.wav")}}).empty());
  EXPECT_EQ(assets(), before_assets);

  // Three more bring the project to the limit of four, so the next refusal is about the count:
  // five.wav is otherwise as loadable as two.wav.
  for (const char* name : {"two.wav", "three.wav", "four.wav"}) h.ok("reference_add", {{"path", path(name)}});
  const std::size_t undo = h.undo_depth();
  EXPECT_EQ(h.err("reference_add", {{"path", path("five.wav")}}),
            "a project holds up to 4 references — remove one first (reference_remove)");
  EXPECT_EQ(references(), 4u);
  EXPECT_EQ(h.undo_depth(), undo);

  const json list = h.ok("reference_list");
  ASSERT_EQ(list["references"].size(), 4u);
  EXPECT_EQ(list["references"][3]["selected"], true);  // the last added is selected
  EXPECT_EQ(list["references"][0]["selected"], false);
  EXPECT_EQ(list["monitor"]["reference"], list["references"][3]["id"]);
  EXPECT_EQ(list["monitor"]["listening"], "mix");

  // Saved with the project and read back.
  auto read = model::read_project(h.text());
  ASSERT_TRUE(read.ok()) << read.error();
  // Comparing whole references after the round trip also covers fields that no other check here
  // names, so a field left out of saving shows up if its value differs from the default.
  EXPECT_EQ(read->references, h.engine->project().references);
}

TEST_F(ReferenceCmds, SetLinesUpAndSectionsRemoveMovesTheSelection) {
  const std::string id = h.ok("reference_add", {{"path", bright_}, {"name", "Bright Song"}})["id"];
  struct Case {
    json args;
    std::string key;
    json value;
  };
  // The cases run in order on one reference and build on each other. Offsets are held within 36000
  // s either way. Two alignment points give reference minus mix, 62 - 45 = 17, and win over a
  // plain offset: 12 - 10 = 2, not 3. Section ends are held to the 12 s file. "bright" finds
  // "Bright Song", so part of a name in any case is enough, and the later lookup needs the rename
  // before it.
  const Case cases[] = {
      {{{"offset", 50000}}, "offset", 36000.0},
      {{{"offset", -50000.0}}, "offset", -36000.0},
      {{{"align_mix", 45}, {"align_reference", 62}}, "offset", 17.0},
      {{{"offset", 3}, {"align_mix", 10}, {"align_reference", 12}}, "offset", 2.0},
      {{{"loop_start", -4}, {"loop_end", 99}}, "loop_start", 0.0},
      {{{"loop_end", 99}}, "loop_end", 12.0},
      {{{"loop_enabled", false}}, "loop_enabled", false},
      {{{"reference", "bright"}, {"name", "Été Mix"}}, "name", "Été Mix"},
      // Looked up in Unicode lower case: "ÉTÉ" finds "Été Mix".
      {{{"reference", "ÉTÉ"}, {"name", "B"}}, "name", "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.ok("reference_set", c.args)[c.key], c.value) << c.args.dump();

  const std::string text = h.text();
  // Two alignment points only mean something together, so one alone is refused. The section from 2
  // to 2.2 is 0.2 s long, under the half second needed.
  const std::pair<json, std::string> errors[] = {
      {{{"align_mix", 4}}, "give both align_mix and align_reference"},
      {{{"loop_start", 2}, {"loop_end", 2.2}},
       "a section needs loop_end at least half a second after loop_start (the file is 12.0 s long)"},
      {{{"reference", "nothing"}}, "no reference 'nothing'. Loaded: B (" + id + ")"},
  };
  for (const auto& [args, error] : errors) EXPECT_EQ(h.err("reference_set", args), error);
  // The saved text is compared, so a refusal that had already stored part of its arguments would
  // fail here.
  EXPECT_EQ(h.text(), text);

  // Adding selects the new reference, so removing it takes away the selected one and the selection
  // has to fall back to the first. Removing the last one leaves the selection null.
  const std::string second = h.ok("reference_add", {{"path", path("two.wav")}})["id"];
  EXPECT_EQ(h.ok("reference_remove", {{"reference", second}}), (json{{"removed", "two"}}));
  EXPECT_EQ(h.ok("reference_list")["monitor"]["reference"], id);
  // Unlike reference_set, which works on the selected reference when none is named, removal
  // insists on a name.
  EXPECT_EQ(h.err("reference_remove"), "missing 'reference'");
  h.ok("reference_remove", {{"reference", "B"}});
  EXPECT_TRUE(h.ok("reference_list")["monitor"]["reference"].is_null());
  EXPECT_EQ(h.err("reference_compare"), "no reference is loaded — add one with reference_add { path }");
}

TEST_F(ReferenceCmds, CompareReportsTheDifferences) {
  h.ok("reference_add", {{"path", bright_}});
  const json r = h.ok("reference_compare");
  EXPECT_EQ(r["mix"]["measured"], "whole song, 0.0s–12.0s, through the master chain");
  EXPECT_EQ(r["reference"]["measured"], "whole file");
  EXPECT_EQ(r["reference"]["name"], "bright");
  // Distances are mix minus reference: negative means the mix is quieter or narrower, as SetUp
  // made it.
  EXPECT_LT(r["distance"]["loudness_lu"].get<double>(), -3.0);
  EXPECT_LT(r["distance"]["width_db"].get<double>(), -3.0);
  EXPECT_NE(r["summary"][0].get<std::string>().find(" LU quieter than the reference"), std::string::npos)
      << r["summary"].dump(1);
  EXPECT_NE(r["summary"].dump().find("darker"), std::string::npos) << r["summary"].dump();
  // The measurement is kept for level matching.
  const json monitor = h.ok("reference_list")["monitor"];
  EXPECT_EQ(monitor["mix_lufs_source"], "measured");

  // The stored section narrows the reference side of the comparison, while start and end narrow
  // the mix side; the two ranges are independent. whole_reference overrides the section for one
  // call without clearing it.
  h.ok("reference_set", {{"loop_start", 2}, {"loop_end", 6}});
  const json section = h.ok("reference_compare", {{"start", 1}, {"end", 5}});
  EXPECT_EQ(section["reference"]["measured"], "section 2.0s–6.0s");
  EXPECT_EQ(section["mix"]["measured"], "given range, 1.0s–5.0s, through the master chain");
  EXPECT_EQ(h.ok("reference_compare", {{"whole_reference", true}})["reference"]["measured"], "whole file");
  EXPECT_EQ(h.err("reference_compare", {{"start", 3}, {"end", 3.2}}),
            "the range to measure is shorter than half a second");
}

TEST_F(ReferenceCmds, MatchMovesTheMixCloserInOneUndoStep) {
  h.ok("reference_add", {{"path", bright_}});
  const model::Project before = h.engine->project();
  const std::size_t depth = h.undo_depth();
  const json r = h.ok("reference_match");
  // The tone is only required to come closer, since a handful of bands can't copy a curve exactly;
  // loudness has a fixed tolerance of 0.7 LU.
  EXPECT_LT(r["after"]["tone_rms_db"].get<double>(), r["before"]["tone_rms_db"].get<double>());
  EXPECT_LT(std::fabs(r["after"]["loudness_lu"].get<double>()), 0.7);
  EXPECT_LT(std::fabs(r["after"]["width_db"].get<double>()),
            std::fabs(r["before"]["width_db"].get<double>()));
  EXPECT_EQ(r["applied"]["tone"]["name"], "Reference EQ");
  EXPECT_FALSE(r["applied"]["tone"]["bands"].empty());
  EXPECT_EQ(r["applied"]["width"]["name"], "Reference Width");
  EXPECT_EQ(r["amount_percent"], 100.0);
  EXPECT_EQ(r["mix_measured"], "whole song, 0.0s–12.0s");
  EXPECT_EQ(h.undo_depth(), depth + 1);

  // Kept as the state the first undo below has to return to, after the second match has changed
  // the same devices.
  model::Project after = h.engine->project();
  ASSERT_EQ(after.master.chain.size(), 3u);  // EQ and imager in front of the limiter
  EXPECT_EQ(after.master.chain[0].name, "Reference EQ");
  EXPECT_EQ(after.master.chain[1].name, "Reference Width");
  EXPECT_EQ(after.master.chain[2].type, "limiter");

  // Again at 50 %: the same two devices are updated, still one step each.
  const json half = h.ok("reference_match", {{"amount", 50}, {"loudness", false}});
  EXPECT_EQ(half["amount_percent"], 50.0);
  // This match has loudness switched off, yet the limiter from the first one stays in the chain:
  // the part left out is not removed.
  EXPECT_EQ(h.engine->project().master.chain.size(), 3u);
  EXPECT_EQ(h.undo_depth(), depth + 2);
  // The first undo goes back to the match at 100 %, the second to the chain before any match. Had
  // a match pushed a step per device, these would stop halfway.
  h.ok("undo");
  EXPECT_EQ(h.engine->project().master.chain, after.master.chain);
  h.ok("undo");
  EXPECT_EQ(h.engine->project().master.chain, before.master.chain);

  const std::string text = h.text();
  EXPECT_EQ(h.err("reference_match", {{"tone", false}, {"loudness", false}, {"width", false}}),
            "nothing to match: tone, loudness and width are all off");
  EXPECT_EQ(h.err("reference_match", {{"freq_min", 500}, {"freq_max", 200}}),
            "freq_max must be above freq_min");
  EXPECT_EQ(h.text(), text);

  // A band limit written as 1.0 is the whole number 1.
  const json one = h.ok("reference_match", {{"max_bands", 1.0}, {"loudness", false}, {"width", false}});
  EXPECT_EQ(one["applied"]["tone"]["bands"].size(), 1u);
}

TEST_F(ReferenceCmds, AbSwitchesWhatIsHeard) {
  EXPECT_EQ(h.err("reference_ab"), "no reference is loaded — add one with reference_add { path }");
  h.ok("reference_add", {{"path", bright_}});
  const std::string text = h.text();
  json r = h.ok("reference_ab");  // no arguments: it flips
  EXPECT_EQ(r["listening"], "reference");
  EXPECT_EQ(r["reference_name"], "bright");
  EXPECT_EQ(r["mix_lufs_source"], "measured");  // stopped and integrated: measured first
  EXPECT_EQ(h.ok("reference_ab")["listening"], "mix");
  // The trim is held to 12 dB, so 30 is stored as 12. Later checks expect that 12 to survive calls
  // whose trim is ignored or refused.
  r = h.ok("reference_ab", {{"trim_db", 30}, {"match", "short_term"}});
  EXPECT_EQ(r["listening"], "mix");  // only settings: what is heard stays
  EXPECT_EQ(r["trim_db"], 12.0);
  EXPECT_EQ(r["match"], "short_term");
  EXPECT_EQ(h.ok("reference_ab", {{"listen", "reference"}})["listening"], "reference");
  EXPECT_EQ(h.ok("reference_ab", {{"listen", "toggle"}})["listening"], "mix");
  // Settings of the wrong type count as absent: the call is one without arguments and flips.
  r = h.ok("reference_ab", {{"trim_db", "3"}, {"measure", 1}});
  EXPECT_EQ(r["listening"], "reference");
  EXPECT_EQ(r["trim_db"], 12.0);
  // The second flip in a row caused by mistyped settings: the call above went to the reference,
  // this one comes back to the mix.
  EXPECT_EQ(h.ok("reference_ab", {{"reference", 7}, {"match", false}})["listening"], "mix");
  EXPECT_EQ(h.err("reference_ab", {{"listen", "both"}}),
            "listen must be mix, reference or toggle, not 'both'");
  EXPECT_EQ(h.err("reference_ab", {{"match", "loud"}, {"trim_db", 3}}),
            "match must be integrated, short_term or off");
  EXPECT_EQ(h.ok("reference_list")["monitor"]["trim_db"], 12.0);  // the failing call stopped before the trim
  EXPECT_EQ(h.text(), text);                                      // never a project change
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // id that follows the bracket differs from run to run.
  EXPECT_EQ(h.err("reference_ab", {{"reference", "zzz"}}).rfind("no reference 'zzz'. Loaded: bright (", 0),
            0u);

  // Playing with the mix changed since it was measured: the stale note instead of a render.
  h.ok("reference_ab", {{"listen", "mix"}, {"match", "integrated"}});
  // Changes the mix after it was measured, which is what makes the stored loudness stale.
  h.ok("track_set", {{"track", "Mix"}, {"volume_db", -3}});
  // The flag is set by hand rather than by starting the transport, and cleared right after the
  // call so that nothing later is taken as playing.
  h.engine->shared().playing = true;
  r = h.ok("reference_ab", {{"listen", "reference"}});
  h.engine->shared().playing = false;
  EXPECT_EQ(
      r["note"],
      "the mix has changed since its loudness was measured; matching uses the last measurement (or a live "
      "estimate). Stop and flip again, or run reference_compare, to re-measure");
}

TEST_F(ReferenceCmds, CatalogueEntries) {
  const auto specs = commands::specs_of(commands::reference::command_list());
  // The order matters: the checks below pick entries by index, such as specs[4] for reference_ab.
  const char* names[] = {"reference_add", "reference_remove",  "reference_set",  "reference_list",
                         "reference_ab",  "reference_compare", "reference_match"};
  // Has to be fatal, because the loop uses the size of `specs` to index `names`.
  ASSERT_EQ(specs.size(), 7u);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(specs[i].name);
    EXPECT_EQ(specs[i].name, names[i]);
    EXPECT_EQ(specs[i].read_only, specs[i].name == "reference_list" || specs[i].name == "reference_compare");
    EXPECT_EQ(specs[i].schema["additionalProperties"], false);
    EXPECT_TRUE(specs[i].schema["required"].is_array());
    EXPECT_TRUE(specs[i].schema["properties"].is_object());
  }
  EXPECT_EQ(specs[0].schema["required"], json{"path"});
  EXPECT_EQ(specs[2].schema["properties"]["name"]["description"], "");
  // The extra brackets keep the commas inside the braces from splitting the macro's arguments. The
  // braced list of plain strings is a JSON array.
  EXPECT_EQ(specs[4].schema["properties"]["listen"]["enum"], (json{"mix", "reference", "toggle"}));
  EXPECT_EQ(specs[6].schema["properties"]["max_bands"]["type"], "integer");
  EXPECT_TRUE(specs[3].schema["properties"].empty());
  const auto fx = commands::specs_of(fx_effect_cmd::command_list()),
             fix = commands::specs_of(tone_fix_cmd::command_list());
  // fx_effect counts as read-only although it flips a bypass flag to measure, because the flag is
  // put back; tone_fix can add a band and so does not.
  EXPECT_TRUE(fx.at(0).read_only);
  EXPECT_EQ(fx.at(0).schema["required"], (json{"target", "id"}));
  EXPECT_FALSE(fix.at(0).read_only);
  EXPECT_EQ(fix.at(0).schema["properties"]["complaint"]["enum"].size(), 5u);
  // The served catalogue carries them.
  std::size_t served = 0;
  for (const auto& s : h.catalogue()) served += s.name.starts_with("reference_") ? 1 : 0;
  EXPECT_EQ(served, 7u);
}

TEST_F(ReferenceCmds, FxEffectMeasuresOneDevice) {
  const json added = h.ok("fx_add", {{"target", "Mix"}, {"type", "utility"}, {"params", {{"gain_db", 6}}}});
  // A second track: the track named "Mix" is measured on its own, not read as the whole mix.
  const auto loud = pink_noise(12.0, 21, 0.3);
  // Three times the amplitude of "Mix". Were the whole mix measured, this track would mask the
  // gain and the change would come out near 1 dB instead of 6.
  add_track("Other", loud, loud);
  const std::string text = h.text();
  const json r = h.ok("fx_effect", {{"target", "Mix"}, {"id", "utility"}});
  // A plain gain moves each playing window alike, so the loud and the quiet parts both change by 6
  // dB and their difference is 0.
  EXPECT_EQ(r["level_change_db"], 6.0);
  EXPECT_EQ(r["loud_change_db"], 6.0);
  EXPECT_EQ(r["quiet_change_db"], 6.0);
  EXPECT_EQ(r["loud_vs_quiet_db"], 0.0);
  EXPECT_EQ(r["was_bypassed"], false);
  EXPECT_EQ(r["target"], "Mix");
  EXPECT_TRUE(r["id"].get<std::string>().starts_with("fx_"));
  ASSERT_FALSE(r["band_change_db"].empty());
  for (const auto& [band, change] : r["band_change_db"].items()) EXPECT_EQ(change, 6.0) << band;
  EXPECT_EQ(h.text(), text);  // the bypass flag is back as it was
  // The device and track keys of the other device commands name the same measurement.
  EXPECT_EQ(h.ok("fx_effect", {{"track", "Mix"}, {"plugin", "utility"}}), r);

  // The target is asked for before the id. An unknown target is reported as a missing device on
  // it, and the range from 20 to 21 s lies past the 12 s of audio.
  const std::pair<json, std::string> errors[] = {
      {json::object(), "target is required"},
      {{{"target", "Mix"}}, "id is required: the device's id"},
      {{{"target", "Mix"}, {"id", "compressor"}}, "no device with id or type 'compressor' on Mix"},
      {{{"target", "Nobody"}, {"id", "utility"}}, "no device with id or type 'utility' on Nobody"},
      {{{"target", "Mix"}, {"id", "utility"}, {"start", 20}, {"end", 21}},
       "that track is silent there: nothing to measure"},
  };
  for (const auto& [args, error] : errors) EXPECT_EQ(h.err("fx_effect", args), error) << args.dump();
  EXPECT_EQ(h.text(), text);
  (void)added;
}

TEST_F(ReferenceCmds, ToneFixFindsTheWorstTrack) {
  // A complaint of the wrong type counts as missing. Others are put in lower case before the
  // lookup, beyond ASCII too, so the message shows 'düster'.
  const std::pair<json, std::string> errors[] = {
      {json::object(), "complaint is required: muddy, harsh, boomy, dull or thin"},
      {{{"complaint", 3}}, "complaint is required: muddy, harsh, boomy, dull or thin"},
      {{{"complaint", "Crunchy"}}, "unknown complaint 'crunchy': use muddy, harsh, boomy, dull or thin"},
      {{{"complaint", "DÜSTER"}}, "unknown complaint 'düster': use muddy, harsh, boomy, dull or thin"},
      {{{"complaint", "muddy"}, {"track", "Nobody"}},
       "nothing to measure there (the tracks are silent or shorter than half a second)"},
      // Names of no track: never measured as the whole mix.
      {{{"complaint", "muddy"}, {"track", "master"}},
       "nothing to measure there (the tracks are silent or shorter than half a second)"},
  };
  for (const auto& [args, error] : errors) EXPECT_EQ(h.err("tone_fix", args), error) << args.dump();

  // A second track with a strong bump in the low mids.
  const auto boxy = filtered(pink_noise(6.0, 11), dsp::BiquadKind::Peak, 300.0f, 10.0f);
  add_track("Keys", boxy, boxy);

  const json report = h.ok("tone_fix", {{"complaint", "MUDDY"}, {"apply", false}});
  EXPECT_EQ(report["complaint"], "muddy");
  EXPECT_EQ(report["track"], "Keys");
  EXPECT_EQ(report["changed"], false);
  // Both tracks are measured and listed worst first, so entry 0 is the one the band is meant for.
  ASSERT_EQ(report["measured"].size(), 2u);
  EXPECT_EQ(report["measured"][0]["track"], "Keys");
  EXPECT_GE(report["amount_db"].get<double>(), 3.0);
  EXPECT_LT(report["measured"][1]["amount_db"].get<double>(), 3.0);
  // The range has to hold the 300 Hz bump that was put into "Keys".
  const double freq = report["band"]["b1_freq"];
  EXPECT_GE(freq, 200.0);
  EXPECT_LE(freq, 420.0);
  EXPECT_EQ(report["band"]["b1_type"], 0);
  EXPECT_LE(report["band"]["b1_gain"].get<double>(), -3.0);
  // With apply false the band is only reported, so the chain is still empty here and the next
  // call, which applies by default, starts from the same state.
  EXPECT_TRUE(h.engine->project().track("trk_Keys")->chain.empty());

  const std::size_t depth = h.undo_depth();
  const json fixed = h.ok("tone_fix", {{"complaint", "muddy"}});
  EXPECT_EQ(fixed["changed"], true);
  const auto& chain = h.engine->project().track("trk_Keys")->chain;
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].type, "eq");
  EXPECT_EQ(h.undo_depth(), depth + 1);

  // The plain noise track is ordinary: nothing stands out.
  const json calm = h.ok("tone_fix", {{"complaint", "harsh"}, {"track", "Mix"}});
  EXPECT_EQ(calm["changed"], false);
  EXPECT_TRUE(calm.contains("why"));
}

// At the history's limit a match is still one step: the steps its inner commands pushed do not
// stay behind it, so the step before the match is the last edit before it, and its own push
// keeps the oldest step.
TEST_F(ReferenceCmds, MatchAtTheHistoryLimitIsOneStep) {
  h.ok("reference_add", {{"path", bright_}});
  // Ends on the depth and not on a fixed count, since the setup has already pushed steps. The
  // counter gives each edit its own colour, "#000000", "#000001" and so on, so one undone edit can
  // be told from the next.
  for (int i = 0; h.undo_depth() < commands::k_undo_limit; ++i) {
    ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                   p.tracks[0].color = fmt::format("#{:06x}", i);
                   return json::object();
                 }).ok());
  }
  const model::Project before = h.engine->project();
  const std::string last_colour = before.tracks[0].color;
  h.ok("reference_match");
  // One above the limit: the match's own step is added without dropping the oldest.
  EXPECT_EQ(h.undo_depth(), commands::k_undo_limit + 1);
  h.ok("undo");
  EXPECT_EQ(h.engine->project().master.chain, before.master.chain);
  // This undo has to reach the last colour edit. If steps from the match's inner commands were
  // left behind, it would land on one of them and the colour would still be the last one set.
  h.ok("undo");
  EXPECT_EQ(h.engine->project().master.chain, before.master.chain);
  EXPECT_NE(h.engine->project().tracks[0].color, last_colour);
}

// The band goes on the track that measured worst even when its name reads as the master.
TEST_F(ReferenceCmds, ToneFixBandGoesOnATrackNamedMaster) {
  const auto boxy = filtered(pink_noise(6.0, 11), dsp::BiquadKind::Peak, 300.0f, 10.0f);
  add_track("master", boxy, boxy);
  const json fixed = h.ok("tone_fix", {{"complaint", "muddy"}});
  EXPECT_EQ(fixed["track"], "master");
  EXPECT_EQ(fixed["changed"], true);
  ASSERT_EQ(h.engine->project().track("trk_master")->chain.size(), 1u);
  EXPECT_EQ(h.engine->project().track("trk_master")->chain[0].type, "eq");
  EXPECT_TRUE(h.engine->project().master.chain.empty());
}

}  // namespace

namespace {

TEST(ToneFixSpectrum, TooShortOrSilentAudioHasNoSpectrum) {
  // Six seconds of noise; the first 14400 frames cut from it are 0.3 s, too short to measure.
  const auto noise = test_signals::pink(48000 * 6, 0.1, 5);
  const std::vector<float> short_(noise.begin(), noise.begin() + 14400), silence(20000, 0.0f);
  EXPECT_FALSE(tone_fix_cmd::spectrum(short_, short_, 48000).has_value());
  EXPECT_FALSE(tone_fix_cmd::spectrum(silence, silence, 48000).has_value());
  const auto s = tone_fix_cmd::spectrum(noise, noise, 48000);
  ASSERT_TRUE(s.has_value());
  // Pink noise scores its ordinary level for every complaint, at the centre of its range.
  for (std::size_t c = 0; c < tone_fix_cmd::k_complaints.size(); ++c) {
    const auto& row = tone_fix_cmd::k_complaints[c];
    const auto [score, freq] = tone_fix_cmd::estimate(*s, c);
    // The same index picks the row and the estimate, so each complaint is checked against its own
    // ordinary level and its own range.
    EXPECT_NEAR(score, row.ordinary_db, 1.0) << row.name;
    EXPECT_GE(freq, row.low_hz) << row.name;
    EXPECT_LE(freq, row.high_hz) << row.name;
  }
}

TEST(FxEffectChanges, PlayingWindowsAndTheirTenths) {
  // Under 10 playing windows (the rest silent or 40 dB under the loudest): nothing to say.
  std::vector<double> before(30, 0.0), after(30, 0.0);
  // Nine windows play at a power of 0.1. The tenth, at 1e-6, is not silent but lies 50 dB under
  // them, so it does not count and the total stays one short of ten.
  for (int i = 0; i < 9; ++i) before[static_cast<std::size_t>(i)] = after[static_cast<std::size_t>(i)] = 0.1;
  before[9] = 1e-6;  // more than 40 dB under the loudest
  EXPECT_FALSE(fx_effect_cmd::changes(before, after).has_value());
  // 12 windows: the loud and the quiet tenth are one window each.
  std::vector<double> b(12), a(12);
  for (std::size_t i = 0; i < 12; ++i) {
    // Powers rise from 0.01 to 0.12, a spread of about 11 dB, so all twelve windows count as
    // playing.
    b[i] = 0.01 * static_cast<double>(i + 1);
    // The loudest window drops from 0.12 to 0.03 and the quietest rises from 0.01 to 0.04, a
    // factor of four each way, or 6.02 dB. Loud and quiet are therefore judged by the power before
    // the device: ranked afresh afterwards, the quietest would be 0.02 and the change only about 3
    // dB.
    a[i] = b[i] * (i == 11 ? 0.25 : i == 0 ? 4.0 : 1.0);
  }
  const auto c = fx_effect_cmd::changes(b, a);
  ASSERT_TRUE(c.has_value());
  EXPECT_NEAR(c->loud, -6.02, 0.01);
  EXPECT_NEAR(c->quiet, 6.02, 0.01);
  EXPECT_EQ(
      fx_effect_cmd::window_powers(std::vector<float>(4801, 1.0f), std::vector<float>(4801, 1.0f), 48000)
          .size(),
      2u);
}

}  // namespace
