// The keyboard controller's mixing in the frame loop: its knobs and buttons become track edits
// that undo like mouse edits (a whole turn one step), its bank of eight and its focused track
// move, and values stay within their ranges. The keyboard's side is the link's input hook: the
// bytes a keyboard sends go to the link as its input callback would pass them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app/kontrol_queue.h"
#include "engine/engine/engine.h"
#include "engine/io/kontrol.h"
#include "engine/io/kontrol_link.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;

class KontrolMix : public ::testing::Test {
 protected:
  void SetUp() override {
    std::cout << "keyboard side: the link's input hook\n";
    for (int i = 1; i <= 10; ++i)
      ids.push_back(a.setup("track_add", {{"kind", "audio"}, {"name", "T" + std::to_string(i)}})["id"]);
    (void)kontrol::link_of(*a.engine)->take_actions();
  }
  // The keyboard sends `bytes`; one frame carries out what it queued and the edits run.
  void key(kontrol::Message bytes) {
    kontrol::link_of(*a.engine)->on_midi(bytes.data(), bytes.size());
    app::app::kontrol_step(*a.app);
    last = a.sent();
    ASSERT_TRUE(a.apply(last));
  }
  const model::Track& track(int i) const { return a.engine->project().tracks.at(i); }
  // The keyboard works on the window's selected track.
  std::optional<std::string> focused() const { return a.app->selection.selected_track; }

  test_app::RecordedApp a;
  std::vector<std::string> ids;
  std::vector<app::app::CommandRequest> last;
};

TEST_F(KontrolMix, BankStepsSelectAndSlotButtons) {
  a.app->selection.selected_track = ids[2];
  key({0xBF, 0x31, 0x01});  // bank +1 from the third track: the ninth
  EXPECT_EQ(focused(), ids[8]);
  key({0xBF, 0x31, 0x01});  // again: clamped to the last
  EXPECT_EQ(focused(), ids[9]);
  key({0xBF, 0x43, 0x01});  // mute of slot 1 in the bank of 8..15: the tenth track
  EXPECT_TRUE(track(9).mute);
  key({0xBF, 0x44, 0x05});  // solo of slot 5: no such track, nothing is sent
  EXPECT_TRUE(last.empty());
  key({0xBF, 0x42, 0x00});  // select slot 0
  EXPECT_EQ(focused(), ids[8]);
  key({0xBF, 0x31, 0x7F});  // bank −1: the first bank
  EXPECT_EQ(focused(), ids[0]);
  key({0xBF, 0x66, 0x7F});  // the focused track's mute button, twice
  EXPECT_TRUE(track(0).mute);
  key({0xBF, 0x66, 0x7F});
  EXPECT_FALSE(track(0).mute);
  // The keyboard's view: the first bank, the focused track selected, a next bank to go to.
  const kontrol::View v = app::app::kontrol_view(*a.app);
  EXPECT_EQ(v.slots[0].name, "T1");
  EXPECT_EQ(v.slots[0].selected, 1);
  EXPECT_EQ(v.slots[0].kind, 3);
  EXPECT_EQ(v.slots[0].volume_knob, 91u);  // 0 dB: (60 / 72)^1.8 of 127
  EXPECT_EQ(v.slots[0].pan_knob, 64u);
  EXPECT_EQ(v.slots[0].volume_text, "0.0 dB");
  EXPECT_EQ(v.slots[0].pan_text, "C");
  EXPECT_TRUE(v.next_bank);
  EXPECT_FALSE(v.prev_bank);
  // A click in the window moves the keyboard along: its bank, its selected slot and the track
  // its knobs turn.
  a.app->selection.selected_track = ids[9];
  const kontrol::View moved = app::app::kontrol_view(*a.app);
  EXPECT_EQ(moved.slots[0].name, "T9");
  EXPECT_EQ(moved.slots[1].selected, 1);
  EXPECT_TRUE(moved.prev_bank);
  key({0xBF, 0x66, 0x7F});  // the selected track's mute: the tenth track's, set above, goes off
  EXPECT_FALSE(track(9).mute);
  EXPECT_FALSE(track(0).mute);
}

TEST_F(KontrolMix, ATurnIsOneUndoStepAndValuesStayInRange) {
  a.app->selection.selected_track = ids[1];
  for (int i = 0; i < 4; ++i) key({0xBF, 0x64, 0x01});  // four steps of +0.5 dB
  EXPECT_DOUBLE_EQ(track(1).volume_db, 2.0);
  key({0xBF, 0x59, 0x7F});  // slot 1's pan knob one step left
  EXPECT_DOUBLE_EQ(track(1).pan, -0.02);
  ASSERT_TRUE(a.apply({{"undo", Json::object()}}));
  EXPECT_DOUBLE_EQ(track(1).pan, 0.0);
  ASSERT_TRUE(a.apply({{"undo", Json::object()}}));  // the whole turn
  EXPECT_DOUBLE_EQ(track(1).volume_db, 0.0);

  struct Case {
    double volume, pan;
    kontrol::Message bytes;
    const char* key;
    double sent;
  };
  const Case cases[] = {
      {11.4, 0, {0xBF, 0x64, 0x04}, "volume_db", 12.0},  // four steps up from 11.4: clamped
      {-59.8, 0, {0xBF, 0x64, 0x7F}, "volume_db", -60.0},
      {0, -0.99, {0xBF, 0x65, 0x7F}, "pan", -1.0},
  };
  for (const Case& c : cases) {
    a.setup("track_set", {{"track", ids[1]}, {"volume_db", c.volume}, {"pan", c.pan}});
    key(c.bytes);
    ASSERT_EQ(last.size(), 1u) << c.key;
    EXPECT_DOUBLE_EQ(last[0].args.at(c.key).get<double>(), c.sent) << c.key;
    EXPECT_EQ(last[0].args.at("gesture"),
              std::string(c.key == std::string("pan") ? "kontrol-pan-" : "kontrol-vol-") + ids[1]);
  }
  // No selected track, or one that was deleted: a turn sends nothing.
  for (const char* gone : {"", "gone"}) {
    a.app->selection.selected_track.reset();
    if (*gone != 0) a.app->selection.selected_track = gone;
    key({0xBF, 0x64, 0x01});
    EXPECT_TRUE(last.empty()) << gone;
  }
}

