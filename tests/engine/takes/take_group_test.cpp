// Take group operations: the comp's repair, painting, removing takes, what plays, and clips
// that become groups, gain takes and rebuild their notes from the comp.

#include "engine/takes/take_group.h"

#include <gtest/gtest.h>

#include "engine/model/clip.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"

namespace takes {
namespace {

Take take_of(double start, double length) {
  Take t;
  t.id = "take_x";
  t.name = "T";
  t.start = start;
  t.length = length;
  return t;
}

TakeGroup group(std::vector<Take> ts, std::vector<Seg> comp) {
  TakeGroup g;
  g.takes = std::move(ts);
  g.comp = std::move(comp);
  return g;
}

using Segs = std::vector<Seg>;

TEST(TakeGroupFix, RestoresTheGuarantees) {
  struct Case {
    const char* what;
    TakeGroup in;
    Segs want;
  };
  const Case cases[] = {
      {"a gap closes onto the segment before",
       group({take_of(0, 3), take_of(0, 3)}, {{0, 1, 0, 0}, {2, 3, 1, 0}}),
       {{0, 2, 0, 0}, {2, 3, 1, 0}}},
      {"the later segment wins an overlap",
       group({take_of(0, 3), take_of(0, 3)}, {{0, 2, 0, 0}, {1, 3, 1, 0}}),
       {{0, 1, 0, 0}, {1, 3, 1, 0}}},
      {"first segment reaches back to 0, last to the length",
       group({take_of(0, 3)}, {{0.5, 2, 0, 0}}),
       {{0, 3, 0, 0}}},
      {"a 1 ms segment is dropped and its neighbour closes over it",
       group({take_of(0, 3), take_of(0, 3)}, {{0, 1, 0, 0}, {1, 1.001, 1, 0}, {1.001, 3, 0, 0}}),
       {{0, 3, 0, 0}}},
      {"segments of vanished takes give the last take over the whole length",
       group({take_of(0, 2), take_of(0, 3)}, {{0, 3, 7, 0}}),
       {{0, 3, 1, 0}}},
      {"crossfades are cut to the segments on both sides; the first has none",
       group({take_of(0, 3), take_of(0, 3)}, {{0, 0.5, 0, 0.2}, {0.5, 3, 1, 0.9}}),
       {{0, 0.5, 0, 0}, {0.5, 3, 1, 0.5}}},
  };
  for (const Case& c : cases) {
    TakeGroup g = c.in;
    fix(g);
    ASSERT_EQ(g.comp.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_NEAR(g.comp[i].start, c.want[i].start, 1e-12) << c.what;
      EXPECT_NEAR(g.comp[i].end, c.want[i].end, 1e-12) << c.what;
      EXPECT_EQ(g.comp[i].take, c.want[i].take) << c.what;
      EXPECT_NEAR(g.comp[i].xfade, c.want[i].xfade, 1e-12) << c.what;
    }
  }
}

TEST(TakeGroupFix, SameStartsKeepAPieceOfTheEarlierOne) {
  TakeGroup g = group({take_of(0, 3), take_of(0, 3)}, {{0, 2, 0, 0}, {0, 3, 1, 0}});
  fix(g);
  ASSERT_EQ(g.comp.size(), 2u);
  EXPECT_NEAR(g.comp[0].end, 0.002, 1e-12);
  EXPECT_EQ(g.comp[1].take, 1u);
}

TEST(TakeGroupFix, AGroupThatEndsAtZeroIsEmpty) {
  TakeGroup g = group({take_of(-2, 2)}, {{0, 1, 0, 0}});
  g.audition = 0;
  fix(g);
  EXPECT_TRUE(g.comp.empty());
  EXPECT_FALSE(g.audition);
  EXPECT_EQ(g.length, 0.0);
}

TEST(TakeGroupPaint, PaintsBothBoundariesAndPaintsBack) {
  TakeGroup g = group({take_of(0, 6), take_of(0, 6)}, {{0, 6, 0, 0}});
  fix(g);
  paint(g, 1, 2, 4, 0.01);
  ASSERT_EQ(g.comp.size(), 3u);
  EXPECT_EQ(g.comp[0].take, 0u);
  EXPECT_EQ(g.comp[1].take, 1u);
  EXPECT_DOUBLE_EQ(g.comp[1].start, 2);
  EXPECT_DOUBLE_EQ(g.comp[1].xfade, 0.01);
  EXPECT_DOUBLE_EQ(g.comp[2].start, 4);
  EXPECT_DOUBLE_EQ(g.comp[2].xfade, 0.01);
  paint(g, 0, 2, 4, 0.01);
  ASSERT_EQ(g.comp.size(), 1u);
  EXPECT_EQ(g.comp[0], (Seg{0, 6, 0, 0}));

  const TakeGroup before = g;
  paint(g, 5, 1, 2, 0.01);      // no such take
  paint(g, 1, 5.999, 9, 0.01);  // clamps to 1 ms
  EXPECT_EQ(g, before);
}

TEST(TakeGroupRemove, SegmentsInheritAndIndicesFollow) {
  TakeGroup g =
      group({take_of(0, 6), take_of(0, 6), take_of(0, 6)}, {{0, 2, 0, 0}, {2, 4, 1, 0}, {4, 6, 2, 0}});
  g.audition = 2;
  remove_take(g, 1);  // the middle segment takes take 0 from before it and merges
  ASSERT_EQ(g.comp.size(), 2u);
  EXPECT_EQ(g.comp[0], (Seg{0, 4, 0, 0}));
  EXPECT_EQ(g.comp[1].take, 1u);
  EXPECT_EQ(g.audition, 1u);

  TakeGroup h = group({take_of(0, 6), take_of(0, 6)}, {{0, 2, 0, 0}, {2, 6, 1, 0}});
  h.audition = 0;
  remove_take(h, 0);  // the first segment takes the first other take of the comp
  ASSERT_EQ(h.comp.size(), 1u);
  EXPECT_EQ(h.comp[0].take, 0u);
  EXPECT_FALSE(h.audition);
}

TEST(TakeGroupQueries, SegAtAndPlaying) {
  TakeGroup g = group({take_of(0, 6), take_of(0, 6)}, {{0, 2, 0, 0}, {2, 6, 1, 0.01}});
  fix(g);
  EXPECT_EQ(seg_at(g, 2.0), 1u);
  EXPECT_EQ(seg_at(g, 6.0), 1u);
  EXPECT_EQ(seg_at(g, 60.0), 1u);
  EXPECT_FALSE(seg_at(g, -1.0));
  EXPECT_EQ(playing(g), g.comp);
  g.audition = 0;
  EXPECT_EQ(playing(g), (Segs{{0, 6, 0, 0}}));
}

TEST(TakeGroupClip, GroupOfOneAndAddTake) {
  const tempo::TempoMap map = tempo::map_of(model::Project::new_("t", 48000));
  model::Clip clip = model::Clip::audio("Vox", "ast_a", 5.0, 4.0);
  clip.offset = 1.5;
  group_of_one(clip, "Take 1", map);
  ASSERT_TRUE(clip.takes);
  EXPECT_FALSE(clip.asset);
  EXPECT_EQ(clip.offset, 0.0);
  EXPECT_EQ(clip.takes->takes[0].asset, "ast_a");
  EXPECT_EQ(clip.takes->takes[0].offset, 1.5);
  const TakeGroup once = *clip.takes;
  group_of_one(clip, "again", map);
  EXPECT_EQ(*clip.takes, once);

  // One second before the origin: everything moves later in group time, nothing on the
  // timeline moves, and the clip widens back to the new take.
  Take t = take_of(0, 2);
  t.asset = "ast_b";
  EXPECT_EQ(add_take(clip, t, 4.0), 1u);
  EXPECT_DOUBLE_EQ(clip.takes->takes[0].start, 1.0);
  EXPECT_DOUBLE_EQ(clip.takes->takes[1].start, 0.0);
  EXPECT_DOUBLE_EQ(clip.start, 4.0);
  EXPECT_DOUBLE_EQ(clip.offset, 0.0);
  EXPECT_DOUBLE_EQ(clip.length, 5.0);
  EXPECT_EQ(clip.takes->comp.size(), 1u);

  // A take past the end widens the clip; a flattened clip keeps its window.
  add_take(clip, take_of(0, 3), 8.0);
  EXPECT_DOUBLE_EQ(clip.length, 7.0);
  clip.takes->flat_at = 0.0;
  add_take(clip, take_of(0, 3), 12.0);
  EXPECT_DOUBLE_EQ(clip.length, 7.0);

  model::Clip plain = model::Clip::audio("P", "ast", 0, 1);
  EXPECT_EQ(add_take(plain, take_of(0, 1), 0.0), 0u);
  EXPECT_FALSE(plain.takes);
}

TEST(TakeGroupClip, MidiNotesFollowTheComp) {
  const tempo::TempoMap map = tempo::map_of(model::Project::new_("t", 48000));  // 120 bpm
  model::Clip clip = model::Clip::midi("Keys", {}, 0.0, 4.0);
  group_of_one(clip, "Take 1", map);
  Take a = take_of(0, 4);
  Take b = take_of(0, 4);
  // Take a: a note every beat; take b: pitch 70 every beat and a controller set before 2 s.
  for (int i = 0; i < 8; ++i) {
    model::Note n;
    n.pitch = 60;
    n.start = i;
    n.length = 1.5;
    a.notes.push_back(n);
    n.pitch = 70;
    b.notes.push_back(n);
  }
  b.ctl.push_back(model::Ctl{0.5, 7, 10});
  b.ctl.push_back(model::Ctl{1.0, 7, 90});
  clip.takes->takes = {a, b};
  clip.takes->comp = {{0, 2, 0, 0}, {2, 4, 1, 0}};
  fix(*clip.takes);
  refresh_midi(clip, map);
  ASSERT_EQ(clip.notes.size(), 8u);
  EXPECT_EQ(clip.notes[3].pitch, 60);
  EXPECT_NEAR(clip.notes[3].length, 1.0, 1e-9);  // cut at the segment end (beat 4)
  EXPECT_EQ(clip.notes[4].pitch, 70);
  EXPECT_NEAR(clip.notes[4].start, 4.0, 1e-9);
  ASSERT_EQ(clip.ctl.size(), 1u);  // the last value set before the segment, at its start
  EXPECT_EQ(clip.ctl[0], (model::Ctl{4.0, 7, 90}));

  clip.takes->audition = 1;
  refresh_midi(clip, map);
  EXPECT_EQ(clip.notes[0].pitch, 70);
}

// A trimmed clip shows only the middle segment: the takes of the segments before and after
// its window play nothing there, so their controller state is not put into the clip (take a's
// mod wheel would otherwise appear at the clip's start and again at its end).
TEST(TakeGroupClip, SegmentsOutsideTheWindowLeaveNoControllerState) {
  const tempo::TempoMap map = tempo::map_of(model::Project::new_("t", 48000));  // 120 bpm
  model::Clip clip = model::Clip::midi("Keys", {}, 0.0, 4.0);
  group_of_one(clip, "Take 1", map);
  Take a = take_of(0, 4);
  Take b = take_of(0, 4);
  a.ctl.push_back(model::Ctl{0.0, 1, 127});
  b.ctl.push_back(model::Ctl{0.0, 7, 90});
  clip.takes->takes = {a, b};
  clip.takes->comp = {{0, 1, 0, 0}, {1, 3, 1, 0}, {3, 4, 0, 0}};
  fix(*clip.takes);
  clip.offset = 1.0;  // the window is group time 1 ... 3: take b's segment alone
  clip.length = 2.0;
  refresh_midi(clip, map);
  EXPECT_EQ(clip.ctl, (std::vector<model::Ctl>{{0.0, 7, 90}}));
}

}  // namespace
}  // namespace takes
