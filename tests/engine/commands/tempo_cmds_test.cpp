// The tempo commands through the engine: reports, edits, errors that change nothing, undo,
// and material that moves with the grid.

#include <gtest/gtest.h>

#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/tempo/tempo_map.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// Compares the dumped texts, not the json values: equality would treat 120 and 120.0 as the same
// number, while the dump also fixes which fields are written as integers (bar, index) and which as
// floating point (bpm, qn, time).
TEST(TempoCommands, ReportOfANewProject) {
  cmdtest::Harness h;
  const json r = h.ok("tempo_get");
  EXPECT_EQ(r.dump(),
            json::parse(R"({"bpm": 120.0, "constant": true, "points": [{"bar": 1, "beat": 1.0, "bpm": 120.0,
    "index": 0, "qn": 0.0, "ramp": false, "time": 0.0}], "time_sig": [{"bar": 1, "sig": [4, 4], "time": 0.0}]})")
                .dump());
  // Bar 5 beat 3 in 4/4 lies 4 * 4 + 2 = 18 quarter notes in; at 120 bpm each lasts half a second,
  // so the time is 9.0.
  const json at = h.ok("tempo_get", {{"bar", 5}, {"beat", 3}})["at"];
  EXPECT_EQ(at["bar"], 5);
  EXPECT_EQ(at["beat"], 3.0);
  EXPECT_EQ(at["position"], "5.3");
  EXPECT_EQ(at["time"], 9.0);
  EXPECT_EQ(h.err("tempo_get", {{"bar", 0.5}}), "bars count from 1");
}

TEST(TempoCommands, EditsAndTheirReports) {
  cmdtest::Harness h;
  // The points come out of order and one has no position. The one without a position becomes the
  // starting tempo, so the report lists 100 bpm first and the bar 5 point second.
  json r = h.ok("tempo_set", {{"points", {{{"bar", 5}, {"bpm", 90}}, {{"bpm", 100}}}}});
  EXPECT_EQ(r["bpm"], 100.0);
  ASSERT_EQ(r["points"].size(), 2u);
  EXPECT_EQ(r["points"][1]["bar"], 5);
  EXPECT_EQ(r["points"][1]["time"], 9.6);  // 16 beats at 100 bpm

  // A fractional bar is cut down to its whole bar, 3.7 to 3. The new signature sits at index 1
  // because bar 1 keeps its own at index 0.
  r = h.ok("time_sig_set", {{"bar", 3.7}, {"sig", {7, 8}}});
  EXPECT_EQ(r["time_sig"][1]["bar"], 3);
  EXPECT_EQ(r["time_sig"][1]["sig"], json({7, 8}));

  // A new point may come without bpm when ramp is given; with a bar alone the command is refused,
  // as BadInputChangesNothing shows.
  r = h.ok("tempo_point_set", {{"bar", 9}, {"ramp", true}});
  EXPECT_EQ(r["points"].size(), 3u);
  EXPECT_TRUE(r["points"][2]["ramp"].get<bool>() == false);  // the last point never ramps
  // Indexes count from 0 and point 0 is the starting tempo, so changing it also changes the
  // top-level bpm of the report.
  r = h.ok("tempo_point_set", {{"index", 0}, {"bpm", 110}});
  EXPECT_EQ(r["bpm"], 110.0);
  r = h.ok("tempo_point_remove", {{"index", 2}});
  EXPECT_EQ(r["points"].size(), 2u);

  // A bare bpm flattens the map: the two points left above give way to a constant 140.
  r = h.ok("tempo_set", {{"bpm", 140}});
  EXPECT_TRUE(r["constant"].get<bool>());
  EXPECT_EQ(r["bpm"], 140.0);
}

