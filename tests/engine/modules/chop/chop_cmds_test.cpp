// The chop commands through the engine: making a Chop from a file, re-cutting and restyling
// it, editing, auditioning and describing its cuts; every error and one undo step per edit.

#include "engine/modules/chop/chop_cmds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>

#include "engine/dsp/chop/source.h"
#include "engine/engine/record_forms.h"
#include "engine/media/decode.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "tests/engine/commands/harness.h"
#include "tests/engine/modules/chop/crate_fixture.h"
#include "tests/support/signals.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the chop, chop_slice, chop_describe and chop_audition commands against a harness engine and
// checks the JSON reply, the stored project and the undo depth. The fixture sends written chops
// into a temporary folder, generates drum-hit WAV files as sources, and has a helper that makes
// one Chop and returns its track id for the editing tests. Device state is kept encoded inside the
// track's instrument, so the tests parse it again to see what a command stored. The last three
// tests call helper functions directly and use no engine.
class ChopCommands : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so it is set before a command can write a chop and
  // removed in TearDown; otherwise later tests in the same run would inherit this folder.
  void SetUp() override { setenv("TEMBRIX_CHOPS_DIR", (tmp / "Chops").c_str(), 1); }
  void TearDown() override { unsetenv("TEMBRIX_CHOPS_DIR"); }

  // Snare hits every 0.3 s for `seconds`, stereo, at `amp`.
  std::string hits_file(const std::string& name, double seconds, float amp = 0.5f) {
    std::vector<float> x(static_cast<std::size_t>(seconds * 48000), 0.0f);
    // A hit needs 0.2 s of room before the end. One second gets hits at 0.1, 0.4 and 0.7 s, while
    // a 0.05 s file gets none and stays silent.
    for (double at = 0.1; at + 0.2 < seconds; at += 0.3)
      test_signals::add_hit(x, test_signals::Drum::snare, at, 48000, amp);
    const std::span<const float> ch[] = {x, x};
    const fs::path p = tmp / name;
    EXPECT_TRUE(media::write_wav(p, ch, 24, 48000).ok());
    return p.string();
  }
  std::string made(cmdtest::Harness& h) {
    const json out = h.ok("chop", {{"source", hits_file("Vocal take.wav", 3.0)}, {"how", "transients"}});
    return out["track"];
  }

  test_support::TempDir tmp{"tembrix-chop-cmds"};
};

TEST_F(ChopCommands, AFileBecomesAChopWithARiff) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  const std::size_t undo = h.undo_depth();
  // The hits are made with an amplitude of 0.3, so the peak check at the end can tell a normalised
  // file from a plain copy of the source.
  const json out = h.ok(
      "chop", {{"source", hits_file("Vocal take.wav", 3.0, 0.3f)}, {"how", "transients"}, {"slices", 6}});
  EXPECT_EQ(h.undo_depth(), undo + 1);
  EXPECT_EQ(out["created"], true);
  EXPECT_EQ(out["track_name"], "Vocal Chops");
  EXPECT_EQ(out["source"], "Vocal take");
  EXPECT_EQ(out["how"], "transients");
  EXPECT_EQ(out["slices"], 6);
  // Cuts sit on neighbouring semitones from C2, note 36: six cuts take notes 36 to 41, and 41 is
  // F2.
  EXPECT_EQ(out["pads"], "C2 to F2");
  EXPECT_EQ(out["keys_from"], "C4");
  EXPECT_EQ(out["riff_at_s"], 0.0);
  EXPECT_EQ(out["cuts"][0]["pad"], "C2");
  const model::Project p = h.engine->project();
  const model::Track& t = p.tracks.back();
  ASSERT_EQ(t.clips.size(), 1u);
  EXPECT_EQ(t.clips[0].name, "Chop riff");
  EXPECT_DOUBLE_EQ(t.clips[0].length, 4.0);  // two bars of 4/4 at 120
  EXPECT_EQ(t.clips[0].notes.size(), 13u);
  EXPECT_EQ(t.instrument->params.at("delay"), 0.2);  // the hook style
  const dsp::chop::State state = dsp::chop::State::parse(t.instrument->state);
  ASSERT_TRUE(state.source);
  // The device refers to a copy written into the chops folder, not to the user's file; spaces in
  // the source name become underscores.
  EXPECT_EQ(fs::path(*state.source).parent_path(), tmp / "Chops");
  EXPECT_TRUE(fs::path(*state.source).filename().string().starts_with("Vocal_take_chop_"));
  auto written = media::decode(*state.source);
  ASSERT_TRUE(written.ok());
  float peak = 0;
  for (float v : written->channels[0]) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 0.89f, 0.001f);  // normalised
}

