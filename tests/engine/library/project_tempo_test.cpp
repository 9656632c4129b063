/*
 * Covers two ways a project's contents are adapted: setting one fixed tempo on it, and reading
 * device names from older project files. The tempo tests build a project in memory, call
 * set_project_bpm and check the limits, the tempo map and the times of the material in it. The
 * device test edits the JSON text of a fresh project and reads it back through read_project.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/library/new_project.h"
#include "engine/model/project_file.h"
#include "engine/tempo/tempo_map.h"

using nlohmann::json;

namespace {

TEST(SetBpm, LimitsTheTempoAndDropsTempoPoints) {
  // Tempos are held between 20 and 999: 10 becomes 20, 1200 becomes 999, and both limits are
  // themselves allowed. The infinities end at the nearest limit.
  struct Case {
    double bpm;
    double want;
  } cases[] = {{10, 20}, {1200, 999}, {20, 20}, {999, 999}, {97.5, 97.5}, {-INFINITY, 20}, {INFINITY, 999}};
  for (const Case& c : cases) {
    model::Project p = model::Project::new_("Song", 48000.0);
    p.bpm = 90;
    // Three points at different tempos, so an empty list afterwards shows that a fixed tempo
    // replaces the whole map and not just its first point.
    p.tempo.points = {{0.0, 90.0, true}, {8.0, 140.0, false}, {16.0, 70.0, false}};
    // Both changes survive because each differs from the signature before it: 3/4 at bar 2, then
    // back to 4/4 at bar 4.
    p.tempo.sigs = {{{3, 4}, 2}, {{4, 4}, 4}};
    library::set_project_bpm(p, c.bpm);
    EXPECT_EQ(p.bpm, c.want) << c.bpm;
    EXPECT_TRUE(p.tempo.points.empty()) << c.bpm;
    EXPECT_EQ(p.tempo.sigs.size(), 2u) << c.bpm;
  }

  // The signature record is tidied as every tempo edit leaves it: a change at bar 0 and one
  // repeating the signature in force are dropped.
  model::Project p = model::Project::new_("Song", 48000.0);
  // The 7/8 at bar 0 is dropped and does not count as in force, so the 4/4 at bar 3 repeats the
  // project's own 4/4 and goes too. Only the 6/8 at bar 5 is a real change.
  p.tempo.sigs = {{{7, 8}, 0}, {{4, 4}, 3}, {{6, 8}, 5}};
  library::set_project_bpm(p, 100);
  ASSERT_EQ(p.tempo.sigs.size(), 1u);
  EXPECT_EQ(p.tempo.sigs[0].bar, 5u);

  // A tempo that is not a number leaves the project as it was.
  p.tempo.points = {{0.0, 100.0, false}, {4.0, 50.0, false}};
  const model::Project before = p;
  // NAN cannot be limited to a range, since every ordered comparison with it is false. If it were
  // stored, the check below would fail, because NAN is not even equal to itself.
  library::set_project_bpm(p, NAN);
  EXPECT_EQ(p, before);
}

TEST(SetBpm, TemplateMaterialKeepsItsBarsAndBeats) {
  // At 120 bpm a beat is 0.5 s; at 60 bpm it is 1 s, so everything timed in beats doubles
  // its seconds, while an audio clip keeps its length (nothing is stretched).
  model::Project p = model::Project::new_("Song", 48000.0);
  p.bpm = 120;
  model::Track t;
  t.id = "t1";
  model::Clip midi;
  midi.id = "m";
  midi.kind = model::ClipKind::midi;
  // Second 4 at 120 bpm is beat 8, which falls at second 8 at 60 bpm. The length of 2 s is 4 beats
  // and becomes 4 s.
  midi.start = 4.0;
  midi.length = 2.0;
  model::Clip audio;
  audio.id = "a";
  audio.kind = model::ClipKind::audio;
  // The start is a musical position and moves from 2 s to 4 s, but the length of 1.5 s belongs to
  // the recording and stays.
  audio.start = 2.0;
  audio.length = 1.5;
  t.clips = {midi, audio};
  automation::Lane lane;
  lane.param = "volume";
  // Automation is tied to beats as well: its points move from 1 and 4 s to 2 and 8 s, and their
  // values are not scaled.
  lane.points = {{1.0, 0.5}, {4.0, 1.0}};
  t.automation.lanes = {lane};
  p.tracks = {t};
  p.markers = {{"k", "Chorus", 6.0, 0.0, ""}};

  library::set_project_bpm(p, 60);
  const model::Track& after = p.tracks.at(0);
  // These times follow from the old tempo, so the conversion has to use the 120 bpm the project
  // had before the call.
  EXPECT_DOUBLE_EQ(after.clips[0].start, 8.0);
  EXPECT_DOUBLE_EQ(after.clips[0].length, 4.0);
  EXPECT_DOUBLE_EQ(after.clips[1].start, 4.0);
  EXPECT_DOUBLE_EQ(after.clips[1].length, 1.5);
  ASSERT_EQ(after.automation.lanes.at(0).points.size(), 2u);
  EXPECT_DOUBLE_EQ(after.automation.lanes[0].points[0].t, 2.0);
  EXPECT_DOUBLE_EQ(after.automation.lanes[0].points[1].t, 8.0);
  EXPECT_DOUBLE_EQ(p.markers.at(0).time, 12.0);
}

TEST(OldDeviceNames, ReadAsTheirCurrentNames) {
  // Starts from what the writer produces, so everything but the added track is a valid current
  // file and a failed read would point to the track.
  json file = json::parse(model::write_project(model::Project::new_("Old", 48000.0)));
  json track = json::parse(R"({"id":"t1","name":"Synth","kind":"instrument","color":"#fff","volume_db":0,
      "pan":0,"mute":false,"solo":false,"armed":false,"monitor":false,"input":[],"output":"master","sends":[],
      "chain":[],"clips":[]})");
  // The chain mixes the two stored forms of a device, an object with named members and a plain
  // array read by position, because old names can occur in both.
  track["chain"] = json::array({
      json::parse(
          R"({"id":"a","kind":"builtin","type":"derazir","name":"Derazir","bypass":false,"params":{}})"),
      json::parse(R"(["b","builtin","derazir","Sampler",false,{},null,null,true])"),
      json::parse(R"(["c","builtin","Derazir","derazir",false,{},null,null,true])"),
      json::parse(
          R"({"id":"d","kind":"builtin","type":"sampled","name":"Derazir 2","bypass":false,"params":{}})"),
  });
  file["tracks"] = json::array({track});
  auto read = model::read_project(file.dump());
  ASSERT_TRUE(read.ok()) << read.error();
  const auto& chain = read->tracks.at(0).chain;
  ASSERT_EQ(chain.size(), 4u);
  // Names are matched exactly. The type "derazir" is replaced, but "Derazir" with a capital is
  // another type and keeps both its type and its name. The last device keeps "Derazir 2" because
  // its own type is not an old one.
  struct Want {
    const char* type;
    const char* name;
  } want[] = {{"videz", "Videz"}, {"videz", "Vero"}, {"Derazir", "derazir"}, {"sampled", "Derazir 2"}};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(chain[i].type, want[i].type) << i;
    EXPECT_EQ(chain[i].name, want[i].name) << i;
  }
}

}  // namespace
