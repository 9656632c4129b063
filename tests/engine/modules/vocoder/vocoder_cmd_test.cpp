// The vocoder command: the Doder it adds or edits, styles, key words, MIDI and sidechain
// carriers, the song's chords read into a "Doder Chords" track, and every refusal's text,
// each leaving the project as it was.
#include "engine/modules/vocoder/vocoder_cmd.h"

#include <gtest/gtest.h>

#include "engine/commands/edit.h"
#include "engine/model/project.h"
#include "tests/engine/commands/edits_fixture.h"
#include "tests/support/commands_engine.h"

namespace edits_test {
namespace {

struct VocoderCmd : Edits {
  std::string vox, keys, pad;
  VocoderCmd() { engine = test_support::commands_engine(48000, vocoder_cmd::command_list()); }
  void SetUp() override {
    vox = add_track("audio", "Vox");
    keys = add_track("instrument", "Keys");
    pad = add_track("audio", "Pad");
    ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}});
  }
  model::Plugin doder() {
    const model::Project project = engine->project();
    for (const auto& p : project.track(vox)->chain) {
      if (p.type == "vocoder") return p;
    }
    return {};
  }
};

TEST_F(VocoderCmd, TargetAloneAddsAChoirAtTheEndAndLaterCallsChangeOnlyWhatIsGiven) {
  const Json first = changes("vocoder", {{"target", "Vox"}});
  EXPECT_EQ(first["created"], true);
  EXPECT_EQ(first["index"], 1);
  EXPECT_EQ(first["name"], "Doder");
  EXPECT_EQ(first["notes"], "harmony");
  EXPECT_EQ(first["wave"], "super");
  EXPECT_EQ(first["bands"], 24.0);
  EXPECT_EQ(first["note"],
            "Harmony: chords from the key under the voice; the chord moves only when a sung note settles "
            "outside it. "
            "root sets how high the chords sit.");
  EXPECT_EQ(doder().params.at("width"), 0.7);
  const Json half = ok("vocoder", {{"target", "Vox"}, {"mix", 50}});
  EXPECT_EQ(half["created"], false);
  EXPECT_EQ(half["index"], 1);
  EXPECT_EQ(doder().params.at("mix"), 0.5);
  ok("vocoder", {{"target", "Vox"}, {"mix", 1.5}});
  EXPECT_DOUBLE_EQ(doder().params.at("mix"), 0.015);
  EXPECT_EQ(doder().params.at("width"), 0.7);
  const Json deep = ok("vocoder", {{"target", "Vox"}, {"style", "Deep"}});
  EXPECT_EQ(doder().params.at("octave"), -1.0);
  EXPECT_EQ(doder().params.at("formant"), -4.0);
  EXPECT_EQ(doder().params.at("mix"), 1.0);
  EXPECT_EQ(doder().params.at("gate_db"), -60.0);
}

TEST_F(VocoderCmd, KeysNotesAndCarriers) {
  ok("vocoder", {{"target", "Vox"}});
  const Json minor = ok("vocoder", {{"target", "Vox"}, {"scale", "minor"}});
  EXPECT_EQ(minor["follow_project"], false);
  EXPECT_EQ(minor["key"], "C");
  EXPECT_EQ(minor["scale"], "minor");
  const Json back = ok("vocoder", {{"target", "Vox"}, {"key", "Project"}});
  EXPECT_EQ(back["follow_project"], true);
  EXPECT_EQ(doder().params.at("scale"), 1.0);

  const Json midi = ok("vocoder", {{"target", "Vox"}, {"midi_from", "Keys"}, {"notes", "follow"}});
  EXPECT_EQ(midi["notes"], "midi");
  EXPECT_EQ(midi["midi_from"], "Keys");
  const Json cleared = ok("vocoder", {{"target", "Vox"}, {"midi_from", "NONE"}});
  EXPECT_EQ(cleared["notes"], "follow");
  EXPECT_FALSE(doder().state.has_value());

  const Json keyed = ok("vocoder", {{"target", "Vox"}, {"carrier_from", "Pad"}});
  EXPECT_EQ(keyed["carrier"], "sidechain");
  EXPECT_EQ(keyed["carrier_from"], "Pad");
  EXPECT_EQ(
      keyed["note"],
      "The carrier is the other track's audio, taken before its fader: pull that track down or mute it if it "
      "should only be heard through the voice. It speaks only while both it and the voice are sounding.");
  const Json synth = ok("vocoder", {{"target", "Vox"}, {"carrier_from", "Off"}});
  EXPECT_EQ(synth["carrier"], "synth");
  EXPECT_EQ(synth["carrier_from"], nullptr);
  EXPECT_FALSE(doder().sidechain.has_value());
}