TEST_F(ChopCommands, MakingErrorsChangeNothing) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Track bus = model::Track::new_(model::TrackKind::bus, "Verb Bus", 0);
                 model::Track muted = model::Track::new_(model::TrackKind::audio, "Quiet", 1);
                 // The track does hold a clip, but a muted one; the expected error shows that
                 // muted clips do not count as material.
                 model::Clip c = model::Clip::midi("m", {}, 1, 2);
                 c.muted = true;
                 muted.clips.push_back(c);
                 p.tracks.push_back(bus);
                 p.tracks.push_back(muted);
                 return json::object();
               }).ok());
  const std::string before = h.text();
  const std::size_t undo = h.undo_depth();
  struct Case {
    json args;
    std::string error;
  };
  // The unknown style is quoted in lower case, so style names are folded before lookup, while the
  // unknown how keeps its spelling. The 0.05 s file is refused for its range, the silent one for
  // having no cuts.
  const Case cases[] = {
      {json::object(), "missing 'source': the vocal track (or an audio file) to chop"},
      {{{"source", hits_file("a.wav", 1)}, {"style", "Polka"}},
       "unknown style 'polka': hook, stutter, future, pluck, wobble, lofi, pads"},
      {{{"source", hits_file("a.wav", 1)}, {"how", "Notes"}}, "unknown how 'Notes': notes, transients, grid"},
      {{{"source", hits_file("short.wav", 0.05)}}, "that range of the file is empty"},
      {{{"source", hits_file("silent.wav", 1, 0)}}, "found nothing to cut in that audio (silent?)"},
      {{{"source", "Verb Bus"}}, "'Verb Bus' is a bus: chop a track with the vocal on it"},
      {{{"source", "Quiet"}}, "'Quiet' has nothing on it to chop"},
      {{{"source", "nobody"}}, "no track 'nobody'"},
      {{{"target", "Quiet"}}, "'Quiet' has no Chop. Make one with chop { source: \"<vocal track>\" }"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(h.err("chop", c.args).starts_with(c.error)) << h.err("chop", c.args);
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), undo);
  EXPECT_FALSE(fs::exists(tmp / "Chops" / "silent_chop_"));
}

TEST_F(ChopCommands, TargetRecutsOrRestyles) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  const std::string track = made(h);
  const std::size_t undo = h.undo_depth();
  EXPECT_EQ(h.ok("chop", {{"target", track}})["created"], false);
  EXPECT_EQ(h.undo_depth(), undo);  // nothing changed, no step
  const auto cuts_before =
      dsp::chop::State::parse(h.engine->project().track(track)->instrument->state).slices;
  h.ok("chop", {{"target", track}, {"style", "pads"}});
  const model::Plugin dev = *h.engine->project().track(track)->instrument;
  EXPECT_EQ(dev.params.at("keymap"), 1);
  EXPECT_EQ(dev.params.at("delay"), 0);
  EXPECT_EQ(dsp::chop::State::parse(dev.state).slices, cuts_before);
  EXPECT_EQ(h.undo_depth(), undo + 1);
  // A slice count makes the cuts anew and keeps the parameters, the reverse of a style. The keymap
  // name "slices" stands for the value 1 that the pads style set.
  const json recut = h.ok("chop", {{"target", track}, {"slices", 3}});
  EXPECT_EQ(recut["slices"], 3);
  EXPECT_EQ(recut["keymap"], "slices");  // the parameters stay
  ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                 p.track_mut(track)->instrument->state = dsp::chop::State::encode({});
                 return json::object();
               }).ok());
  EXPECT_EQ(h.err("chop", {{"target", track}, {"slices", 3}}), "this Chop has no source to re-cut");
}

