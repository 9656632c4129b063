// MIDI clip commands driven with JSON: note reading, quantising against bars and grids,
// transposing and the drum-part refusal.

#include "engine/commands/midi_clip_cmds.h"

#include <gtest/gtest.h>

#include "tests/engine/commands/edits_fixture.h"

namespace edits_test {
namespace {

// Each test starts with the instrument track "Keys" at index 0, so tracks added later begin at
// index 1.
struct MidiCmds : Edits {
  std::string keys;
  void SetUp() override { keys = add_track("instrument", "Keys"); }
  // Makes an 8-beat clip on Keys and returns its id. With the default start of 0, note positions
  // in the clip are also song positions, which the bar arithmetic below relies on.
  std::string make_clip(const Json& notes, double start = 0) {
    return ok("midi_clip_create", {{"track", keys}, {"start", start}, {"length", 8}, {"notes", notes}})["id"];
  }
  // Gives the note starts in stored order. find_clip yields a track index and a clip index, and
  // `id` must exist because the result is not checked.
  std::vector<double> starts(const std::string& id) {
    std::vector<double> out;
    const auto p = engine->project();
    auto at = p.find_clip(id);
    for (const auto& n : p.tracks[at->first].clips[at->second].notes) out.push_back(n.start);
    return out;
  }
};

TEST_F(MidiCmds, CreateAndSetNotes) {
  const std::string audio = add_track("audio", "Gtr");
  fails("midi_clip_create", {{"track", audio}, {"start", 0}, {"length", 1}},
        "MIDI clips go on instrument tracks (track_add kind=instrument)");
  fails("midi_clip_create", {{"start", 0}}, "missing 'track'");
  fails("midi_clip_create", {{"track", keys}, {"length", 1}}, "missing number 'start'");
  fails("midi_clip_create", {{"track", keys}, {"start", 1}}, "missing number 'length'");
  fails("midi_clip_create", {{"track", keys}, {"start", 1}, {"length", 1}, {"notes", {{{"start", 0}}}}},
        "note needs pitch");
  // The track is found by name whatever its case. A start of -1 is raised to 0 and a length of
  // 0.01 to the minimum of 0.05, and a clip without a name is called "MIDI".
  Json c = changes("midi_clip_create", {{"track", "keys"}, {"start", -1}, {"length", 0.01}});
  EXPECT_EQ(c["name"], "MIDI");
  EXPECT_EQ(c["kind"], "midi");
  EXPECT_EQ(c["start"], 0.0);
  EXPECT_EQ(c["length"], 0.05);
  const std::string id = c["id"];

  EXPECT_EQ(
      changes("midi_notes_set",
              {{"clip", id}, {"notes", {{{"pitch", 60}, {"start", 0}}, {{"pitch", 64}, {"start", 1}}}}}),
      Json({{"notes", 2}}));
  // One bad note refuses the whole list, even though the first note is valid.
  fails("midi_notes_set", {{"clip", id}, {"notes", {{{"pitch", 60}, {"start", 0}}, {{"velocity", 3}}}}},
        "note needs pitch");
  // Leaving out `notes` is not an error: it empties the clip.
  EXPECT_EQ(changes("midi_notes_set", {{"clip", id}}), Json({{"notes", 0}}));
  fails("midi_notes_set", Json::object(), "missing 'clip'");
  fails("midi_notes_set", {{"clip", "clip_none22"}}, "no clip 'clip_none22'");
  // Written straight into the engine's state, so the test needs no real audio. Index 1 is Gtr,
  // added after Keys.
  engine->lock_state()->project.tracks[1].clips.push_back(model::Clip::audio("a", "ast_x", 0, 1));
  fails("midi_notes_set", {{"clip", engine->project().tracks[1].clips[0].id}}, "not a MIDI clip");
}

TEST_F(MidiCmds, ANoteEditMadeFromOlderNotesIsRefused) {
  const Json three = {
      {{"pitch", 60}, {"start", 0}}, {{"pitch", 62}, {"start", 1}}, {{"pitch", 64}, {"start", 2}}};
  const std::string id = make_clip(three);
  // The clip's notes as a client would read them, to be sent back as `expect`.
  const Json read = ok("project_get")["tracks"][0]["clips"][0]["notes"];
  // An edit made from the notes the clip still holds lands; the same list read back counts.
  Json moved = three;
  moved[0]["start"] = 0.5;
  changes("midi_notes_set", {{"clip", id}, {"notes", moved}, {"expect", read}});
  EXPECT_EQ(starts(id), (std::vector<double>{0.5, 1, 2}));
  // A window's drag began from `read`; meanwhile another edit transposed a note it did not touch.
  ok("midi_transpose", {{"clip", id}, {"semitones", 1}, {"notes", {2}}});
  Json dragged = three;
  dragged[1]["start"] = 1.5;
  // `moved` still has pitch 64 for the third note while the clip holds 65, so the edit is refused
  // although the drag changed only the second note. Accepting it would write the old pitch back
  // over the transpose.
  fails("midi_notes_set", {{"clip", id}, {"notes", dragged}, {"expect", moved}},
        "the clip's notes changed while this edit was being made (another edit came first), so it was not "
        "applied; nothing changed");
  EXPECT_EQ(engine->project().tracks[0].clips[0].notes[2].pitch, 65) << "the other edit stays";
  // `expect` is checked like `notes`: anything but a list is refused, and a bad note in it gives
  // the usual note error behind an "expect: " prefix.
  fails("midi_notes_set", {{"clip", id}, {"notes", dragged}, {"expect", 3}},
        "'expect' must be the list of notes the edit was made from");
  fails("midi_notes_set", {{"clip", id}, {"notes", dragged}, {"expect", {{{"start", 0}}}}},
        "expect: note needs pitch");
}

TEST_F(MidiCmds, QuantizeToTheGridWithinBars) {
  const std::string id = make_clip({{{"pitch", 60}, {"start", 1.13}}, {{"pitch", 61}, {"start", 3.9}}});
  // A 1/16 step is 0.25 beats. 1.13 lies nearer to 1.25 than to 1.0, and 3.9 nearer to 4.0 than to
  // 3.75.
  Json moved = changes("midi_quantize", {{"clip", id}, {"grid", "1/16"}});
  EXPECT_EQ(moved["notes"], 2);
  EXPECT_EQ(moved["avg_shift_beats"], 0.11);  // (0.12 + 0.1) / 2
  const auto s = starts(id);
  EXPECT_NEAR(s[0], 1.25, 1e-9);
  EXPECT_NEAR(s[1], 4.0, 1e-9);

  const std::string half = make_clip({{{"pitch", 60}, {"start", 1.13}}});
  // Half strength moves the note half of the 0.12 beats to the grid, so 1.13 becomes 1.19.
  EXPECT_EQ(ok("midi_quantize", {{"clip", half}, {"grid", "1/16"}, {"strength", 0.5}}),
            Json({{"notes", 1}, {"avg_shift_beats", 0.06}}));
  EXPECT_NEAR(starts(half)[0], 1.19, 1e-9);
  // Already on the grid, or strength 0: no step.
  unchanged("midi_quantize", {{"clip", id}, {"grid", "1/16"}});
  // This note is still off the grid at 1.19; it stays because a strength of -3 is clamped to 0.
  unchanged("midi_quantize", {{"clip", half}, {"grid", "1/16"}, {"strength", -3}});
}

TEST_F(MidiCmds, QuantizeTripletsInSevenEight) {
  engine->lock_state()->project.time_sig = {7, 8};  // bars of 3.5 beats
  // 3.45 beats into the second bar: the last triplet step is 3.333, the bar line 3.5.
  const std::string id =
      make_clip({{{"pitch", 60}, {"start", 3.5 + 3.45}}, {{"pitch", 61}, {"start", 3.5 + 0.3}}});
  ok("midi_quantize", {{"clip", id}, {"grid", "1/8T"}});
  const auto s = starts(id);
  EXPECT_NEAR(s[0], 7.0, 1e-9);
  // Shows that steps are counted from the bar line at 3.5, giving 3.833. Counted from the start of
  // the song, the nearest third of a beat to 3.8 would be 3.667.
  EXPECT_NEAR(s[1], 3.5 + 1.0 / 3.0, 1e-9);
}

// The bars are the tempo map's: a signature point at bar 0 has no effect, and of two points on
// one bar the first stays, as the arrangement shows them.
TEST_F(MidiCmds, QuantizeKeepsToTheProjectsBars) {
  {
    // The inner block releases the state before make_clip runs a command on the same engine.
    auto state = engine->lock_state();
    state->project.time_sig = {4, 4};
    state->project.tempo.sigs = {{{3, 4}, 0}, {{3, 4}, 2}, {{7, 8}, 2}};  // bar 2 starts at beat 8
  }
  // A 1/4T step is 2/3 of a beat. In the first bar 3.5 goes to the fifth step, 3.333. The second
  // note is 2.9 beats into bar 2, between the fourth step at 2.667 and the bar line at 3. Had the
  // 7/8 point won, the bar would be 3.5 beats long and the note would go to 10.667.
  const std::string id = make_clip({{{"pitch", 60}, {"start", 3.5}}, {{"pitch", 61}, {"start", 8 + 2.9}}});
  ok("midi_quantize", {{"clip", id}, {"grid", "1/4T"}});
  const auto s = starts(id);
  EXPECT_NEAR(s[0], 10.0 / 3.0, 1e-9);  // bars of 4 beats (bars of 3 would give 3.667)
  EXPECT_NEAR(s[1], 11.0, 1e-9);        // a bar of 3 beats: its line at 11 is nearer than 10.667
}

TEST_F(MidiCmds, QuantizeSelectionAndErrors) {
  // All three notes start at the same beat, so the result shows which indexes were picked.
  const std::string id = make_clip(
      {{{"pitch", 60}, {"start", 0.1}}, {{"pitch", 61}, {"start", 0.1}}, {{"pitch", 62}, {"start", 0.1}}});
  // Index 7 is past the end and "x" is no index; both are skipped without an error, leaving notes
  // 0 and 2.
  EXPECT_EQ(ok("midi_quantize", {{"clip", id}, {"grid", "1/4"}, {"notes", {0, 2, 7, "x"}}})["notes"], 2);
  EXPECT_EQ(starts(id), (std::vector<double>{0.0, 0.1, 0.0}));
  // A selection with no usable index moves nothing; it does not fall back to every note.
  EXPECT_EQ(unchanged("midi_quantize", {{"clip", id}, {"grid", "1/4"}, {"notes", {"a"}}}),
            Json({{"notes", 0}, {"avg_shift_beats", 0.0}}));
  fails("midi_quantize", {{"clip", id}}, "missing 'grid'");
  fails("midi_quantize", {{"clip", id}, {"grid", "x"}}, "bad grid 'x' — use e.g. 1/16, 1/8T");
  fails("midi_quantize", {{"grid", "1/4"}}, "missing 'clip'");
  const std::string audio = add_track("audio", "Gtr");
  engine->lock_state()->project.track_mut(audio)->clips.push_back(model::Clip::audio("a", "ast_x", 0, 1));
  fails("midi_quantize", {{"clip", engine->project().track(audio)->clips[0].id}, {"grid", "1/4"}},
        "not a MIDI clip — use audio_quantize for audio");
}

TEST_F(MidiCmds, TransposeLimitsAndRefusesDrums) {
  const std::string id = make_clip({{{"pitch", 120}, {"start", 0}}, {{"pitch", 3}, {"start", 1}}});
  // Pitches are clamped to 0 to 127: 120 + 12 stops at 127 here, and in the next call 3 - 5 stops
  // at 0. A clamped note still counts in the answer.
  EXPECT_EQ(changes("midi_transpose", {{"clip", id}, {"semitones", 12.9}, {"notes", {0}}}),
            Json({{"notes", 1}}));
  EXPECT_EQ(changes("midi_transpose", {{"clip", id}, {"semitones", -5.5}, {"notes", {1}}}),
            Json({{"notes", 1}}));
  const auto p = engine->project();
  EXPECT_EQ(p.tracks[0].clips[0].notes[0].pitch, 127);
  EXPECT_EQ(p.tracks[0].clips[0].notes[1].pitch, 0);
  // Semitones are cut toward zero, so 0.7 is no move at all; rounding would have transposed by 1.
  unchanged("midi_transpose", {{"clip", id}, {"semitones", 0.7}});
  fails("midi_transpose", {{"clip", id}}, "missing number 'semitones'");
  fails("midi_transpose", {{"semitones", 2}}, "missing 'clip'");

  // Changing the instrument is enough to make the existing clip count as a drum part; its notes
  // stay as they were.
  ok("track_set_instrument", {{"track", keys}, {"type", "drums"}});
  const std::string refusal =
      "'Keys' looks like a drum or percussion part (its instrument is Drum Kit). On drums each "
      "pitch is a "
      "different drum, so transposing would move the hits onto other drums; a key change leaves such clips "
      "as they "
      "are. Judge it yourself from the track and its notes: if this really is a pitched part, or you mean to "
      "move "
      "hits to other pads, pass force=true.";
  fails("midi_transpose", {{"clip", id}, {"semitones", -2}}, refusal);
  // `force` gets past the refusal, and so does `drums` in the next call, which passes no `force`.
  EXPECT_EQ(changes("midi_transpose", {{"clip", id}, {"semitones", -2}, {"force", true}}),
            Json({{"notes", 2}}));
  EXPECT_EQ(changes("midi_transpose", {{"clip", id}, {"semitones", 1}, {"drums", true}}),
            Json({{"notes", 2}}));
}

}  // namespace
}  // namespace edits_test