TEST(TempoCommands, BadInputChangesNothing) {
  cmdtest::Harness h;
  // Three points give the index cases something to miss: index 7 is refused with the count 3 in
  // its message, while index 1 exists and so gets as far as the bpm check.
  h.ok("tempo_set",
       {{"points", {{{"qn", 0}, {"bpm", 120}}, {{"qn", 8}, {"bpm", 90}}, {{"qn", 16}, {"bpm", 100}}}}});
  // Both baselines are taken after the setup edit, so its undo step is already counted and any
  // further step shows up as a difference.
  const std::string before = h.text();
  const std::size_t depth = h.undo_depth();
  struct Case {
    const char* name;
    json args;
    std::string want;
  };
  // All cases run in turn on one engine. The position qn 1 is nearer to the point at 0 than to the
  // one at 8, so it resolves to the starting point and gets the same refusal as index 0. Command
  // names are matched by case, hence the unknown 'Tempo_get'.
  const Case cases[] = {
      {"tempo_set", {{"bpm", 1000}}, "bpm must be 20–999"},
      {"tempo_set", {{"time_sigs", {{{"bar", 2}}}}}, "each time_sigs entry needs bar and sig"},
      {"tempo_set",
       {{"time_sigs", {{{"bar", 2}, {"sig", "4/3"}}}}},
       "time signature must look like [3,4] or \"6/8\""},
      {"tempo_set", {{"points", {{{"bar", 2}}}}}, "each point needs bpm"},
      {"tempo_point_set", {{"index", 7}}, "no tempo point 7 — there are 3 (see tempo_get)"},
      {"tempo_point_set", {{"bar", 9}}, "give bpm for the new point"},
      {"tempo_point_set",
       {{"bpm", 100}},
       "say where: bar (and beat), or time in seconds — or index to change an existing point"},
      {"tempo_point_set", {{"index", 1}, {"bpm", 5}}, "bpm must be 20–999"},
      {"tempo_point_remove",
       {{"index", 0}},
       "the first point is the starting tempo and cannot be removed — change it with tempo_point_set "
       "index=0"},
      {"tempo_point_remove",
       {{"qn", 1}},
       "the first point is the starting tempo and cannot be removed — change it with tempo_point_set "
       "index=0"},
      {"tempo_point_remove", json::object(), "give index or a position"},
      {"tempo_point_remove", {{"index", 9}}, "no tempo point 9"},
      {"time_sig_set", {{"bar", 1}, {"remove", true}}, "bar 1 always has a signature — set it instead"},
      {"time_sig_set", {{"bar", 2}}, "give sig, e.g. [3,4]"},
      {"time_sig_set", {{"sig", {65, 4}}}, "time signature must look like [3,4] or \"6/8\""},
      {"Tempo_get", json::object(), "unknown command 'Tempo_get'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.err(c.name, c.args), c.want) << c.name << " " << c.args;
  }
  // One comparison after the loop covers every case, since a change made by any of them would
  // still be in the project text.
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), depth);
  // An edit that changes nothing leaves no undo step.
  h.ok("time_sig_set", {{"sig", {4, 4}}});
  EXPECT_EQ(h.undo_depth(), depth);
}

TEST(TempoCommands, PositionsAndSignatureTexts) {
  cmdtest::Harness h;
  // The point at 8 repeats the starting tempo and must still be kept as a point of its own: if it
  // were merged away, index 2 would name the point at 24, and the results below would differ.
  h.ok("tempo_set", {{"points",
                      {{{"qn", 0}, {"bpm", 120}},
                       {{"qn", 8}, {"bpm", 120}},
                       {{"qn", 16}, {"bpm", 100}},
                       {{"qn", 24}, {"bpm", 90}}}}});
  // Point 2 moved past its neighbour stops 0.01 beats short of it.
  json r = h.ok("tempo_point_set", {{"index", 2}, {"qn", 30}});
  // The move to 30 is held below the neighbour at 24, giving 24 - 0.01 = 23.99, so the points keep
  // their order and their indexes.
  EXPECT_EQ(r["points"][2]["qn"], 23.99);
  // Halfway between two points removes the earlier one.
  h.ok("tempo_point_remove", {{"index", 2}});
  // The points are now at 0, 8 and 24, and 16 is 8 beats from both of the last two. The one at 8
  // goes, which leaves 0 and 24.
  r = h.ok("tempo_point_remove", {{"qn", 16}});
  ASSERT_EQ(r["points"].size(), 2u);
  EXPECT_EQ(r["points"][1]["qn"], 24.0);

  cmdtest::Harness six;
  // Spaces around and inside the text are accepted, and so are plus signs further down, but
  // trailing characters as in "5/16x" are not.
  six.ok("time_sig_set", {{"sig", " 6 /8 "}});
  // Beats here are eighths: a 6/8 bar is 3 quarter notes long, so bar 3 starts at 6, and beat 2.5
  // is 1.5 eighths or 0.75 further on, giving 6.75.
  r = six.ok("tempo_get", {{"bar", 3}, {"beat", 2.5}});
  EXPECT_EQ(r["at"]["qn"], 6.75);
  EXPECT_EQ(six.err("time_sig_set", {{"sig", "5/16x"}}), "time signature must look like [3,4] or \"6/8\"");
  r = six.ok("time_sig_set", {{"sig", "+5/+16"}});
  EXPECT_EQ(r["time_sig"][0]["sig"], json({5, 16}));
}