TEST_F(ChopCommands, SliceEdits) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  const std::string track = made(h);
  const std::size_t n = h.ok("chop_describe", {{"target", track}})["slices"];
  ASSERT_GE(n, 5u);
  const auto state = [&] {
    return dsp::chop::State::parse(h.engine->project().track(track)->instrument->state);
  };
  struct Bad {
    json slice;
    std::string error;
  };
  const std::string k_bad = "slice: a number from 0, or \"all\"";
  // The slice may be a number or text, but has to be whole and without a minus sign, so 2.5, true
  // and "3.0" are refused. 18446744073709551615 is the largest unsigned 64-bit value: it can be
  // read and fails on the range, while one more does not fit and fails as a number.
  const Bad bad[] = {
      {"-1", k_bad},
      {"3.0", k_bad},
      {2.5, k_bad},
      {true, k_bad},
      {"", k_bad},
      {"+", k_bad},
      {"18446744073709551616", k_bad},  // past 64 bits
      {"18446744073709551615", "no cut 18446744073709551615: this Chop has " + std::to_string(n) + " (0 to " +
                                   std::to_string(n - 1) + ")"},
      {99, "no cut 99: this Chop has " + std::to_string(n) + " (0 to " + std::to_string(n - 1) + ")"}};
  for (const Bad& b : bad)
    EXPECT_EQ(h.err("chop_slice", {{"target", track}, {"slice", b.slice}}), b.error) << b.slice;
  EXPECT_EQ(h.err("chop_slice", {{"target", track}}), "missing 'slice'");
  EXPECT_EQ(h.err("chop_slice", {{"slice", 1}}), "missing 'target'");

  std::size_t undo = h.undo_depth();
  h.ok("chop_slice", {{"target", track}, {"slice", "ALL"}, {"gain_db", 30}});
  for (const auto& s : state().slices) EXPECT_EQ(s.gain_db, 12.0f);
  // A leading plus is read as part of the number. Tune is held at -24, and the three fields
  // changed by one command make one undo step.
  const json tuned = h.ok(
      "chop_slice", {{"target", track}, {"slice", "+3"}, {"tune", -40}, {"name", "hey"}, {"reverse", true}});
  EXPECT_EQ(tuned["cuts"][3]["tune"], -24.0);
  EXPECT_EQ(tuned["cuts"][3]["name"], "hey");
  EXPECT_EQ(tuned["cuts"][3]["reverse"], true);
  EXPECT_EQ(h.undo_depth(), undo + 2);

  const double e1 = state().slices[1].e;
  h.ok("chop_slice", {{"target", track}, {"slice", 1}, {"start_ms", -100000}, {"end_ms", 100000}});
  EXPECT_EQ(state().slices[1].s, 0.0);
  EXPECT_NEAR(state().slices[1].e, 3.0, 1e-6);  // the file's end
  // The start cannot pass the end and leaves at least 20 ms of cut: with the end at 3.0 s it stops
  // at 2.98 s.
  h.ok("chop_slice", {{"target", track}, {"slice", 1}, {"start_ms", 100000}});
  EXPECT_NEAR(state().slices[1].s, state().slices[1].e - 0.02, 1e-9);
  (void)e1;

  h.ok("chop_slice", {{"target", track}, {"slice", 4}, {"select", true}});
  EXPECT_EQ(h.ok("chop_describe", {{"target", track}})["selected"], 4);
  h.ok("chop_slice", {{"target", track}, {"slice", 2}, {"remove", true}});
  EXPECT_EQ(state().slices.size(), n - 1);
  // The selection is an index and does not follow the cut. Removing cut 2 leaves n - 1 cuts, so 4
  // stays 4 unless it lies past the last one: with n at 5 it drops to 3.
  EXPECT_EQ(h.ok("chop_describe", {{"target", track}})["selected"],
            std::min<double>(4, static_cast<double>(n - 2)));
  h.ok("chop_slice", {{"target", track}, {"slice", "all"}, {"select", true}});
  EXPECT_EQ(h.ok("chop_describe", {{"target", track}})["selected"], 0);
  // A Chop without cuts remains a valid target: the pad range is null, the selection is 0, and
  // chop with just the target succeeds without an undo step.
  h.ok("chop_slice", {{"target", track}, {"slice", "all"}, {"remove", true}});
  const json empty = h.ok("chop_describe", {{"target", track}});
  EXPECT_EQ(empty["slices"], 0);
  EXPECT_EQ(empty["pads"], nullptr);
  EXPECT_EQ(empty["selected"], 0);
  undo = h.undo_depth();
  h.ok("chop", {{"target", track}});
  EXPECT_EQ(h.undo_depth(), undo);
}

