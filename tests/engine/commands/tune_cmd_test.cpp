// vocal_tune: the device it puts first on a vocal, each style and word it reads, the MIDI
// source it stores, and the exact refusals, each leaving the project as it was.
#include "engine/commands/tune_cmd.h"

#include <gtest/gtest.h>

#include "engine/model/project.h"
#include "tests/engine/commands/edits_fixture.h"

namespace edits_test {
namespace {

// Vox already carries a compressor when a test starts, so a Tune at the front of the chain had to
// be inserted before an existing device. The keys and bus tracks serve as MIDI source and as a
// refused target.
struct VocalTune : Edits {
  std::string vox, keys, bus;
  // The engine is replaced in the constructor, which runs before SetUp, so the tracks are created
  // in the engine that knows vocal_tune.
  VocalTune() { engine = test_support::commands_engine(48000, tune_cmd::command_list()); }
  void SetUp() override {
    vox = add_track("audio", "Vox");
    keys = add_track("instrument", "Keys");
    bus = add_track("bus", "Group");
    ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}});
  }
  // Takes whatever stands first in the chain, so it is the Tune only after a vocal_tune call has
  // succeeded; before that it is the compressor.
  model::Plugin tune() { return engine->project().track(vox)->chain.front(); }
};

TEST_F(VocalTune, FirstCallPutsANaturalTuneFirstAndLaterCallsChangeOnlyWhatIsGiven) {
  {
    // Vox is armed directly in the state, and that makes the new device choose live mode below.
    // The inner block ends the hold on the state before the next command runs.
    auto state = engine->lock_state();
    for (auto& t : state->project.tracks) {
      if (t.id == vox) t.armed = true;
    }
  }
  const Json first = changes("vocal_tune", {{"target", "Vox"}});
  EXPECT_EQ(first["created"], true);
  EXPECT_EQ(first["index"], 0);
  EXPECT_EQ(first["mode"], "live");
  EXPECT_EQ(first["speed_ms"], 60.0);
  EXPECT_EQ(first["humanize"], 0.5);
  EXPECT_EQ(first["amount"], 0.9);
  EXPECT_EQ(first["tolerance"], 10.0);
  EXPECT_EQ(first["key"], "C");
  EXPECT_EQ(first["scale"], "major");
  EXPECT_EQ(first["follow_project"], true);
  EXPECT_EQ(first["latency_samples"], 0);
  EXPECT_EQ(engine->project().track(vox)->chain.at(1).type, "compressor");
  // The parameters are saved so that the second call can be compared as a whole: with style hard,
  // hard_tune must be the one difference, while speed, humanize and the rest keep their values.
  const dsp::ParamMap before = tune().params;
  const Json hard = changes("vocal_tune", {{"target", "Vox"}, {"style", "hard"}});
  EXPECT_EQ(hard["created"], false);
  EXPECT_EQ(hard["hard_tune"], true);
  dsp::ParamMap expect = before;
  expect.insert_or_assign("hard_tune", 1);
  EXPECT_EQ(tune().params, expect);
  // Tune and compressor: the second call reused the device instead of adding another.
  EXPECT_EQ(engine->project().track(vox)->chain.size(), 2u);
}

TEST_F(VocalTune, ReadsAmountsKeysModesAndVoices) {
  // An amount of 80 is read as a percentage and stored as 0.8; a speed of 900 is clamped to 400.
  ok("vocal_tune", {{"target", "Vox"}, {"amount", 80}, {"speed_ms", 900}});
  EXPECT_EQ(tune().params.at("amount"), 0.8);
  EXPECT_EQ(tune().params.at("speed_ms"), 400.0);
  // Not armed, not monitoring: the new device looks ahead.
  EXPECT_EQ(tune().params.at("mode"), 1.0);
  // Naming a key takes the Tune off the project's key. No scale is given, so it comes from the
  // project.
  const Json a = ok("vocal_tune", {{"target", "Vox"}, {"key", "A"}});
  EXPECT_EQ(tune().params.at("follow_project"), 0.0);
  EXPECT_EQ(a["key"], "A");
  EXPECT_EQ(a["scale"], "major");  // the project's scale text
  const Json back = ok("vocal_tune", {{"target", "Vox"}, {"key", "project"}});
  EXPECT_EQ(back["follow_project"], true);
  // Keys are stored as semitones above C, so A is 9.
  EXPECT_EQ(tune().params.at("key"), 9.0);  // kept, unused while following
  const Json mix = ok("vocal_tune", {{"target", "Vox"}, {"mode", "mix"}, {"voice", "high"}});
  // 480 samples at 48000 Hz are the 10 ms reported below.
  EXPECT_EQ(mix["latency_samples"], 480);
  EXPECT_EQ(mix["latency_ms"], 10.0);
  EXPECT_EQ(mix["note"],
            "Mix mode: the look-ahead is delay-compensated on playback, but a singer monitoring "
            "through it hears it late. For tracking use mode live.");
}

