// The track header's layout arithmetic: insert badges, the takes badge's clearance and the
// row offsets of shown automation lanes.
#include "ui/view_calc/header_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using app::views::Rect;

std::vector<float> badge_lefts(const app::track_inserts::InsertBadgeLayout& l) {
  std::vector<float> out;
  for (const Rect& r : l.badges) out.push_back(r.left);
  return out;
}
std::vector<float> badge_widths(const app::track_inserts::InsertBadgeLayout& l) {
  std::vector<float> out;
  for (const Rect& r : l.badges) out.push_back(r.width());
  return out;
}

TEST(HeaderLayout, InsertBadgesFitOrOverflow) {
  namespace ti = app::track_inserts;
  // Every badge fits at its preferred width.
  const auto fit = ti::insert_badge_layout({10, 0, 410, 18}, {10, 100, 40}, 30);
  EXPECT_EQ(badge_widths(fit), (std::vector<float>{46, 96, 60}));
  EXPECT_EQ(badge_lefts(fit), (std::vector<float>{10, 59, 158}));
  EXPECT_FALSE(fit.overflow);
  EXPECT_FLOAT_EQ(fit.add.left, 221);
  EXPECT_FLOAT_EQ(fit.add.right, 239);
  // Ten badges in 200 points with a 30-point chip: two shown at 60, the chip counts 8.
  const auto over = ti::insert_badge_layout({0, 0, 200, 18}, std::vector<float>(10, 40), 30);
  EXPECT_EQ(badge_widths(over), (std::vector<float>{60, 60}));
  ASSERT_TRUE(over.overflow);
  EXPECT_FLOAT_EQ(over.overflow->rect.left, 126);
  EXPECT_FLOAT_EQ(over.overflow->rect.right, 156);
  EXPECT_EQ(over.overflow->count, 8u);
  EXPECT_FLOAT_EQ(over.add.left, 159);
  EXPECT_FLOAT_EQ(over.add.right, 177);
  // A width that is not a number lays out at 46; no inserts: only the add button.
  const auto nan = ti::insert_badge_layout({0, 0, 400, 18}, {std::numeric_limits<float>::quiet_NaN()}, 30);
  EXPECT_EQ(badge_widths(nan), (std::vector<float>{46}));
  EXPECT_FLOAT_EQ(ti::insert_badge_layout({5, 0, 400, 18}, {}, 30).add.left, 5);
}

TEST(HeaderLayout, TakesBadgeClearanceAndLaneOffsets) {
  namespace ti = app::track_inserts;
  model::Track t;
  const Rect header{0, 0, 300, 68};
  const Rect beside{0, 50, 100, 62};  // the badge (top 55) lies above its bottom: it moves beside it
  EXPECT_EQ(ti::takes_badge_clearance(header, t, beside), 0);  // no clips
  t.clips.resize(2);
  EXPECT_EQ(ti::takes_badge_clearance(header, t, beside), 0);  // no take groups
  t.clips[0].takes = ::takes::TakeGroup{};
  t.clips[0].takes->takes.resize(3);
  t.clips[0].takes->flat_at = 0.0;
  EXPECT_EQ(ti::takes_badge_clearance(header, t, beside), 86);  // all flattened: wide
  t.clips[1].takes = ::takes::TakeGroup{};
  t.clips[1].takes->takes.resize(2);
  EXPECT_EQ(ti::takes_badge_clearance(header, t, beside), 74);  // narrow
  EXPECT_EQ(ti::takes_badge_clearance(header, t, std::nullopt), 0);
  EXPECT_EQ(ti::takes_badge_clearance(header, t, Rect{200, 0, 300, 10}), 0);          // far from the badge
  EXPECT_EQ(ti::takes_badge_clearance({0, 0, 300, 40}, t, Rect{8, 30, 40, 38}), 74);  // short header

  std::vector<model::Track> tracks(3);
  tracks[1].automation.lanes.resize(3);
  tracks[1].automation.lanes[0].shown = tracks[1].automation.lanes[2].shown = true;
  tracks[2].automation.lanes.resize(1);
  tracks[2].automation.lanes[0].shown = true;
  EXPECT_EQ(app::arrange::lane_height_offsets(tracks), (std::vector<float>{0, 0, 120, 180}));
  EXPECT_EQ(app::arrange::lane_height_offsets({}), (std::vector<float>{0}));
}

}  // namespace

namespace {

TEST(ArrangeComputations, RowOffsetsAndNotesRelativeToAnOrigin) {
  EXPECT_EQ(app::arrange::row_offsets(1, 3, 10, {0, 1, 2, 3}, {0, 0, 5, 5}),
            (std::vector<float>{11, 27, 38}));
  EXPECT_TRUE(app::arrange::row_offsets(3, 2, 10, {}, {}).empty());
  EXPECT_EQ(app::arrange::row_offsets(0, 1, 4, {1}, {}),
            (std::vector<float>{1, 4}));  // missing entries are 0

  std::vector<model::Note> notes(2);
  notes[0].start = 4;
  notes[1].start = 1;
  notes[1].pitch = 64;
  notes[1].expr.emplace().bend = {{0.0, 1.0}};
  const std::vector<model::Note> moved = app::arrange::notes_relative_to(notes, 2);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_DOUBLE_EQ(moved[0].start, 2);
  EXPECT_DOUBLE_EQ(moved[1].start, -1);  // before the origin: a negative start
  EXPECT_EQ(moved[1].pitch, 64);
  ASSERT_TRUE(moved[1].expr);
  EXPECT_NE(&*moved[1].expr, &*notes[1].expr);  // a copy of its own
  EXPECT_EQ(moved[1].expr->bend, notes[1].expr->bend);
}

}  // namespace