TEST_F(ChopCommands, SalvageFieldsSurviveCutEdits) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  const std::string track = made(h);
  // Turns the Chop into a Salvage device in place: its state wraps a chop state and adds the
  // record and start beat. A cut edit has to change the inner part and encode the whole again, or
  // those two fields would be lost.
  ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                 model::Plugin& d = *p.track_mut(track)->instrument;
                 dsp::salvage::State s;
                 s.chop = dsp::chop::State::parse(d.state);
                 s.record = "012-gospel";
                 s.from_beat = 16;
                 d.type = "salvage";
                 d.state = dsp::salvage::State::encode(s);
                 return json::object();
               }).ok());
  h.ok("chop_slice", {{"target", track}, {"slice", 0}, {"gain_db", -6}});
  const auto s = dsp::salvage::State::parse(*h.engine->project().track(track)->instrument->state);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->record, "012-gospel");
  EXPECT_EQ(s->from_beat, 16u);
  EXPECT_EQ(s->chop.slices[0].gain_db, -6.0f);
}

TEST_F(ChopCommands, AuditionAndDescribe) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  const std::string track = made(h);
  const std::string before = h.text();
  const json heard = h.ok("chop_audition", {{"target", track}, {"slice", 1}, {"velocity", 0}});
  EXPECT_EQ(heard["auditioning"], 1);
  EXPECT_EQ(heard["note"], 37);
  EXPECT_GT(heard["seconds"].get<double>(), 0.1);
  EXPECT_LT(heard["seconds"].get<double>(), 8.0);
  // When both are given, note wins over slice: 64 lies above C4, where keys play the selected cut,
  // so cut 0 sounds and slice 2 is passed over. A velocity of 500 is not refused.
  const json by_note =
      h.ok("chop_audition", {{"target", track}, {"slice", 2}, {"note", 64}, {"velocity", 500}});
  EXPECT_EQ(by_note["auditioning"], 0);  // the selected cut
  EXPECT_EQ(by_note["note"], 64);
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {{{{"target", track}, {"slice", 99}}, "no cut 99: this Chop has "},
                        {{{"target", track}}, "pass slice (a cut number) or note"},
                        {json::object(), "missing 'target'"}};
  for (const Case& c : cases) EXPECT_TRUE(h.err("chop_audition", c.args).starts_with(c.error));
  // The value 2 is the keys mode, as the describe reply below names it. No key stands for a single
  // cut there, so a slice without a note is refused even for cut 0, the selected one.
  h.ok("fx_set", {{"track", track},
                  {"plugin", h.ok("chop_describe", {{"target", track}})["plugin"]},
                  {"params", {{"keymap", 2}}}});
  EXPECT_EQ(h.err("chop_audition", {{"target", track}, {"slice", 0}}),
            "in keys mode every key plays the selected cut: pass note, or select the cut with chop_slice");
  const json d = h.ok("chop_describe", {{"target", track}});
  EXPECT_EQ(d["keymap"], "keys");
  EXPECT_EQ(d["keys_from"], nullptr);
  EXPECT_TRUE(d["file"].is_string());
  // Resetting removes the state altogether, unlike storing an encoded empty one. Describe still
  // has to answer, with an empty source and no cuts.
  ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                 p.track_mut(track)->instrument->state.reset();
                 return json::object();
               }).ok());
  const json none = h.ok("chop_describe", {{"target", track}});
  EXPECT_EQ(none["source"], "");
  EXPECT_EQ(none["file"], nullptr);
  EXPECT_EQ(none["cuts"], json::array());
  EXPECT_EQ(h.err("chop_audition", {{"target", track}, {"note", 60}}), "this Chop has no cuts yet");
}

