// Controller labels and the controller-list operations of clip trims and splits.
#include "engine/model/ctl.h"

#include <gtest/gtest.h>

namespace model {
namespace {

using List = std::vector<Ctl>;

// Pitch bend and aftertouch use numbers just above the MIDI controller range of 0 to 127; 130
// falls back to the plain numbered form, as 0 and 3 do.
TEST(Ctl, Labels) {
  const struct {
    std::uint8_t num;
    const char* label;
  } cases[] = {{0, "CC 0"},         {1, "Mod wheel"},   {3, "CC 3"},        {7, "Volume"},
               {64, "Sustain"},     {67, "Soft pedal"}, {74, "Brightness"}, {128, "Pitch bend"},
               {129, "Aftertouch"}, {130, "CC 130"}};
  // The cast makes a failure print a number; a uint8_t would be streamed as a character.
  for (const auto& c : cases) EXPECT_EQ(Ctl::label(c.num), c.label) << int(c.num);
}

// Events up to and including the shift collapse into one event per controller at 0, holding its
// last value, and later ones move earlier. The collapsed event is dropped when it is at rest and
// that controller has no later event.
TEST(Ctl, ShiftLeft) {
  const struct {
    const char* name;
    List in;
    double by;
    List out;
  } cases[] = {
      {"rest value kept when a later event follows",
       {{0.5, 64, 127}, {1.0, 64, 0}, {3.0, 64, 127}},
       2.0,
       {{0.0, 64, 0}, {1.0, 64, 127}}},
      {"bend at rest with nothing after disappears", {{1.0, 128, 8192}}, 2.0, {}},
      {"bend off rest is chased", {{1.0, 128, 9000}}, 2.0, {{0.0, 128, 9000}}},
      {"volume at rest dropped", {{1.0, 7, 127}}, 2.0, {}},
      {"volume off rest chased", {{1.0, 7, 100}}, 2.0, {{0.0, 7, 100}}},
      {"chased in ascending number",
       {{0.1, 74, 5}, {0.2, 1, 9}, {0.3, 10, 3}},
       1.0,
       {{0.0, 1, 9}, {0.0, 10, 3}, {0.0, 74, 5}}},
      {"last event of a controller wins", {{0.1, 1, 9}, {0.2, 1, 20}}, 1.0, {{0.0, 1, 20}}},
      {"event exactly at the shift is chased", {{2.0, 1, 30}, {3.0, 2, 5}}, 2.0, {{0.0, 1, 30}, {1.0, 2, 5}}},
  };
  for (const auto& c : cases) {
    List l = c.in;
    Ctl::shift_left(l, c.by);
    EXPECT_EQ(l, c.out) << c.name;
  }
}

TEST(Ctl, Split) {
  List l = {{0.5, 1, 40}, {2.0, 1, 0}};
  // The event at 2.0 lies exactly on the cut, so it leaves the left list too.
  EXPECT_EQ(Ctl::split(l, 2.0), List{});  // mod wheel at rest at the cut, nothing later
  EXPECT_EQ(l, (List{{0.5, 1, 40}}));

  List before = {{0.5, 1, 40}, {1.0, 7, 90}};
  List right = Ctl::split(before, 4.0);
  EXPECT_EQ(before, (List{{0.5, 1, 40}, {1.0, 7, 90}}));
  EXPECT_EQ(right, (List{{0.0, 1, 40}, {0.0, 7, 90}}));

  // The held pedal is repeated at 0 on the right, and 3.0 becomes 3.0 - 2.0 = 1.0.
  List mixed = {{1.0, 64, 127}, {3.0, 64, 0}, {5.0, 1, 12}};
  EXPECT_EQ(Ctl::split(mixed, 2.0), (List{{0.0, 64, 127}, {1.0, 64, 0}, {3.0, 1, 12}}));
  EXPECT_EQ(mixed, (List{{1.0, 64, 127}}));
}

}  // namespace
}  // namespace model
