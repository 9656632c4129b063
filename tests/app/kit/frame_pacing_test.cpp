// When the window's loop draws its next frame: timed wake-ups that survive the frames drawn
// before them, presses and releases that each get a frame of their own, and key taps kept
// down for their frame.
#include "app/kit/shell/frame_pacing.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using app::shell::InputEdges;
using app::shell::WakeSchedule;

constexpr std::int64_t k_s = 1'000'000'000;

TEST(FramePacing, ALaterWakeUpSurvivesTheFramesBeforeIt) {
  WakeSchedule s;
  // The update check's wake-up, asked while the application is made, then the loop's first
  // frame at once.
  s.ask(6 * k_s + k_s / 2);
  s.ask(0);
  EXPECT_EQ(s.next(), 0);
  s.take_due(0);
  EXPECT_EQ(s.next(), 6 * k_s + k_s / 2);
  // Frames for input and short animations come and go in between.
  for (std::int64_t t = k_s / 4; t < 6 * k_s; t += k_s / 4) {
    s.ask(t + k_s / 8);
    s.take_due(t);
    s.take_due(t + k_s / 8);
  }
  EXPECT_EQ(s.next(), 6 * k_s + k_s / 2);
  // A frame drawn early for other input leaves it asked for.
  s.take_due(6 * k_s);
  EXPECT_EQ(s.next(), 6 * k_s + k_s / 2);
  s.take_due(6 * k_s + k_s / 2);
  EXPECT_EQ(s.next(), WakeSchedule::k_never);
}