TEST(ChopRiff, KeyAndRanking) {
  dsp::chop::State s;
  for (double len : {0.1, 0.3, 0.2}) s.slices.push_back({0, len});
  s.slices[0].pitch = 60.0f;                       // 0.1 s with a pitch weighs 0.2: equal to cut 2, before it
  const auto notes = chop_cmd::riff(s, 60, 9, 1);  // A minor
  ASSERT_EQ(notes.size(), 13u);
  std::vector<int> bar1, bar2;
  for (std::size_t i = 0; i < 7; ++i) bar1.push_back(notes[i].pitch);
  for (std::size_t i = 7; i < 13; ++i) bar2.push_back(notes[i].pitch);
  EXPECT_EQ(bar1, (std::vector<int>{37, 36, 37, 38, 36, 37, 38}));  // ranked 1, 0, 2; rank 3 wraps
  // After the first pad the notes are melodic: A is 60 + 9 = 69, and its minor third gives 72.
  EXPECT_EQ(bar2, (std::vector<int>{37, 72, 69, 76, 77, 76}));
  EXPECT_EQ(notes[0].velocity, 115);
  EXPECT_EQ(notes[1].velocity, 95);
  EXPECT_NEAR(notes[0].length, 0.48, 1e-9);
  const auto chromatic = chop_cmd::riff(s, 60, 0, 2);
  // The same position moves by plain semitones here: two steps above root 60 give 62, where the A
  // minor riff had 72.
  EXPECT_EQ(chromatic[8].pitch, 62);
  EXPECT_TRUE(chop_cmd::riff({}, 60, 0, 0).empty());
}

TEST(ChopHelpers, TextsAndStyles) {
  EXPECT_EQ(chop_cmd::clock_text(12.5), "0:12.5");
  EXPECT_EQ(chop_cmd::clock_text(61), "1:01.0");
  // Seconds that round up to a whole minute carry into the minutes.
  EXPECT_EQ(chop_cmd::clock_text(59.96), "1:00.0");
  EXPECT_EQ(chop_cmd::clock_text(119.99), "2:00.0");
  EXPECT_EQ(chop_cmd::default_track_name("Lead Vocal"), "Lead Chops");
  // The channels differ in length, and the mix ends with the shorter one. The first sample is (1 +
  // 0) / 2 = 0.5.
  EXPECT_EQ(chop_cmd::mono_mix({{1, 0, 1}, {0, 0}}), (std::vector<float>{0.5f, 0.0f}));
  const auto stutter = chop_cmd::style_preset("stutter");
  ASSERT_TRUE(stutter.ok());
  EXPECT_EQ(stutter->at("stutter"), 2);
  EXPECT_EQ(stutter->at("cutoff"), 180);
  EXPECT_EQ(stutter->at("root"), 60);  // untouched: the default
  EXPECT_EQ(stutter->size(), 30u);
  EXPECT_FALSE(chop_cmd::style_preset("Hook").ok());
}

// The chops sit in the user's music folder when one is set, beside the rest of the library,
// not in the home folder's; their own variable wins over both.
TEST(ChopFolders, TheMusicFolderWinsOverTheHomeFolder) {
  // The value is copied because getenv returns a pointer into the environment, which the setenv
  // calls below may invalidate. The optional keeps an unset variable apart from one set to empty,
  // so either can be restored.
  const char* had = std::getenv("XDG_MUSIC_DIR");
  const std::optional<std::string> music = had != nullptr ? std::optional<std::string>(had) : std::nullopt;
  unsetenv("TEMBRIX_CHOPS_DIR");
  setenv("XDG_MUSIC_DIR", "/music/of/the/user", 1);
  EXPECT_EQ(dsp::chop::chops_root(), fs::path("/music/of/the/user/Tembrix/Chops"));
  setenv("TEMBRIX_CHOPS_DIR", "/own/chops", 1);
  EXPECT_EQ(dsp::chop::chops_root(), fs::path("/own/chops"));
  unsetenv("TEMBRIX_CHOPS_DIR");
  // The checks above do not end the test on failure, so this restoring code is still reached and
  // other tests keep their music folder.
  if (music)
    setenv("XDG_MUSIC_DIR", music->c_str(), 1);
  else
    unsetenv("XDG_MUSIC_DIR");
}

}  // namespace
