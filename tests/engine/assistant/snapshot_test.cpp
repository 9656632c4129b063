// The project text the model reads: rows of tracks, devices, clips and edited notes, the tempo
// map's thinning, the selection and the rounding.

#include "engine/assistant/snapshot.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assistant/rows.h"
#include "engine/model/project.h"

namespace {

using nlohmann::json;
namespace describe = assistant::describe;

// Parses the text so that tests compare by value. Key order, spacing and the written form of
// numbers are lost this way, so a test of those needs the text itself.
json snapshot(const model::Project& p, const describe::Selection& sel = {}, bool playing = false,
              bool recording = false, double playhead = 0) {
  return json::parse(describe::project_snapshot(p, sel, playing, recording, playhead));
}

TEST(Snapshot, EmptyProject) {
  model::Project p = model::Project::new_("Song", 48000.0);
  // 0.125 is exact in binary, so it is a true half and shows which way the rounding goes.
  const std::string text = describe::project_snapshot(p, {}, false, false, 0.125);
  const json j = json::parse(text);
  EXPECT_EQ(j["master"], json({{"inserts", json::array()}, {"volume_db", 0.0}}));
  EXPECT_TRUE(j["project"]["tempo_map"].is_null());
  EXPECT_EQ(j["project"]["length_s"], 0.0);
  EXPECT_EQ(j["project"]["saved"], false);
  EXPECT_EQ(j["project"]["time_sig"], "4/4");
  EXPECT_EQ(j["tracks"], json::array());
  EXPECT_TRUE(j["selection"]["track"].is_null());
  EXPECT_TRUE(j["selection"]["clip"].is_null());
  EXPECT_EQ(j["selection"]["playhead_s"], 0.13);  // halves away from zero
  EXPECT_EQ(j["selection"]["transport"], "stopped");
  // Checked in the text because parsed numbers compare equal with or without the ".0".
  EXPECT_NE(text.find("\"sample_rate\":48000.0"), std::string::npos);
  // Keys of every object in byte order, no white space between tokens.
  EXPECT_EQ(text, j.dump());
}

// Up to 24 points are all listed. With 25, every second one gives 13. With 48, every second one
// gives 24 and the last point is added, which makes 25.
TEST(Snapshot, TempoPointsThinnedToAboutTwoDozen) {
  struct Case {
    std::size_t points;
    std::size_t listed;
    bool note;
  };
  for (const Case c : {Case{24, 24, false}, Case{25, 13, true}, Case{48, 25, true}}) {
    model::Project p = model::Project::new_("Song", 48000.0);
    // One point every four beats puts point i on bar i + 1 in 4/4. Point 47 is therefore "bar 48"
    // with 100 + 47 = 147 bpm.
    for (std::size_t i = 0; i < c.points; ++i) p.tempo.points.push_back({4.0 * i, 100.0 + i, false});
    const json map = snapshot(p)["project"]["tempo_map"];
    // The full count is given even when the list is thinned.
    EXPECT_EQ(map["points"], c.points);
    EXPECT_EQ(map["tempo_points"].size(), c.listed) << c.points;
    EXPECT_EQ(map.contains("note"), c.note) << c.points;
    if (c.points == 48) {
      EXPECT_EQ(map["tempo_points"].back(), "bar 48: 147");
    }
  }
}

TEST(Snapshot, TempoPointTextsAndMeterChanges) {
  model::Project p = model::Project::new_("Song", 48000.0);
  p.tempo.points = {{0.0, 120.0, false}, {16.0, 92.5, true}};
  // Beat 16 divided by four beats a bar is bar 5, counted from one. The point's true flag adds the
  // arrow.
  EXPECT_EQ(snapshot(p)["project"]["tempo_map"]["tempo_points"], json({"bar 1: 120", "bar 5: 92.5\u2192"}));

  // Only a meter change: one point at the project tempo.
  model::Project q = model::Project::new_("Song", 48000.0);
  q.time_sig = {6, 8};
  // The bar number stored with a meter change counts from zero, so 4 is written as bar 5.
  q.tempo.sigs = {{{3, 4}, 4}};
  q.tempo.points.clear();
  json map = snapshot(q)["project"]["tempo_map"];
  EXPECT_EQ(map["points"], 1);
  EXPECT_EQ(map["bpm_range"], json({120.0, 120.0}));
  EXPECT_EQ(map["time_sig_changes"], json({"bar 5: 3/4"}));
  // An eighth note after bar 2 in 6/8 counts eighths: bar 2.2.
  q.tempo.points = {{3.5, 110.0, false}};
  // Positions are in quarter notes and a 6/8 bar holds three. 3.5 leaves half a quarter, one
  // eighth, after the first bar, hence the second eighth of bar 2.
  EXPECT_EQ(snapshot(q)["project"]["tempo_map"]["tempo_points"], json({"bar 2.2: 110"}));
}

TEST(Snapshot, SelectionFollowsTheClipAndItsTuning) {
  model::Project p = model::Project::new_("Song", 48000.0);
  model::Track a = model::Track::new_(model::TrackKind::audio, "Vox", 0);
  model::Track b = model::Track::new_(model::TrackKind::audio, "Gtr", 1);
  model::Clip clip = model::Clip::audio("Take", "asset1", 2.0, 3.004);
  clip.id = "c1";
  b.clips.push_back(clip);
  // The project holds copies of the tracks, so the edits below go through p.tracks and not through
  // b.
  p.tracks = {a, b};

  describe::Selection sel;
  sel.track = a.id;
  sel.clip = "c1";
  // Track a is selected but the clip lies on b, and the clip's track wins. With playing and
  // recording both set, the transport reads "recording".
  json s = snapshot(p, sel, true, true)["selection"];
  EXPECT_EQ(s["track"], json({{"id", b.id}, {"name", "Gtr"}}));
  EXPECT_EQ(s["clip"], json({{"id", "c1"}, {"kind", "audio"}, {"name", "Take"}, {"track", "Gtr"}}));
  EXPECT_EQ(s["transport"], "recording");
  // The clip ends at 2.0 + 3.004 = 5.004 s, which rounds to two decimals.
  EXPECT_EQ(snapshot(p)["project"]["length_s"], 5.0);

  // An unknown clip id is dropped, and the selected track counts again.
  sel.clip = "gone";
  EXPECT_EQ(snapshot(p, sel)["selection"]["track"]["name"], "Vox");
  EXPECT_TRUE(snapshot(p, sel)["selection"]["clip"].is_null());

  sel.clip = "c1";
  // Even an empty tuning state gives a tune object, with an empty list and not a missing key.
  p.tracks[1].clips[0].tune = model::TuneState{};
  json tune = snapshot(p, sel)["selection"]["clip"]["tune"];
  EXPECT_EQ(tune["note_edits"], 0);
  EXPECT_EQ(tune["edited_notes"], json::array());
  // The text is pinned by its length in bytes, so rewording it means updating this number.
  EXPECT_EQ(tune["how"].get<std::string>().size(), 153u);
  // Every per-note edit is listed, however many a take carries.
  for (std::uint32_t i = 0; i < 45; ++i) {
    model::NoteEdit edit;
    edit.index = i;
    p.tracks[1].clips[0].tune->notes.push_back(edit);
  }
  tune = snapshot(p, sel)["selection"]["clip"]["tune"];
  EXPECT_EQ(tune["note_edits"], 45);
  EXPECT_EQ(tune["edited_notes"].size(), 45u);
}

// Keys at their default value are left out of a row, but the inserts and clips lists stay even
// when empty.
TEST(Rows, TrackAndClipRowsLeaveOutDefaults) {
  model::Project p = model::Project::new_("Song", 48000.0);
  model::Track t = model::Track::new_(model::TrackKind::audio, "Vox", 0);
  json row = describe::track_row(p, t);
  for (const char* key : {"mute", "solo", "armed", "output", "sends", "instrument"})
    EXPECT_FALSE(row.contains(key)) << key;
  EXPECT_EQ(row["inserts"], json::array());
  EXPECT_EQ(row["clips"], json::array());
  t.output = "Master";
  EXPECT_EQ(describe::track_row(p, t)["output"], "Master");

  model::Clip late = model::Clip::audio("Late", "a", 4.0, 1.0);
  model::Clip early = model::Clip::audio("Early", "a", 1.005, 1.0);
  early.fade_in = 0.004;
  model::Clip midi = model::Clip::midi("Keys", {}, 2.0, 1.0);
  midi.fade_in = 1.0;
  // The clips are passed out of order and come back sorted by start: Early at 1.005, Keys at 2.0,
  // Late at 4.0.
  const json clips = describe::clip_rows(p, {late, early, midi});
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0]["name"], "Early");
  EXPECT_EQ(clips[0]["start"], 1.0);  // 1.005 × 100 lies just below 100.5
  // The key is left out for a fade of zero before rounding. 0.004 is not zero, so the key stays
  // although its value rounds to 0.0.
  EXPECT_EQ(clips[0]["fade_in"], 0.0);
  EXPECT_FALSE(clips[2].contains("fade_in"));
  EXPECT_FALSE(clips[1].contains("gain_db"));
  EXPECT_EQ(clips[1]["notes"], 0);
  EXPECT_EQ(clips[2]["at_bar"], "3.1.1");  // 4 s at 120 bpm in 4/4
}