TEST_F(VocoderCmd, RefusalsChangeNothing) {
  fails("vocoder", Json::object(), "missing 'target' (the track with the voice on it)");
  fails("vocoder", {{"target", "MASTER"}},
        "Doder listens to one voice: put it on the vocal's own track, not the master");
  fails("vocoder", {{"target", keys}},
        "'Keys' is not an audio track: Doder goes on the track of the voice that should speak. To make a "
        "synth or a "
        "bus speak, put Doder on the vocal and pass that track as carrier_from");
  fails("vocoder", {{"target", "Vox"}, {"style", "choirs"}},
        "unknown style 'choirs': robot, choir, talkbox, whisper, deep, pad, keys, vintage");
  fails("vocoder", {{"target", "Vox"}, {"scale", "custom"}},
        "Doder takes a named scale (a custom one belongs to Vocal Tune)");
  fails("vocoder", {{"target", "Vox"}, {"key", "H"}}, "unknown key 'H'");
  fails("vocoder", {{"target", "Vox"}, {"notes", "loud"}}, "unknown notes 'loud'");
  fails("vocoder", {{"target", "Vox"}, {"midi_from", "pad"}},
        "'pad' has no MIDI: midi_from takes an instrument track. To use its sound as the carrier, pass it as "
        "carrier_from instead");
  const auto own = run("vocoder", {{"target", "Vox"}, {"carrier_from", "Vox"}});
  ASSERT_FALSE(own.ok());
  EXPECT_EQ(own.error().rfind("'Vox' is the track the plugin is on", 0), 0u) << own.error();
  fails("vocoder", {{"target", "Vox"}, {"chords_from", "Nobody"}}, "no track 'Nobody' to read chords from");
  // Only drums and vocals besides the target: nothing to read.
  ok("midi_clip_create", {{"track", "Keys"}, {"start", 0}, {"length", 2}});
  const std::string kick = add_track("instrument", "Kick");
  ok("midi_clip_create", {{"track", "Kick"}, {"start", 0}, {"length", 2}});
  ok("track_set", {{"target", "Keys"}, {"name", "Lead Vox"}});
  fails("vocoder", {{"target", "Vox"}, {"chords_from", "song"}},
        "chords_from found no instrument to read: there is nothing but drums and vocals here. Name the "
        "tracks to "
        "read, play the chords on an instrument track and pass it as midi_from, or use notes harmony");
  (void)kick;
}

TEST_F(VocoderCmd, SingsTheSongsChordsFromADoderChordsTrack) {
  ok("track_set_instrument", {{"track", "Keys"}, {"type", "synth"}});
  Json notes = Json::array();
  for (int p : {57, 60, 64}) notes.push_back({{"pitch", p}, {"velocity", 100}, {"start", 0}, {"length", 8}});
  for (int p : {60, 64, 67}) notes.push_back({{"pitch", p}, {"velocity", 100}, {"start", 8}, {"length", 8}});
  ok("midi_clip_create", {{"track", "Keys"}, {"start", 0}, {"length", 8}, {"notes", notes}});
  const Json out = changes("vocoder", {{"target", "Vox"}, {"chords_from", "Keys ,,"}});
  EXPECT_EQ(out["chord_track"], "Doder Chords");
  EXPECT_EQ(out["chords_read_from"], Json::array({"Keys"}));
  EXPECT_EQ(out["notes"], "midi");
  EXPECT_EQ(out["midi_from"], "Doder Chords");
  ASSERT_FALSE(out["chords"].empty());
  EXPECT_EQ(out["chords"].back()["chord"], "C");
  const model::Project p = engine->project();
  const model::Track& chords = p.tracks.back();
  EXPECT_EQ(chords.name, "Doder Chords");
  EXPECT_TRUE(chords.mute);
  ASSERT_EQ(chords.clips.size(), 1u);
  EXPECT_EQ(chords.clips.front().notes.size(), 4 * out["chords"].size());
  // A second reading reuses the track.
  ok("vocoder", {{"target", "Vox"}, {"chords_from", Json::array({"Keys", 3})}});
  EXPECT_EQ(engine->project().tracks.size(), p.tracks.size());
}

TEST_F(VocoderCmd, ChordTrackVoicesEachChordInFourNotes) {
  vocoder_cmd::ChordReading reading;
  reading.chords = {{0.0, 4.0, 9, true}, {4.0, 0.1, 0, false}};
  const auto written = commands::edit(*engine, [&](engine::EngineState& st) -> commands::CmdResult {
    auto id = vocoder_cmd::write_chord_track(st, reading);
    if (!id) return util::fail(id.error());
    return Json(*id);
  });
  ASSERT_TRUE(written.ok());
  const model::Project p = engine->project();
  const std::string id = written.value().get<std::string>();
  const model::Track& track = *p.track(id);
  EXPECT_EQ(track.name, "Doder Chords");
  EXPECT_TRUE(track.mute);
  ASSERT_TRUE(track.instrument.has_value());
  EXPECT_EQ(track.instrument->type, "synth");
  const auto& n = track.clips.at(0).notes;
  ASSERT_EQ(n.size(), 8u);
  // A minor: bass A2, then A3, C4 and the fifth E at the bottom of the upper range; C major.
  const int want[8] = {45, 57, 60, 52, 48, 60, 52, 55};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(n[i].pitch, want[i]) << i;
  EXPECT_DOUBLE_EQ(n[0].length, 3.95);
  EXPECT_DOUBLE_EQ(n[4].length, 0.1);
  // Never shorter than one beat, with no other clip in the project.
  EXPECT_DOUBLE_EQ(track.clips.at(0).length, 0.5);
}

}  // namespace
}  // namespace edits_test