TEST_F(VocalTune, MidiSourceIsStoredAndCleared) {
  const Json on = ok("vocal_tune", {{"target", "Vox"}, {"midi_from", "Keys"}});
  // The source is given by name but stored and answered as the track's id.
  EXPECT_EQ(on["midi_from"], keys);
  EXPECT_EQ(on["midi_target"], true);
  EXPECT_EQ(tune_cmd::midi_from(tune()), keys);
  const Json off = ok("vocal_tune", {{"target", "Vox"}, {"midi_from", "None"}});
  EXPECT_EQ(off["midi_from"], nullptr);
  EXPECT_EQ(off["midi_target"], false);
  // Clearing the source removes the device's state altogether instead of leaving an empty one
  // behind.
  EXPECT_FALSE(tune().state.has_value());
}

TEST_F(VocalTune, RefusalsChangeNothing) {
  fails("vocal_tune", Json::object(), "missing 'target' (the track to tune)");
  fails("vocal_tune", {{"target", "Master"}},
        "Vocal Tune follows one voice at a time: put it on the vocal's own track, not the master");
  fails("vocal_tune", {{"target", "Group"}},
        "'Group' is a bus: put Vocal Tune on the track of the one voice it should follow");
  // Each of these calls has a valid target and one bad word. No Tune may be created on the way to
  // the refusal, as Vox has none yet.
  fails("vocal_tune", {{"target", "Vox"}, {"key", "H"}}, "unknown key 'H'");
  fails("vocal_tune", {{"target", "Vox"}, {"scale", "lydian dominant"}}, "unknown scale 'lydian dominant'");
  // The style is echoed in lower case, whereas a key or a track name comes back as it was typed.
  fails("vocal_tune", {{"target", "Vox"}, {"style", "Robot"}},
        "unknown style 'robot': natural, tight or hard");
  fails("vocal_tune", {{"target", "Vox"}, {"mode", "fast"}}, "unknown mode 'fast'");
  fails("vocal_tune", {{"target", "Vox"}, {"voice", "tiny"}}, "unknown voice 'tiny'");
  // The name does find the track Vox, in any case, but an audio track has no notes to follow. An
  // unknown name gets the list of tracks instead.
  fails("vocal_tune", {{"target", "Vox"}, {"midi_from", "vox"}},
        "'vox' has no MIDI: midi_from takes an instrument track");
  fails("vocal_tune", {{"target", "Vox"}, {"midi_from", "Nobody"}},
        "no track 'Nobody'. Tracks: Vox (" + vox + "), Keys (" + keys + "), Group (" + bus + ")");
}

TEST_F(VocalTune, DeviceParametersTakeTheTunesWords) {
  // fx_add takes the same words as the Tune and stores numbers: a choice becomes its index, so
  // "Alto / Tenor" is 1 and "bypass" is 2, "no" becomes 0, and Bb is 10 semitones above C.
  const Json device = ok("fx_add", {{"target", "Vox"},
                                    {"type", "tune"},
                                    {"params",
                                     {{"voice", "Alto / Tenor"},
                                      {"key", "Bb"},
                                      {"scale", "natural minor"},
                                      {"follow_project", "no"},
                                      {"note_a", "bypass"}}}});
  EXPECT_EQ(device["params"]["voice"], 1.0);
  EXPECT_EQ(device["params"]["key"], 10.0);
  EXPECT_EQ(device["params"]["scale"], 1.0);
  EXPECT_EQ(device["params"]["follow_project"], 0.0);
  EXPECT_EQ(device["params"]["note_a"], 2.0);
  // A word that stands for no key gets the general message of fx_add here, not the "unknown key"
  // of vocal_tune.
  fails("fx_add", {{"target", "Vox"}, {"type", "tune"}, {"params", {{"key", "H"}}}},
        "parameter 'key' must be a number");
  const Json doder = ok("fx_add", {{"target", "Vox"},
                                   {"type", "vocoder"},
                                   {"params", {{"carrier", "Side-Chain"}, {"root", "C3"}, {"key", "F#"}}}});
  EXPECT_EQ(doder["params"]["carrier"], 1.0);
  // Note names count C3 as 48, which puts middle C, 60, at C4.
  EXPECT_EQ(doder["params"]["root"], 48.0);
  EXPECT_EQ(doder["params"]["key"], 6.0);
}

}  // namespace
}  // namespace edits_test