TEST(Rows, EditedNotesAndBarText) {
  // 59.5 is named after the nearest note, with the half going up to 60, which is C4. The shift of
  // 0.00005 rounds to zero and leaves no key. The third edit is cut off by the limit of 2 passed
  // below.
  std::vector<model::NoteEdit> edits = {
      {0, 59.5, 0.0, 0.00005}, {1, 11.0, -0.0123, 0.0}, {2, std::nullopt, 0, 0}};
  const json rows = describe::edited_note_rows(edits, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], json({{"index", 0}, {"pitch", "C4"}, {"pitch_midi", 59.5}}));
  EXPECT_EQ(rows[1], json({{"index", 1}, {"pitch", "B-1"}, {"pitch_midi", 11.0}, {"start_shift_s", -0.012}}));

  model::Project p = model::Project::new_("Song", 48000.0);
  // A time before the start is read as the start.
  EXPECT_EQ(describe::bar_beat_text(p, -3), "1.1.1");
  // 2.25 s at 120 bpm is 4.5 beats: one whole bar, then half a beat, which is the third sixteenth.
  EXPECT_EQ(describe::bar_beat_text(p, 2.25), "2.1.3");
  p.time_sig = {6, 8};
  EXPECT_EQ(describe::bar_beat_text(p, 0.25), "1.2.1");
  // In 6/8 the beat is an eighth, 0.25 s long here, and it is split in four. 0.3125 s is 1.25
  // eighths, so the second quarter of the second eighth.
  EXPECT_EQ(describe::bar_beat_text(p, 0.3125), "1.2.2");
  EXPECT_EQ(describe::bar_beat_text(p, 1.5), "2.1.1");
  // The tempo map, not the single bpm: 60 bpm from the second bar puts 3 s on its second beat.
  p.time_sig = {4, 4};
  p.tempo.points.push_back({4.0, 60.0, false});
  // The first four beats at 120 bpm take 2 s, and the remaining second is one beat at 60 bpm.
  EXPECT_EQ(describe::bar_beat_text(p, 3.0), "2.2.1");
}

}  // namespace
