// The arrangement's picture of a take being recorded, against a real recording on the null
// driver: the lanes mirror the engine's live picture, which says the same as "record_live",
// and draw the region in the take's place; after the stop the picture stays only while the
// new clip's waveform is missing, for 3 s at most.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app/app.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/rec_live.h"
#include "engine/engine/recorder.h"
#include "engine/io/io_thread.h"
#include "engine/io_driver/null_host.h"
#include "engine/midi_in/input.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"

namespace {

using io_driver::NullClock;
using io_driver::NullHardware;
using Json = nlohmann::json;

using test_app::painted;

class LiveRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    NullHardware::instance().reset();
    NullHardware::instance().set_clock(NullClock::manual);
    a_ = std::make_unique<test_app::RecordedApp>();
    {
      engine::StateGuard state = a_->engine->lock_state();
      state->project.path = dir_.path().string();  // where the takes are written
      engine::sync_graph(*state, a_->engine->shared());
    }
    a_->app->shared_views.arrange.px_per_sec = 100;
    a_->app->shared_views.arrange.view_start = 0;
    io::AudioConfig c;
    c.driver = "null";
    c.buffer_size = 512;
    ASSERT_TRUE(io::configure_audio(*a_->engine, c));
    track_ = a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
    a_->setup("track_set", {{"track", track_}, {"armed", true}, {"input", {0}}});
  }
  void TearDown() override {
    a_->engine->io().stop();
    for (int i = 0; i < 1000; ++i) {
      if (!a_->engine->io().send(io::Request{io::Devices{}})) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    a_.reset();
    NullHardware::instance().reset();
  }
  void frame() {
    ui_.frame({}, [this](const app::views::Area& area) { test_app::draw_arrangement(*a_->app, area); });
  }

  test_support::TempDir dir_{"tembrix-live-view"};
  test_app::HeadlessUi ui_{1600, 900};
  std::unique_ptr<test_app::RecordedApp> a_;
  std::string track_;
};

TEST_F(LiveRecording, TheLanesMirrorTheTakeAsItComesInAndBridgeTheWaitAfter) {
  ASSERT_TRUE(a_->setup("transport_seek", {{"time", 1.0}}).is_object());
  NullHardware::instance().run(1);  // the device has measured its latency
  const Json started = a_->setup("transport_record", Json::object());
  ASSERT_FALSE(started.contains("error")) << started.dump();
  // A rising ramp on the left input for 20 buffers.
  std::vector<double> in(512 * 2 * 20, 0.0);
  for (std::size_t i = 0; i < in.size(); i += 2)
    in[i] = 0.8 * static_cast<double>(i) / static_cast<double>(in.size());
  NullHardware::instance().feed("Null device", in);
  NullHardware::instance().run(21);
  engine::drain_recorder(*a_->engine->recorder(), a_->engine->shared());
  a_->engine->live()->advance(*a_->engine->recorder());

  a_->app->transport.recording = true;
  a_->app->transport.position = 3.0;  // the red playhead stays clear of the region
  frame();
  const engine::LiveCopy& copy = test_app::arrangement_view(*a_->app).record().live.copy;
  ASSERT_TRUE(copy.recording);
  ASSERT_EQ(copy.tracks.size(), 1u);
  EXPECT_EQ(copy.tracks[0].id, track_);
  // The report with a column per column says what the lanes hold.
  const Json report = *a_->engine->command("record_live", {{"bins", 2000}});
  const Json& t = report["tracks"][0];
  ASSERT_EQ(t["max"].size(), copy.tracks[0].maxs.size());
  ASSERT_GT(copy.tracks[0].maxs.size(), 30u);
  for (std::size_t i = 0; i < copy.tracks[0].maxs.size(); ++i) {
    EXPECT_NEAR(t["max"][i].get<double>(), std::max(0.0f, copy.tracks[0].maxs[i]), 0.0006) << i;
    EXPECT_NEAR(t["min"][i].get<double>(), std::min(0.0f, copy.tracks[0].mins[i]), 0.0006) << i;
  }
  EXPECT_DOUBLE_EQ(copy.start, 1.0);
  // The region stands from 1 s (x 404 in the first row from y 48) to the recorded length (at
  // most 0.08 s more while the playhead runs ahead) with the red outline #dc4a41 and the header
  // strip #aa3c36.
  const double recorded = static_cast<double>(copy.length) / copy.sample_rate;
  const float x0 = 304 + 100, x1 = 304 + static_cast<float>(100 * (1.0 + recorded)) + 8;
  EXPECT_GT(painted(0xdc4a41, x0 - 1, 48, x1 + 1, 48 + 68), 0u);
  EXPECT_GT(painted(0xaa3c36, x0 - 1, 48, x1 + 1, 48 + 20), 0u);
  EXPECT_EQ(painted(0xaa3c36, x1 + 20, 48, 1600, 48 + 68), 0u);

  // Stopped: the new clip's waveform is not cached yet, so the picture bridges the wait.
  ASSERT_FALSE(a_->setup("transport_stop", Json::object()).contains("error"));
  a_->app->transport.recording = false;
  frame();
  EXPECT_FALSE(copy.recording);
  ASSERT_EQ(a_->app->project->tracks[0].clips.size(), 1u);
  EXPECT_GT(painted(0xdc4a41, x0 - 1, 48, x1 + 1, 48 + 68), 0u);
  // After the 3 s of grace nothing is drawn.
  a_->app->frame_time += 3.5;
  frame();
  EXPECT_EQ(painted(0xdc4a41, x0 - 1, 48, x1 + 1, 48 + 68), 0u);
}