TEST(TempoCommands, MaterialMovesWithTheGridAndUndoRestoresIt) {
  cmdtest::Harness h;
  h.add_tracks(1);
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 // The harness track holds the audio clip at index 0, and this one follows at
                 // index 1 with the MIDI clip. Both clips start at 4 s, so the checks below differ
                 // only by the kind of material.
                 model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 1);
                 t.clips.push_back(model::Clip::midi("m", {}, 4, 2));
                 p.tracks.push_back(std::move(t));
                 p.tracks[0].clips.push_back(model::Clip::audio("a", "asset", 4, 2));
                 p.markers.push_back(automation::Marker{"mk1", "Verse", 8, 2, ""});
                 p.loop_start = 2;
                 p.loop_end = 6;
                 return json::object();
               }).ok());
  const std::string before = h.text();
  // Doubling the tempo halves each time that is tied to the grid: the MIDI clip at 4 s is on beat
  // 8, which at a quarter of a second per beat comes at 2 s.
  h.ok("tempo_set", {{"bpm", 240}});
  const model::Project p = h.engine->project();
  EXPECT_DOUBLE_EQ(p.tracks[1].clips[0].start, 2);
  EXPECT_DOUBLE_EQ(p.tracks[1].clips[0].length, 1);
  EXPECT_DOUBLE_EQ(p.tracks[0].clips[0].start, 4);  // audio that does not follow the tempo stays
  EXPECT_DOUBLE_EQ(p.markers[0].time, 4);
  EXPECT_DOUBLE_EQ(p.markers[0].length, 1);
  EXPECT_DOUBLE_EQ(p.loop_start, 1);
  EXPECT_DOUBLE_EQ(p.loop_end, 3);
  h.ok("undo");
  EXPECT_EQ(h.text(), before);
}

TEST(TempoCommands, AMidiTakeGroupIsRebuiltFromItsCompOnTheNewGrid) {
  cmdtest::Harness h;
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
                 model::Clip c = model::Clip::midi("m", {model::Note{64, 90, 1.0, 1.0}}, 4, 4);
                 // The group has to be made while the clip still holds its note, because the take
                 // is filled from the clip. With the notes cleared afterwards, the single note
                 // found below can only have come from the comp.
                 takes::group_of_one(c, "Take 1", tempo::TempoMap(120, 4, 4));
                 c.notes.clear();  // notes that no longer match what the comp plays
                 t.clips.push_back(std::move(c));
                 p.tracks.push_back(std::move(t));
                 return json::object();
               }).ok());
  h.ok("tempo_set", {{"bpm", 240}});
  const model::Project p = h.engine->project();
  const model::Clip& c = p.tracks.back().clips.at(0);
  EXPECT_DOUBLE_EQ(c.start, 2);
  ASSERT_EQ(c.notes.size(), 1u);
  EXPECT_EQ(c.notes[0].pitch, 64);
  // The clip start halves from 4 to 2 while the note stays at 1.0 with length 1.0: note times
  // count beats, so a rebuild on the faster grid must leave them as they were.
  EXPECT_NEAR(c.notes[0].start, 1.0, 1e-9);
  EXPECT_NEAR(c.notes[0].length, 1.0, 1e-9);
}

// tempo_set's list arguments carry a description like every argument (an empty one), beside
// the element schema.
TEST(TempoCommands, CatalogueListArgumentsCarryADescription) {
  cmdtest::Harness h;
  for (const commands::CmdSpec& s : h.catalogue()) {
    if (s.name != "tempo_set") continue;
    const json& props = s.schema["properties"];
    for (const char* key : {"points", "time_sigs"}) {
      EXPECT_EQ(props[key]["type"], "array") << key;
      EXPECT_EQ(props[key]["description"], "") << key;
      EXPECT_EQ(props[key]["items"]["type"], "object") << key;
    }
    // Returning on the match makes the failure below the end of the search, so a catalogue without
    // tempo_set cannot pass by checking nothing.
    return;
  }
  ADD_FAILURE() << "tempo_set is not in the catalogue";
}

}  // namespace