TEST(FramePacing, NearRequestsMergeAndEveryKeptOneComesInTurn) {
  WakeSchedule s;
  s.ask(10 * k_s);
  s.ask(10 * k_s - 400'000);  // within a millisecond: the earlier of the two
  s.take_due(10 * k_s - 400'000);
  EXPECT_EQ(s.next(), WakeSchedule::k_never);
  for (std::int64_t i = 20; i >= 1; --i) s.ask(i * k_s);
  for (std::int64_t i = 1; i <= 20; ++i) {
    EXPECT_EQ(s.next(), i * k_s);
    s.take_due(i * k_s);
  }
  EXPECT_EQ(s.next(), WakeSchedule::k_never);
  // More than it keeps: the earliest still comes first.
  for (std::int64_t i = 100; i >= 1; --i) s.ask(i * k_s);
  EXPECT_EQ(s.next(), k_s);
}

TEST(FramePacing, APressAndAReleaseEachAskForTheNextFrame) {
  InputEdges edges;
  std::array<bool, 5> buttons{};
  std::array<bool, 512> keys{};
  const auto changed = [&] {
    return edges.changed(buttons.data(), buttons.size(), keys.data(), keys.size());
  };
  EXPECT_FALSE(changed());
  buttons[0] = true;  // the press of a quick click
  EXPECT_TRUE(changed());
  EXPECT_FALSE(changed());  // held: nothing new
  buttons[0] = false;
  EXPECT_TRUE(changed());  // its release
  EXPECT_FALSE(changed());
  keys[257] = true;
  EXPECT_TRUE(changed());
  keys[257] = false;
  EXPECT_TRUE(changed());
  EXPECT_FALSE(changed());
}

TEST(FramePacing, AKeyTappedWithinOneWaitIsDownForOneFrame) {
  app::shell::KeyTaps taps;
  std::array<bool, 512> down{};
  std::array<bool, 512> held{};
  const auto frame = [&] { taps.apply(down.data(), down.size(), [&](int k) { return held[k]; }); };
  taps.pressed(257);  // Return pressed and released before the frame
  frame();
  EXPECT_TRUE(down[257]);
  frame();
  EXPECT_FALSE(down[257]);  // let go in the next frame
  frame();
  EXPECT_FALSE(down[257]);
  // A key still held stays down, as the toolkit has it; its release is the toolkit's.
  held[65] = down[65] = true;
  taps.pressed(65);
  frame();
  frame();
  EXPECT_TRUE(down[65]);
  // A tap kept down from the last wait, tapped again: down again for this frame.
  taps.pressed(256);
  frame();
  taps.pressed(256);
  frame();
  EXPECT_TRUE(down[256]);
  frame();
  EXPECT_FALSE(down[256]);
  taps.pressed(-1);  // an unknown key
  taps.pressed(4000);
  frame();
}

TEST(FramePacing, EachButtonChangeWithinOneWaitIsAFrameOfItsOwn) {
  // The events of one wait (true: pressed), from the state of the frame before, and the states
  // the frames after it show.
  const struct Case {
    const char* what;
    bool before;
    std::vector<bool> events;
    std::vector<bool> frames;
  } cases[] = {
      {"a quick click", false, {true, false}, {true, false, false}},
      {"a double-click's second press while the first still shows", true, {false, true}, {false, true, true}},
      {"a whole double-click", false, {true, false, true, false}, {true, false, true, false, false}},
      {"a press held", false, {true}, {true, true}},
      {"a repeated press event", false, {true, true}, {true, true}},
      {"a release", true, {false}, {false, false}},
      {"nothing", true, {}, {true, true}},
      {"more changes than are kept: the last state holds",
       false,
       {true, false, true, false, true, false, true, false, true, false, true},
       {true, false, true, false, true, false, true, true, true}},
  };
  for (const Case& c : cases) {
    app::shell::ButtonTaps taps;
    std::array<bool, 5> down{};
    if (c.before) {
      taps.changed(0, true);
      taps.apply(down.data(), down.size());
    }
    for (bool e : c.events) taps.changed(0, e);
    std::vector<bool> shown;
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      down[0] = !down[0];  // whatever the toolkit's backend read
      taps.apply(down.data(), down.size());
      shown.push_back(down[0]);
      EXPECT_FALSE(down[1]) << c.what;
    }
    EXPECT_EQ(shown, c.frames) << c.what;
  }
  app::shell::ButtonTaps taps;
  taps.changed(-1, true);  // buttons the toolkit does not have
  taps.changed(7, true);
  std::array<bool, 5> down{};
  taps.apply(down.data(), down.size());
  EXPECT_EQ(down, (std::array<bool, 5>{}));
}

// A press shown late is shown where it went down, and is a double-click's second press by the
// time between the presses as they came, whenever the frames show them; a third press close
// behind is a first again.
TEST(FramePacing, APressKeepsItsPlaceAndItsTime) {
  const struct Case {
    const char* what;
    std::vector<std::pair<double, float>> presses;  // seconds, x
    std::vector<bool> second;
  } cases[] = {
      {"a double-click", {{1.0, 10}, {1.2, 12}}, {false, true}},
      {"two clicks apart", {{1.0, 10}, {1.4, 10}}, {false, false}},
      {"two clicks in two places", {{1.0, 10}, {1.1, 30}}, {false, false}},
      {"a triple click", {{1.0, 10}, {1.1, 10}, {1.2, 10}}, {false, true, false}},
      {"two double-clicks", {{1.0, 10}, {1.1, 10}, {1.2, 10}, {1.3, 10}}, {false, true, false, true}},
  };
  for (const Case& c : cases) {
    app::shell::ButtonTaps taps;
    std::array<bool, 5> down{};
    for (const auto& [t, x] : c.presses) {
      taps.changed(0, true, x, 20, t);
      taps.changed(0, false, x, 20, t + 0.05);
    }
    std::vector<bool> second;
    for (std::size_t f = 0; f < 2 * c.presses.size(); ++f) {
      taps.apply(down.data(), down.size(), 0.3, 6);
      if (const auto press = taps.press(0)) second.push_back(press->second);
    }
    EXPECT_EQ(second, c.second) << c.what;
  }
  // The press at (10, 20) and the release at (50, 20), each in its frame; no change, no place.
  app::shell::ButtonTaps taps;
  std::array<bool, 5> down{};
  taps.changed(0, true, 10, 20, 0);
  taps.changed(0, false, 50, 20, 0.1);
  float x = 0, y = 0;
  for (const float want : {10.0f, 50.0f}) {
    taps.apply(down.data(), down.size());
    ASSERT_TRUE(taps.moved_to(x, y));
    EXPECT_EQ(x, want);
    EXPECT_EQ(y, 20);
  }
  taps.apply(down.data(), down.size());
  EXPECT_FALSE(taps.moved_to(x, y));
  EXPECT_FALSE(taps.press(0));
}

// The modifiers held at a tap are the frame's that shows it, and only that frame's.
TEST(FramePacing, ATapKeepsItsModifiers) {
  app::shell::KeyTaps taps;
  std::array<bool, 512> down{};
  const auto frame = [&] { taps.apply(down.data(), down.size(), [](int) { return false; }); };
  taps.pressed(90, 2);  // Z with Ctrl
  taps.pressed(65, 1);  // A with Shift
  frame();
  EXPECT_EQ(taps.modifiers(), 3);
  frame();
  EXPECT_EQ(taps.modifiers(), 0);
}

}  // namespace