// An armed instrument track while it records: a placeholder from the take's start to the
// playhead, before any stop, holding the notes heard so far (a held one up to the playhead).
TEST_F(LiveRecording, AnInstrumentTakeGrowsWithItsNotesWhileRecording) {
  a_->setup("track_set", {{"track", track_}, {"armed", false}});
  const std::string keys = a_->setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
  a_->setup("track_set", {{"track", keys}, {"armed", true}});
  ASSERT_TRUE(a_->setup("transport_seek", {{"time", 1.0}}).is_object());
  NullHardware::instance().run(1);
  ASSERT_FALSE(a_->setup("transport_record", Json::object()).contains("error"));
  const auto play = [&](std::uint8_t status, std::uint8_t pitch, std::size_t buffers) {
    const std::uint8_t bytes[3] = {status, pitch, 100};
    midi_in::input_callback(a_->engine->shared(), 0, bytes, 3);
    NullHardware::instance().run(buffers);
  };
  play(0x90, 60, 47);  // 0.5 s at 48 kHz: x 404 to 454
  play(0x80, 60, 10);
  play(0x90, 72, 20);  // from 1.6 s (x 464), still held
  engine::drain_recorder(*a_->engine->recorder(), a_->engine->shared());
  a_->engine->live()->advance(*a_->engine->recorder());

  a_->app->transport.recording = true;
  a_->app->transport.position = 2.5;  // the playhead: x 554
  frame();
  const engine::LiveCopy& copy = test_app::arrangement_view(*a_->app).record().live.copy;
  ASSERT_EQ(copy.midi.size(), 1u);
  ASSERT_EQ(copy.midi[0].notes.size(), 2u);
  const double buffer = 512.0 / 48000;
  const float row_top = 48 + a_->app->shared_views.arrange.track_height, row_bottom = row_top + 72;
  // The vertices of this frame at x, in the instrument's row.
  const auto at_x = [&](float x) {
    std::size_t n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if (std::abs(v.pos.x - x) < 0.01f && v.pos.y > row_top + 4 && v.pos.y < row_bottom - 4) ++n;
    return n;
  };
  const float x0 = 304 + 100, playhead = 304 + 250;
  EXPECT_GT(painted(0xdc4a41, x0 - 1, row_top, playhead + 1, row_bottom), 0u);
  EXPECT_EQ(painted(0xdc4a41, playhead + 2, row_top, 1600, row_bottom), 0u);
  const float note_end = x0 + static_cast<float>(100 * 47 * buffer) - 1;
  const float held_start = x0 + static_cast<float>(100 * 57 * buffer);
  for (const float x : {x0, note_end, held_start, playhead - 1}) EXPECT_GT(at_x(x), 0u) << x;
  ASSERT_FALSE(a_->setup("transport_stop", Json::object()).contains("error"));
}

}  // namespace