// The transport buttons and wheel act on the window's transport as it stands: Play only starts,
// Restart also starts a stopped transport, Stop while stopped goes back to the start, and one
// turn of the wheel moves eight bars at most.
TEST_F(KontrolMix, TransportButtonsFollowTheTransport) {
  struct Case {
    const char* what;
    bool playing, recording, count_in;
    kontrol::Message bytes;
    std::vector<std::string> sent;
  };
  const std::vector<std::string> eight_seeks(8, "transport_seek");
  const Case cases[] = {
      {"play, stopped", false, false, false, {0xBF, 0x10, 0x01}, {"transport_play"}},
      {"play, playing", true, false, false, {0xBF, 0x10, 0x01}, {}},
      {"restart, stopped", false, false, false, {0xBF, 0x11, 0x01}, {"transport_seek", "transport_play"}},
      {"restart, recording", true, true, false, {0xBF, 0x11, 0x01}, {"transport_seek"}},
      {"stop, stopped", false, false, false, {0xBF, 0x14, 0x01}, {"transport_seek"}},
      {"stop, playing", true, false, false, {0xBF, 0x14, 0x01}, {"transport_stop"}},
      {"stop, counting in", false, false, true, {0xBF, 0x14, 0x01}, {"transport_stop"}},
      {"wheel 20 left", false, false, false, {0xBF, 0x34, 0x6C}, eight_seeks},
  };
  for (const Case& c : cases) {
    a.app->transport.playing = c.playing;
    a.app->transport.recording = c.recording;
    a.app->transport.count_in = c.count_in;
    kontrol::link_of(*a.engine)->on_midi(c.bytes.data(), c.bytes.size());
    app::app::kontrol_step(*a.app);
    std::vector<std::string> names;
    for (const app::app::CommandRequest& r : a.sent()) names.push_back(r.name);
    EXPECT_EQ(names, c.sent) << c.what;
  }
}

// The status line names a keyboard once when the link goes from none to connected: not again
// while it stays connected (another keyboard answering in its place included), not on a
// disconnect, and again after a frame without one.
TEST_F(KontrolMix, AConnectedKeyboardIsAnnouncedOncePerConnection) {
  using namespace std::chrono_literals;
  const std::shared_ptr<kontrol::Link> link = kontrol::link_of(*a.engine);
  const auto plug = [&](const char* port) {
    link->attach_with(
        port, [](const kontrol::Message&) {}, 20ms);
    const kontrol::Message hello{0xBF, 0x01, 0x03};
    link->on_midi(hello.data(), hello.size());
  };
  // Each frame in turn: what happened before it, and the status it leaves (empty: none).
  struct Step {
    const char* what;
    std::function<void()> before;
    std::string status;
  };
  const std::string ready = " connected: its transport, track buttons, knobs and screen work in Tembrix.";
  const Step steps[] = {
      {"no keyboard", [] {}, ""},
      {"a keyboard answers", [&] { plug("Komplete Kontrol DAW - 1"); }, "Komplete Kontrol" + ready},
      {"it stays connected", [] {}, ""},
      {"another answers in its place", [&] { plug("Komplete Kontrol A49 DAW"); }, ""},
      {"it goes", [&] { link->detach(); }, ""},
      {"one answers again", [&] { plug("Komplete Kontrol A49 DAW"); }, "Komplete Kontrol A49" + ready},
  };
  for (const Step& s : steps) {
    a.app->status.reset();
    s.before();
    app::app::kontrol_step(*a.app);
    EXPECT_EQ(a.app->status ? a.app->status->text : std::string(), s.status) << s.what;
    if (a.app->status) {
      EXPECT_FALSE(a.app->status->error) << s.what;
    }
  }
  link->detach();
}

TEST(KontrolName, ThePortsEndingsAreLeftOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"Komplete Kontrol DAW - 1", "Komplete Kontrol"},
      {"Komplete Kontrol A49 DAW", "Komplete Kontrol A49"},
      {"KONTROL S61 MK3 - 1", "KONTROL S61 MK3"},
      {"Kontrol", "Kontrol"},
  };
  for (const auto& [port, name] : cases) EXPECT_EQ(app::app::kontrol_device_name(port), name) << port;
}

}  // namespace
