// The document's constructors, defaults, queries and ids.
#include "engine/model/project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "engine/model/ids.h"

namespace model {
namespace {

Plugin device(std::string id) {
  Plugin p;
  p.id = std::move(id);
  p.type = "utility";
  p.name = "Utility";
  return p;
}

TEST(Project, NewProjectDefaults) {
  const Project p = Project::new_("Song", 44100.0);
  EXPECT_EQ(p.name, "Song");
  EXPECT_EQ(p.sample_rate, 44100.0);
  EXPECT_FALSE(p.path);
  EXPECT_EQ(p.bpm, 120.0);
  EXPECT_EQ(p.time_sig, (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
  EXPECT_EQ(p.key, "C");
  EXPECT_EQ(p.scale, "major");
  EXPECT_FALSE(p.loop_enabled);
  EXPECT_EQ(p.loop_start, 0.0);
  EXPECT_EQ(p.loop_end, 8.0);
  EXPECT_FALSE(p.metronome);
  EXPECT_EQ(p.metronome_db, 0.0);
  EXPECT_EQ(p.metronome_pan, 0.0);
  EXPECT_TRUE(p.tracks.empty());
  EXPECT_EQ(p.master, Master{});
  EXPECT_EQ(p.master.automation.mode, automation::Mode::read);
  EXPECT_TRUE(p.assets.empty());
  EXPECT_EQ(p.tempo, TempoTrack{});
  EXPECT_TRUE(p.markers.empty());
  EXPECT_TRUE(p.automation_follows_clips);
  EXPECT_TRUE(p.references.empty());
  EXPECT_TRUE(p.midi_map.empty());
  EXPECT_FALSE(p.video);
  // The empty project's queries.
  EXPECT_EQ(p.end_time(), 0.0);
  EXPECT_TRUE(p.all_plugins().empty());
  EXPECT_FALSE(p.find_clip("clip_aaaaaa"));
  EXPECT_EQ(p.track("trk_aaaaaa"), nullptr);
}

TEST(Project, NewTrackDefaultsAndPalette) {
  const Track t = Track::new_(TrackKind::bus, "Drums", 0);
  EXPECT_EQ(t.id.substr(0, 4), "trk_");
  EXPECT_EQ(t.name, "Drums");
  EXPECT_EQ(t.kind, TrackKind::bus);
  EXPECT_EQ(t.volume_db, 0.0);
  EXPECT_EQ(t.pan, 0.0);
  EXPECT_FALSE(t.mute || t.solo || t.armed || t.monitor);
  EXPECT_EQ(t.input, std::vector<std::uint64_t>{0});
  EXPECT_EQ(t.output, "master");
  EXPECT_TRUE(t.sends.empty() && t.chain.empty() && t.clips.empty());
  EXPECT_FALSE(t.instrument || t.midi_fx || t.midi_in);
  EXPECT_EQ(t.automation, automation::Automation{});
  EXPECT_TRUE(t.low_latency);
  EXPECT_EQ(t.midi_ch, 0);

  const struct {
    std::size_t index;
    const char* color;
  } cases[] = {{0, "#5b8def"}, {1, "#e0a04a"}, {7, "#d880b0"}, {8, "#5b8def"}, {9, "#e0a04a"}};
  for (const auto& c : cases)
    EXPECT_EQ(Track::new_(TrackKind::audio, "t", c.index).color, c.color) << c.index;
}

TEST(Project, NewClipDefaults) {
  Note n;
  n.pitch = 64;
  const Clip m = Clip::midi("Riff", {n}, 2.0, 4.0);
  EXPECT_EQ(m.id.substr(0, 5), "clip_");
  EXPECT_EQ(m.kind, ClipKind::midi);
  EXPECT_EQ(m.start, 2.0);
  EXPECT_EQ(m.length, 4.0);
  EXPECT_FALSE(m.asset);
  EXPECT_EQ(m.notes, std::vector<Note>{n});

  const Clip a = Clip::audio("Vox", "ast_abcdef", 1.0, 3.0);
  EXPECT_EQ(a.kind, ClipKind::audio);
  EXPECT_EQ(a.asset, "ast_abcdef");
  EXPECT_TRUE(a.notes.empty());
  for (const Clip* c : {&m, &a}) {
    EXPECT_FALSE(c->muted);
    EXPECT_EQ(c->offset, 0.0);
    EXPECT_EQ(c->gain_db, 0.0);
    EXPECT_EQ(c->fade_in, 0.0);
    EXPECT_EQ(c->fade_out, 0.0);
    EXPECT_FALSE(c->original_asset || c->original_offset || c->tune || c->stretch || c->takes);
    EXPECT_TRUE(c->chords.empty() && c->ctl.empty());
    EXPECT_FALSE(c->fade_in_power || c->fade_out_power);
  }
  EXPECT_NE(m.id, a.id);
}

TEST(Project, AllPluginsOrder) {
  Project p = Project::new_("x", 48000);
  p.tracks.push_back(Track::new_(TrackKind::audio, "a", 0));
  p.tracks[0].chain = {device("fx_a1")};
  Track inst = Track::new_(TrackKind::instrument, "b", 1);
  inst.chain = {device("fx_c1"), device("fx_c2")};
  inst.midi_fx = device("fx_mid");
  inst.instrument = device("fx_ins");
  p.tracks.push_back(inst);
  p.master.chain = {device("fx_mst")};
  std::vector<std::string> ids;
  for (const Plugin* d : p.all_plugins()) ids.push_back(d->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"fx_a1", "fx_ins", "fx_mid", "fx_c1", "fx_c2", "fx_mst"}));
}

TEST(Project, FindClipAndTrack) {
  Project p = Project::new_("x", 48000);
  for (int i = 0; i < 3; ++i) p.tracks.push_back(Track::new_(TrackKind::audio, "t", i));
  Clip dup = Clip::audio("d", "ast_x", 0, 1);
  dup.id = "clip_dupdup";
  p.tracks[2].clips = {dup};
  p.tracks[0].clips = {Clip::audio("o", "ast_x", 0, 1), dup};
  EXPECT_EQ(p.find_clip("clip_dupdup"), (std::pair<std::size_t, std::size_t>{0, 1}));
  Clip third = Clip::audio("t", "ast_x", 0, 1);
  p.tracks[2].clips.insert(p.tracks[2].clips.begin(), third);
  EXPECT_EQ(p.find_clip(third.id), (std::pair<std::size_t, std::size_t>{2, 0}));
  EXPECT_FALSE(p.find_clip("clip_none"));

  p.tracks[1].id = p.tracks[2].id;
  EXPECT_EQ(p.track(p.tracks[2].id), &p.tracks[1]);
  p.track_mut(p.tracks[0].id)->name = "renamed";
  EXPECT_EQ(p.tracks[0].name, "renamed");
}

TEST(Project, EndTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<std::pair<double, double>> clips;  // (start, length)
    double end;
  } cases[] = {
      {{}, 0.0},
      {{{-2.0, 1.0}}, 0.0},
      {{{1.0, 2.0}, {0.5, 1.0}}, 3.0},
      {{{nan, 1.0}, {1.0, 1.5}}, 2.5},
      {{{1.0, 1.5}, {0.0, nan}}, 2.5},
  };
  for (const auto& c : cases) {
    Project p = Project::new_("x", 48000);
    p.tracks.push_back(Track::new_(TrackKind::audio, "t", 0));
    for (auto [start, length] : c.clips) p.tracks[0].clips.push_back(Clip::audio("c", "a", start, length));
    EXPECT_EQ(p.end_time(), c.end);
  }
}

TEST(Project, CopiesAreDeepAndCompareByValue) {
  Project p = Project::new_("x", 48000);
  p.tracks.push_back(Track::new_(TrackKind::instrument, "t", 0));
  Note n;
  n.expr.emplace().bend = {{0.0, 1.0}};
  p.tracks[0].clips.push_back(Clip::midi("c", {n}, 0, 1));
  Project copy = p;
  EXPECT_EQ(copy, p);
  copy.tracks[0].clips[0].notes[0].expr->bend[0].second = 2.0;
  EXPECT_NE(copy, p);
  EXPECT_EQ(p.tracks[0].clips[0].notes[0].expr->bend[0].second, 1.0);

  Project z = p, nz = p;
  z.bpm = 0.0;
  nz.bpm = -0.0;
  EXPECT_EQ(z, nz);
  nz.bpm = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(nz, nz);  // a NaN equals nothing, not even itself
}

TEST(Ids, FormAndAlphabet) {
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = new_id("mk");
    ASSERT_EQ(id.size(), 9u);
    ASSERT_EQ(id.substr(0, 3), "mk_");
    for (char c : id.substr(3)) {
      ASSERT_NE(k_id_alphabet.find(c), std::string_view::npos) << id;
      seen.insert(c);
    }
  }
  EXPECT_EQ(seen.size(), 31u);  // every character is reachable
  EXPECT_EQ(random_id(0), "");
  EXPECT_EQ(random_id(12).size(), 12u);
}

TEST(Ids, ThreadsDrawIndependently) {
  std::string a, b;
  std::thread ta([&] { a = random_id(24); });
  std::thread tb([&] { b = random_id(24); });
  ta.join();
  tb.join();
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace model