#include "engine/engine/engine.h"
#include "tests/engine/commands/clip_audio_fixture.h"
#include "tests/support/commands_engine.h"
#include "tests/support/sung_voice.h"

namespace clip_audio_test {
namespace {

// The project's key reaches a Vocal Tune that follows it at every change of the project.
struct TuneFollowsProject : ClipAudio {
  // As in the fixture above, the engine is exchanged before SetUp runs, since the default one need
  // not know vocal_tune.
  TuneFollowsProject() { engine = test_support::commands_engine(48000, tune_cmd::command_list()); }
};

TEST_F(TuneFollowsProject, ThePitchLandsOnTheProjectsScale) {
  // G#3 sung 30 cents sharp: C major pulls it to A3, A-flat major keeps G#3.
  const test::SungNote notes[] = {{56.3, 1.5}};
  const std::vector<float> voice = test::sung_voice(notes, 48000);
  place("clip_s", "ast_s", {voice, voice}, 0.0);
  ok("vocal_tune", {{"target", "Vox"}, {"style", "tight"}, {"mode", "live"}});
  // Bounces the vocal track and takes the median pitch between 0.3 and 1.3 s, which leaves out the
  // start and end of the note and is not swayed by a few stray readings.
  const auto sung = [&] {
    auto out = engine->bounce(std::string("trk_vox"), 0.0, 1.5);
    EXPECT_TRUE(out.ok());
    return out.ok() ? test::median_midi(out->left, 48000, 0.3, 1.3) : 0.0;
  };
  EXPECT_NEAR(sung(), 57, 0.06);
  // vocal_tune is not called again: the change of the project alone has to reach the device.
  ok("project_set", {{"key", "Ab"}, {"scale", "major"}});
  EXPECT_NEAR(sung(), 56, 0.06);
}

// The notes of the track named with midi_from become the only targets while they sound,
// whatever that track's mute; once it is removed the Tune is back on its key, and nothing
// reports a fault.
TEST_F(TuneFollowsProject, TheNamedTracksNotesBecomeTheTargets) {
  const test::SungNote notes[] = {{56.3, 1.5}};
  const std::vector<float> voice = test::sung_voice(notes, 48000);
  place("clip_s", "ast_s", {voice, voice}, 0.0);
  // The note is 55, which the key alone would not choose, as 57 is closer to the sung 56.3. A
  // result of 55 therefore shows that the notes of Keys lead.
  with_clip(*engine, "clip_midi", [](model::Clip& c) { c.notes = {model::Note{55, 100, 0.0, 4.0}}; });
  ok("vocal_tune", {{"target", "Vox"}, {"style", "tight"}, {"mode", "live"}, {"midi_from", "Keys"}});
  const auto sung = [&] {
    auto out = engine->bounce(std::string("trk_vox"), 0.0, 1.5);
    EXPECT_TRUE(out.ok());
    return out.ok() ? test::median_midi(out->left, 48000, 0.3, 1.3) : 0.0;
  };
  EXPECT_NEAR(sung(), 55, 0.06);
  // Muting Keys silences its sound but must not take its notes away from the Tune.
  ok("track_set", {{"track", "Keys"}, {"mute", true}});
  EXPECT_NEAR(sung(), 55, 0.06);
  const Json removed = ok("track_remove", {{"track", "Keys"}});
  EXPECT_FALSE(removed.contains("warnings")) << removed.dump();
  // With its source gone the Tune is back on C major, hence 57 again.
  EXPECT_NEAR(sung(), 57, 0.06);
  // The device was told to follow a track that no longer exists; touching it again must go through
  // without a warning.
  const Json again = ok("vocal_tune", {{"target", "Vox"}});
  EXPECT_FALSE(again.contains("warnings")) << again.dump();
}

}  // namespace
}  // namespace clip_audio_test
