// Clip commands driven with JSON: import from a WAV file, edits, moves, copies, reverts and
// splits, and a moved clip heard at its new time in an offline bounce.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/commands/clip_paste.h"
#include "engine/model/json_value.h"
#include "tests/engine/commands/edits_fixture.h"
#include "tests/support/commands_engine.h"
#include "tests/support/temp_dir.h"

namespace edits_test {
namespace {

namespace fs = std::filesystem;

// A 16-bit mono WAV at 48 kHz, silent but for one sample of `value` at frame `at`.
void write_wav(const fs::path& path, std::uint32_t frames, std::uint32_t at, std::int16_t value) {
  std::ofstream f(path, std::ios::binary);
  // Both helpers write the bytes as the host holds them in memory, which on a little-endian
  // machine is the byte order WAV asks for.
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size counts everything after its own field: 36 bytes of header and two bytes for each
  // mono sample, so 48000 frames give 96036.
  u32(36 + frames * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  // Format 1 is uncompressed PCM, and the next 1 is the channel count.
  u16(1);
  u16(1);
  u32(48000);
  // Bytes per second follow from the rate, 48000 frames of 2 bytes; the 2 after it is the size of
  // one frame.
  u32(96000);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(frames * 2);
  // The cast keeps the bit pattern, so a negative `value` lands as two's complement. With `at` at
  // or past `frames` the whole file is silent.
  for (std::uint32_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>(i == at ? value : 0));
}

// Swaps the engine of the base fixture for one that is given the clip_paste records, which the
// paste tests below call by name.
struct ClipCmds : Edits {
  ClipCmds() { engine = test_support::commands_engine(48000, commands::clip_paste::command_list()); }
  // These three are initialised in the order they are declared: `dir` needs `tmp`, and `wav` needs
  // `dir`, so they can't be reordered.
  test_support::TempDir tmp{"tembrix-clips"};
  fs::path dir = tmp.path();
  fs::path wav = dir / "take.one.wav";  // 1 s with a click at frame 100
  void SetUp() override { write_wav(wav, 48000, 100, 16384); }

  // Names no track, so the command makes one called after the file. When it is the first track of
  // the project, tests reach the new clip as `tracks[0].clips[0]` as well as by the returned id.
  std::string import_clip(double start = 0) {
    return ok("clip_import", {{"path", wav.string()}, {"start", start}})["id"].get<std::string>();
  }
  // `find_clip` gives a track index and a clip index into the project copy `p`. The clip is
  // returned by value, so it keeps its fields when later commands edit or delete the original.
  model::Clip clip(const std::string& id) {
    const auto p = engine->project();
    auto at = p.find_clip(id);
    EXPECT_TRUE(at.has_value()) << id;
    return p.tracks[at->first].clips[at->second];
  }
};

// Index of the first sample that is not exactly zero, or the vector's size when all are silent.
// The comparison has no tolerance, so it finds the click only while the mix before it is pure
// digital silence.
std::size_t first_sound(const std::vector<float>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != 0.0f) return i;
  }
  return v.size();
}

TEST_F(ClipCmds, ImportMakesTrackAssetAndClip) {
  // A start before the project's beginning is pulled up to 0 instead of being refused.
  Json c = changes("clip_import", {{"path", wav.string()}, {"start", -3}});
  EXPECT_EQ(c["start"], 0.0);
  // 48000 frames at 48 kHz make one second.
  EXPECT_EQ(c["length"], 1.0);
  // Only the last extension is dropped: take.one.wav becomes take.one, for the clip and for its
  // track.
  EXPECT_EQ(c["name"], "take.one");
  EXPECT_EQ(c["kind"], "audio");
  const auto p = engine->project();
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].name, "take.one");
  ASSERT_EQ(p.assets.size(), 1u);
  EXPECT_EQ(p.assets.begin()->second.frames, 48000u);
  // The same file again reuses the asset.
  Json again = ok("clip_import", {{"path", wav.string()}, {"track", "take.one"}, {"start", 2}});
  EXPECT_EQ(again["asset"], c["asset"]);
  EXPECT_EQ(engine->project().assets.size(), 1u);
  EXPECT_EQ(engine->project().tracks.size(), 1u);

  add_track("bus", "Verb");
  fails("clip_import", {{"path", wav.string()}, {"track", "Verb"}}, "audio files go on audio tracks");
  fails("clip_import", Json::object(), "missing 'path'");
  fails("clip_import", {{"track", "take.one"}}, "missing 'path'");
  // With no track named, this call would add one of its own. The two tracks counted below are
  // take.one and Verb.
  auto missing = run("clip_import", {{"path", (dir / "nothing.wav").string()}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(engine->project().tracks.size(), 2u);  // the new track went back with the error
}

// Each `clip_set` brings the whole clip back within its limits, not just the fields it was given.
TEST_F(ClipCmds, SetKeepsClipsInsideTheirSource) {
  const std::string id = import_clip(1.0);
  {
    // Writing to the state directly skips the limits of the command, which is how the clip gets an
    // impossible length. The braces let go of the state before the next command runs.
    auto state = engine->lock_state();
    state->project.tracks[0].clips[0].length = 5.0;  // longer than its one-second source
  }
  // Only the name is passed, yet the length comes back from 5 s to the 1 s the source has.
  EXPECT_EQ(changes("clip_set", {{"clip", id}, {"name", "Hit"}})["length"], 1.0);
  struct Case {
    Json args;
    const char* field;
    double want;
  };
  // The cases run in order on one clip with no undo between them, so each starts from what the
  // last one left. Length 0 becomes one frame; a fade of 9 s stops at the clip's 0.5 s; from
  // offset 0.75 only 0.25 s of source remain; offset 3 stops at the source's end, 1.0.
  const Case cases[] = {
      {{{"length", 0}}, "length", 1.0 / 48000},
      {{{"length", 0.5}, {"fade_in", 9}}, "fade_in", 0.5},
      {{{"fade_out", -1}, {"fade_in", 0.25}}, "fade_out", 0.0},
      {{{"gain_db", 99}}, "gain_db", 36.0},
      {{{"gain_db", -99}}, "gain_db", -60.0},
      {{{"offset", 0.75}, {"length", 1}}, "length", 0.25},
      {{{"offset", 3}}, "offset", 1.0},
      {{{"start", -4}}, "start", 0.0},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    args["clip"] = id;
    EXPECT_DOUBLE_EQ(ok("clip_set", args)[c.field].get<double>(), c.want) << c.args.dump();
  }
  EXPECT_EQ(changes("clip_set", {{"clip", id}, {"muted", true}})["muted"], true);
  // Depends on the steps before it: the clip is already muted and the last case left its start at
  // 0, so there is nothing to change.
  unchanged("clip_set", {{"clip", id}, {"muted", true}, {"start", 0}});
  fails("clip_set", {{"clip", "clip_nope22"}}, "no clip 'clip_nope22'");
  fails("clip_set", {{"name", "x"}}, "missing 'clip'");
}

// Moving the start with the switch on shifts the notes the other way by the same time, and what
// falls before the new start is cut off or dropped.
TEST_F(ClipCmds, KeepNotesInPlaceWhileTheClipMoves) {
  add_track("instrument", "Keys");
  Json c = ok("midi_clip_create", {{"track", "Keys"},
                                   {"start", 0},
                                   {"length", 4},
                                   {"notes",
                                    {{{"pitch", 60}, {"start", 1}, {"length", 2}},
                                     {{"pitch", 62}, {"start", 0.5}, {"length", 1}},
                                     {{"pitch", 64}, {"start", 4}}}}});
  const std::string id = c["id"];
  // Two beats later at 120 bpm.
  Json moved = changes("clip_set", {{"clip", id}, {"start", 1.0}, {"keep_notes_in_place", true}});
  // Clip start 0 s to 1 s is 2 beats, so each note moves back by 2. Pitch 60 ran from beat 1 to 3,
  // now -1 to 1, and is cut to 0 to 1. Pitch 62 ended at beat 1.5, before the new start, and is
  // gone. Pitch 64 goes from beat 4 to 2.
  ASSERT_EQ(moved["notes"].size(), 2u);
  EXPECT_EQ(moved["notes"][0]["pitch"], 60);
  EXPECT_EQ(moved["notes"][0]["start"], 0.0);
  EXPECT_EQ(moved["notes"][0]["length"], 1.0);
  EXPECT_EQ(moved["notes"][1]["pitch"], 64);
  EXPECT_EQ(moved["notes"][1]["start"], 2.0);
  // Without the switch the notes go with the clip.
  EXPECT_EQ(ok("clip_set", {{"clip", id}, {"start", 3.0}})["notes"][1]["start"], 2.0);
}

// A MIDI take group's notes follow the clip's window: what its comp plays from offset to end.
TEST_F(ClipCmds, SetRebuildsTheNotesOfAMidiTakeGroup) {
  add_track("instrument", "Keys");
  // Makes a 2 s clip, 4 beats long at 120 bpm, with one note on beat 1 and one on beat 3. Both
  // clips lie over the same time, so they can become takes of one group.
  auto midi = [&](int first, int second) {
    return ok("midi_clip_create",
              {{"track", "Keys"},
               {"start", 0},
               {"length", 2},
               {"notes", {{{"pitch", first}, {"start", 1}}, {{"pitch", second}, {"start", 3}}}}})["id"]
        .get<std::string>();
  };
  const std::string a = midi(60, 62);
  const std::string b = midi(70, 72);
  const std::string group = ok("takes_from_clips", {{"clips", {a, b}}})["clip"].get<std::string>();
  // Two notes, not four: the comp plays one of the two takes.
  ASSERT_EQ(clip(group).notes.size(), 2u);
  // Half a second in (one beat at 120 bpm) and one second long: only the first note of the
  // last take plays, at the window's start.
  Json set = changes("clip_set", {{"clip", group}, {"offset", 0.5}, {"length", 1.0}});
  // The window covers beats 1 to 3 of the take. Pitch 70 on beat 1 becomes beat 0, while pitch 72
  // on beat 3 sits exactly on the end and is left out, since the end does not belong to the
  // window.
  ASSERT_EQ(set["notes"].size(), 1u);
  EXPECT_EQ(set["notes"][0]["pitch"], 70);
  EXPECT_NEAR(set["notes"][0]["start"].get<double>(), 0.0, 1e-9);
}

TEST_F(ClipCmds, MoveDuplicateDelete) {
  const std::string audio = import_clip(0.5);
  const std::string keys = add_track("instrument", "Keys");
  const std::string midi =
      ok("midi_clip_create",
         {{"track", keys}, {"start", 0}, {"length", 2}, {"notes", {{{"pitch", 60}, {"start", 0}}}}})["id"];
  // The start is required even when the track changes, and its absence is reported before the
  // mismatch of kinds that the next call runs into.
  fails("clip_move", {{"clip", midi}, {"track", "take.one"}}, "missing number 'start'");
  fails("clip_move", {{"clip", midi}, {"track", "take.one"}, {"start", 1}},
        "audio clips live on audio tracks and MIDI clips on instrument tracks");
  fails("clip_move", {{"clip", "clip_zzzzzz"}, {"start", 1}}, "no clip 'clip_zzzzzz'");
  fails("clip_move", {{"start", 1}}, "missing 'clip'");
  EXPECT_EQ(changes("clip_move", {{"clip", audio}, {"start", -2}})["start"], 0.0);
  // The clip already stands at 0 after the move above, and the number 7 given as a track does not
  // send it anywhere.
  unchanged("clip_move", {{"clip", audio}, {"start", 0}, {"track", 7}});

  const std::string second = add_track("audio", "Two");
  // The track is called Two, so this also shows that names are matched without regard to case. The
  // clip keeps its id across tracks.
  Json moved = changes("clip_move", {{"clip", audio}, {"start", 3}, {"track", "two"}});
  EXPECT_EQ(moved["id"], audio);
  const auto p = engine->project();
  EXPECT_TRUE(p.tracks[0].clips.empty());
  ASSERT_EQ(p.track(second)->clips.size(), 1u);
  EXPECT_EQ(p.track(second)->clips[0].start, 3.0);

  Json copy = changes("clip_duplicate", {{"clip", midi}});
  EXPECT_NE(copy["id"], midi);
  // `rfind` with position 0 can only match at the very start, so this tests the prefix of the new
  // id.
  EXPECT_EQ(copy["id"].get<std::string>().rfind("clip_", 0), 0u);
  // Without a start the copy goes right behind the original, at 0 + 2 s.
  EXPECT_EQ(copy["start"], 2.0);
  EXPECT_EQ(copy["notes"], ok("clip_set", {{"clip", midi}})["notes"]);  // clip_set alone reads the clip
  EXPECT_EQ(ok("clip_duplicate", {{"clip", midi}, {"start", -1}})["start"], 0.0);
  // The original and both copies are there. The copy placed at 0 lies over the original without
  // cutting it, unlike a paste.
  EXPECT_EQ(engine->project().track(keys)->clips.size(), 3u);

  EXPECT_EQ(changes("clip_delete", {{"clip", midi}}), Json({{"deleted", midi}}));
  fails("clip_delete", {{"clip", midi}}, "no clip '" + midi + "'");
}

TEST_F(ClipCmds, Revert) {
  const std::string id = import_clip();
  // A freshly imported clip has neither an original asset nor a stretch, so there is nothing to go
  // back to.
  fails("clip_revert", {{"clip", id}}, "this clip has no processing to revert");
  fails("clip_revert", Json::object(), "missing 'clip'");
  const std::string source = clip(id).asset.value();
  {
    auto state = engine->lock_state();
    auto& c = state->project.tracks[0].clips[0];
    // Puts the clip in the state that processing leaves: the source and its offset are remembered
    // and a render is played. No audio is stored as ast_render, because the revert only has to put
    // the remembered fields back.
    c.original_asset = source;
    c.original_offset = 0.25;
    c.asset = "ast_render";
    c.tune = model::TuneState{};
  }
  Json back = changes("clip_revert", {{"clip", id}});
  EXPECT_EQ(back["asset"], source);
  EXPECT_EQ(back["offset"], 0.25);
  // The key may be missing or null; either way the tuning is gone.
  EXPECT_FALSE(back.contains("tune") && !back["tune"].is_null());
  EXPECT_TRUE(back["original_asset"].is_null());
  // A stretched clip that was never processed goes back to its source audio: the clip plays
  // [offset, offset + length) of a render that stretches source_length seconds to length.
  struct Stretched {
    // The first three numbers describe the render, and `offset` with `clip_length` is the part of
    // it the clip plays. The `back_` fields are that same part measured in the source asset.
    double source_offset, source_length, length;
    std::vector<stretch::WarpMarker> markers;
    double offset, clip_length;
    double back_offset, back_length;
  };
  // In the first case 0.5 s were stretched to 1.0 s, so render times are halved: 0.2 becomes 0.1,
  // plus the source offset 0.1 gives 0.2, and the length 0.4 becomes 0.2. In the second, 4 s
  // became 8 s, so 2.0 goes back to 1.0; if its marker counted, 2.0 would map to 0.4 instead.
  const Stretched cases[] = {
      {0.1, 0.5, 1.0, {}, 0.2, 0.4, 0.2, 0.2},  // the source time of 0.2 s plus 0.1 s
      // A marker the rendering leaves out (five times the source span before it) moves nothing.
      {0.0, 4.0, 8.0, {{0.5, 2.5}}, 2.0, 2.0, 1.0, 1.0},
  };
  for (const Stretched& k : cases) {
    {
      // The same clip serves both cases. Each one sets the stretch, asset, offset and length anew,
      // since the revert before it has changed them.
      auto state = engine->lock_state();
      auto& c = state->project.tracks[0].clips[0];
      stretch::StretchState st;
      st.source_asset = source;
      st.source_offset = k.source_offset;
      st.source_length = k.source_length;
      st.length = k.length;
      st.markers = k.markers;
      st.rendered_asset = "ast_stretched";
      c.stretch = st;
      c.asset = "ast_stretched";
      c.offset = k.offset;
      c.length = k.clip_length;
    }
    Json unstretched = changes("clip_revert", {{"clip", id}});
    EXPECT_EQ(unstretched["asset"], source);
    EXPECT_DOUBLE_EQ(unstretched["offset"].get<double>(), k.back_offset) << k.source_length;
    EXPECT_DOUBLE_EQ(unstretched["length"].get<double>(), k.back_length) << k.source_length;
    EXPECT_FALSE(unstretched.contains("stretch"));
  }
}

// The left piece keeps the id, the offset and the fade-in; the right one gets a new id, a later
// offset and the fade-out. The new edge between them has no fade on either side.
TEST_F(ClipCmds, SplitAudio) {
  const std::string id = import_clip(10);
  ok("clip_set", {{"clip", id}, {"fade_in", 0.5}, {"fade_out", 0.25}});
  {
    auto state = engine->lock_state();
    auto& c = state->project.tracks[0].clips[0];
    // Set past the command, because `clip_set` would hold the window inside the one-second source.
    // The clip now runs from 10 s to 18 s.
    c.offset = 1.5;
    c.length = 8;  // no source limits apply to a split
    c.fade_out = 1;
  }
  Json parts = changes("clip_split", {{"clip", id}, {"time", 13}});
  ASSERT_EQ(parts.size(), 2u);
  const Json& left = parts[0];
  const Json& right = parts[1];
  EXPECT_EQ(left["id"], id);
  EXPECT_EQ(left["start"], 10.0);
  EXPECT_EQ(left["length"], 3.0);
  EXPECT_EQ(left["offset"], 1.5);
  EXPECT_EQ(left["fade_in"], 0.5);
  EXPECT_EQ(left["fade_out"], 0.0);
  EXPECT_NE(right["id"], id);
  EXPECT_EQ(right["start"], 13.0);
  // Cut at 13 s, the 8 s divide into 3 and 5, and the right piece starts 3 s further into the
  // source: 1.5 + 3 = 4.5.
  EXPECT_EQ(right["length"], 5.0);
  EXPECT_EQ(right["offset"], 4.5);
  EXPECT_EQ(right["fade_in"], 0.0);
  EXPECT_EQ(right["fade_out"], 1.0);
  const auto p = engine->project();
  ASSERT_EQ(p.tracks[0].clips.size(), 2u);
  // The new piece is placed directly behind the left one in the track's list.
  EXPECT_EQ(p.tracks[0].clips[1].id, right["id"]);
}

TEST_F(ClipCmds, SplitErrors) {
  const std::string id = import_clip(2);
  {
    auto state = engine->lock_state();
    state->project.tracks[0].clips[0].length = 4;
  }
  // With its length set to 4 the clip spans 2 s to 6 s; the message prints both ends with three
  // decimals and an en dash between them.
  const std::string inside = "split time must be inside the clip (2.000s\u20136.000s)";
  // A cut 0.05 ms from either edge counts as outside, while the last call shows that 1 ms is
  // enough.
  fails("clip_split", {{"clip", id}, {"time", 2.00005}}, inside);
  fails("clip_split", {{"clip", id}, {"time", 5.99995}}, inside);
  fails("clip_split", {{"clip", id}, {"time", 7}}, inside);
  // NaN is a number to JSON, so it gets past the check for a missing time and must be caught by
  // the range check. Every ordering comparison with NaN is false, so a test for "too early or too
  // late" alone would let it through.
  fails("clip_split", {{"clip", id}, {"time", std::nan("")}}, inside);
  fails("clip_split", {{"clip", id}}, "missing number 'time'");
  fails("clip_split", {{"clip", id}, {"time", Json::array({3})}}, "missing number 'time'");
  fails("clip_split", {{"time", 3}}, "missing 'clip'");
  fails("clip_split", {{"clip", "clip_aaaaaa"}, {"time", 3}}, "no clip 'clip_aaaaaa'");
  ok("clip_split", {{"clip", id}, {"time", 2.001}});
}

TEST_F(ClipCmds, SplitMidi) {
  add_track("instrument", "Keys");
  Json c = ok("midi_clip_create", {{"track", "Keys"},
                                   {"start", 0},
                                   {"length", 3},
                                   {"notes",
                                    {{{"pitch", 60}, {"start", 1}, {"length", 2}},
                                     {{"pitch", 62}, {"start", 2}},
                                     {{"pitch", 64}, {"start", 3.5}}}}});
  const std::string id = c["id"];
  {
    auto state = engine->lock_state();
    // Each entry is time in beats, controller number and value, as the JSON at the end of this
    // test shows.
    state->project.tracks[0].clips[0].ctl = {{0.5, 64, 127}, {3.0, 1, 40}};  // sustain down before the cut
  }
  Json parts = changes("clip_split", {{"clip", id}, {"time", 1.0}});  // beat 2 at 120 bpm
  const Json& left = parts[0];
  const Json& right = parts[1];
  // The cut is at beat 2. Pitch 60 ran from beat 1 to 3 and is shortened to one beat; its rest
  // does not sound again in the right piece.
  ASSERT_EQ(left["notes"].size(), 1u);
  EXPECT_EQ(left["notes"][0]["length"], 1.0);
  ASSERT_EQ(right["notes"].size(), 2u);
  EXPECT_EQ(right["notes"][0]["pitch"], 62);
  // A note exactly on the cut belongs to the right piece, at its beat 0. The one on beat 3.5 moves
  // to 1.5.
  EXPECT_EQ(right["notes"][0]["start"], 0.0);
  EXPECT_EQ(right["notes"][1]["start"], 1.5);
  EXPECT_EQ(left["ctl"], Json::parse(R"([{"at":0.5,"num":64,"val":127}])"));
  // The pedal is still down at the cut, so its value is repeated at beat 0 of the right piece;
  // otherwise notes there would lose their sustain. The entry on beat 3 moves to 1.
  EXPECT_EQ(right["ctl"], Json::parse(R"([{"at":0.0,"num":64,"val":127},{"at":1.0,"num":1,"val":40}])"));
}

// Calls that carry the same `gesture` are merged into one undo step, so a single undo takes back
// all twenty moves.
TEST_F(ClipCmds, ADragIsOneUndoStep) {
  const std::string id = import_clip(0.5);
  const std::string before = text();
  const std::size_t steps = depth();
  for (int i = 1; i <= 20; ++i)
    ok("clip_move", {{"clip", id}, {"start", 0.5 + i * 0.1}, {"gesture", "drag-1"}});
  EXPECT_EQ(depth(), steps + 1);
  // 0.5 + 20 * 0.1 = 2.5, compared with a tolerance because 0.1 has no exact binary form.
  EXPECT_NEAR(clip(id).start, 2.5, 1e-9);
  undo();
  EXPECT_EQ(text(), before);
}

TEST_F(ClipCmds, PasteCopiesAClipObjectOntoATrackOfItsKind) {
  const std::string audio = import_clip(0.5);
  const std::string keys = add_track("instrument", "Keys");
  const std::string midi =
      ok("midi_clip_create",
         {{"track", keys}, {"start", 0}, {"length", 2}, {"notes", {{{"pitch", 60}, {"start", 0}}}}})["id"];
  // Taken before the delete, as `clip` looks the id up in the project. Deleting the clip leaves
  // its asset there, so the copy can still be pasted.
  const Json cut = model::to_json(clip(audio));
  ok("clip_delete", {{"clip", audio}});
  // The clip is gone, its copy comes back anywhere on an audio track.
  const std::string second = add_track("audio", "Two");
  Json pasted = changes("clip_paste", {{"track", "two"}, {"start", 3}, {"clip", cut}});
  EXPECT_NE(pasted["id"], audio);
  EXPECT_EQ(pasted["start"], 3.0);
  EXPECT_EQ(pasted["asset"], cut["asset"]);
  EXPECT_EQ(engine->project().track(second)->clips.size(), 1u);
  // A copy pasted over its original at 0 s lies on top of it and covers it whole.
  const model::Clip original = clip(midi);
  EXPECT_EQ(ok("clip_paste", {{"track", keys}, {"start", -4}, {"clip", model::to_json(original)}})["start"],
            0.0);
  // Start -4 becomes 0, so the copy covers 0 s to 2 s just like the original, which is removed;
  // the one clip left is the copy.
  ASSERT_EQ(engine->project().track(keys)->clips.size(), 1u);
  EXPECT_EQ(engine->project().track(keys)->clips.back().notes, original.notes);

  fails("clip_paste", {{"track", keys}, {"start", 0}, {"clip", cut}},
        "audio clips live on audio tracks and MIDI clips on instrument tracks");
  // The JSON may come from another project, so the asset it names has to be present in this one.
  Json elsewhere = cut;
  elsewhere["asset"] = "ast_gone";
  fails("clip_paste", {{"track", second}, {"start", 0}, {"clip", elsewhere}},
        "the clip plays audio this project does not hold ('ast_gone')");
  fails("clip_paste", {{"track", second}, {"start", 0}}, "missing object 'clip'");
  // The expected text is built with the same parser, so this checks that its message is passed on
  // behind "clip: " without fixing its wording.
  fails("clip_paste", {{"track", second}, {"start", 0}, {"clip", {{"kind", "tape"}}}},
        "clip: " + model::from_json<model::Clip>(Json{{"kind", "tape"}}).error());
  fails("clip_paste", {{"start", 0}, {"clip", cut}}, "missing 'track'");

  // Several pastes under one gesture are one undo step.
  const std::string before = text();
  const std::size_t steps = depth();
  // The clip is 1 s long, so these two pastes and the earlier one at 3 s do not overlap and none
  // of them trims another.
  for (double at : {5.0, 6.0})
    ok("clip_paste", {{"track", second}, {"start", at}, {"clip", cut}, {"gesture", "multi-9"}});
  EXPECT_EQ(depth(), steps + 1);
  undo();
  EXPECT_EQ(text(), before);
}

// A pasted clip lies on top: a clip of the track under it is cut back to its edge, removed
// when covered, split in two around it; one undo step, and the answer says what was done.
TEST_F(ClipCmds, PasteTrimsTheClipsUnderIt) {
  // Notes are in beats and clips in seconds, so the numbers below hold only at this tempo.
  ok("project_set", {{"bpm", 120}});
  const std::string keys = add_track("instrument", "Keys");
  using Spans = std::vector<std::pair<double, double>>;
  struct Case {
    const char* what;
    double at, length;
    Spans left;  // what stays of the old clip (2 s to 6 s)
    const char* did;
  };
  // The pasted spans are 1 to 3, 5 to 7, 3 to 5, 1.5 to 7.5 and 6 to 8 s. The last begins exactly
  // where the old clip ends, which is no overlap, so nothing is reported for it.
  const Case cases[] = {
      {"over its start", 1, 2, {{3, 6}}, "trimmed"},  {"over its end", 5, 2, {{2, 5}}, "trimmed"},
      {"inside it", 3, 2, {{2, 3}, {5, 6}}, "split"}, {"covering it", 1.5, 6, {}, "removed"},
      {"touching its end", 6, 2, {{2, 6}}, nullptr},
  };
  // In a clip starting at 2 s, beat 0 sounds at 2 s and beat 6 at 5 s. Split around 3 to 5 s, each
  // piece therefore keeps exactly one note.
  const Json notes = {{{"pitch", 60}, {"start", 0}, {"length", 1}},
                      {{"pitch", 64}, {"start", 6}, {"length", 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old =
        ok("midi_clip_create", {{"track", keys}, {"start", 2}, {"length", 4}, {"notes", notes}})["id"];
    Json copy = model::to_json(clip(old));
    copy["length"] = c.length;
    const std::string before = text();
    const std::size_t steps = depth();
    const Json pasted = ok("clip_paste", {{"track", keys}, {"start", c.at}, {"clip", copy}});
    EXPECT_EQ(depth(), steps + 1);
    Spans left;
    std::vector<model::Clip> kept;
    // The project is held in a named copy because `track` returns a pointer into it; looping over
    // a temporary would leave that pointer dangling.
    const model::Project now = engine->project();
    for (const model::Clip& k : now.track(keys)->clips)
      if (k.id != pasted["id"]) kept.push_back(k);
    for (const model::Clip& k : kept) left.emplace_back(k.start, k.start + k.length);
    ASSERT_EQ(left.size(), c.left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
      EXPECT_NEAR(left[i].first, c.left[i].first, 1e-9);
      EXPECT_NEAR(left[i].second, c.left[i].second, 1e-9);
    }
    if (c.did == nullptr) {
      EXPECT_EQ(pasted["under"], Json::array());
    } else {
      ASSERT_EQ(pasted["under"].size(), 1u);
      EXPECT_EQ(pasted["under"][0]["clip"], old);
      EXPECT_EQ(pasted["under"][0]["did"], c.did);
      // When the old clip was covered whole it is reported as removed and nothing is kept, so
      // there is no id to compare.
      if (!kept.empty()) {
        EXPECT_EQ(kept[0].id, old) << "a trimmed clip keeps its id";
      }
    }
    // Each piece keeps the notes of its own stretch, the second from its own start.
    if (std::string_view(c.what) == "inside it") {
      // `piece` names the new clip to the right of the paste. It starts at 5 s, so the note from
      // beat 6 is now on beat 0.
      EXPECT_EQ(kept[1].id, pasted["under"][0]["piece"]);
      ASSERT_EQ(kept[0].notes.size(), 1u);
      EXPECT_EQ(kept[0].notes[0].pitch, 60);
      ASSERT_EQ(kept[1].notes.size(), 1u);
      EXPECT_EQ(kept[1].notes[0].pitch, 64);
      EXPECT_NEAR(kept[1].notes[0].start, 0, 1e-9);
    }
    undo();
    EXPECT_EQ(text(), before);
    // The undo brought the old clip back, so it is deleted here to give the next case an empty
    // track.
    ok("clip_delete", {{"clip", old}});
  }
}

// A copy pasted over its own original is heard once, not doubled.
TEST_F(ClipCmds, PasteOverTheOriginalSoundsOnce) {
  const std::string id = import_clip(0.5);
  auto once = engine->bounce(std::nullopt, 0.0, 2.0);
  ASSERT_TRUE(once.ok()) << once.error();
  ok("clip_paste", {{"track", "take.one"}, {"start", 0.5}, {"clip", model::to_json(clip(id))}});
  auto pasted = engine->bounce(std::nullopt, 0.0, 2.0);
  ASSERT_TRUE(pasted.ok()) << pasted.error();
  EXPECT_EQ(engine->project().tracks[0].clips.size(), 1u);
  // Equal sample for sample; two clips playing the same audio would add up and double the click.
  EXPECT_EQ(pasted->left, once->left);
}

TEST_F(ClipCmds, MovedClipSoundsAtItsNewTime) {
  const std::string id = import_clip(0.5);
  auto before = engine->bounce(std::nullopt, 0.0, 2.0);
  ASSERT_TRUE(before.ok()) << before.error();
  // A clip start of 0.5 s is frame 24000, and the click lies 100 frames into the file.
  EXPECT_EQ(first_sound(before->left), 24000u + 100u);
  ok("clip_move", {{"clip", id}, {"start", 1.25}});
  auto after = engine->bounce(std::nullopt, 0.0, 2.0);
  ASSERT_TRUE(after.ok()) << after.error();
  // 1.25 s is frame 60000. The mono source is heard at the same frame in both output channels.
  EXPECT_EQ(first_sound(after->left), 60000u + 100u);
  EXPECT_EQ(first_sound(after->right), 60000u + 100u);
}

}  // namespace
}  // namespace edits_test
