// MIDI learn of a device knob end to end: the knob's right-click menu through the raw-input
// hook arms learning, a controller played into the MIDI input callback is linked and stored in
// the project, moves the knob's value from then on, shows in the knob's menu and is forgotten
// from there. The MIDI control thread belongs to the first engine of the process, so this case
// needs a process of its own (as ctest runs it).
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app/view_sink.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/param_model.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/midi_in/input.h"
#include "engine/midi_route/route.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
namespace ip = app::inspector::panels;

template <class Pred>
bool wait_for(Pred done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(KnobLearn, ARightClickLearnsTheNextControllerWhichThenDrivesTheKnob) {
  test_app::RecordedApp a;
  const std::string track = a.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
  const std::string comp = a.setup("fx_add", {{"target", track}, {"type", "compressor"}})["id"];
  app::app::App& app = *a.app;
  test_app::HeadlessUi ui(1280, 800);
  app::app::AppSink sink(app);
  auto frame = [&](const app::shell::RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      const app::views::Snapshot snap = app::app::snapshot_of(app);
      const model::Plugin& device = app.project->tracks.at(0).chain.at(0);
      const ip::PanelCtx ctx{snap, sink, test_app::inspector_view(app).record(), track, device, nullptr};
      ip::param_knob(ctx, "ratio", "RATIO", panels::theme::k_accent, nullptr, 200, 200, 44);
    });
  };
  auto right_click_row = [&](int row) {
    frame({{test_app::move(200, 200)}});
    frame({{test_app::down(200, 200, 1)}});
    frame({{test_app::up(200, 200, 1)}});
    frame({});
    const std::optional<ImVec2> at = test_app::popup_row(row);
    ASSERT_TRUE(at) << "no knob menu";
    frame({{test_app::move(at->x, at->y)}});
    frame({{test_app::down(at->x, at->y)}});
    frame({{test_app::up(at->x, at->y)}});
  };

  right_click_row(0);  // "MIDI Learn"
  std::vector<app::app::CommandRequest> sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "midi_learn");
  EXPECT_EQ(sent[0].args, (Json{{"on", true}, {"track", track}, {"plugin", comp}, {"param", "ratio"}}));
  ASSERT_TRUE(a.apply(sent));
  ASSERT_TRUE(app.shared_views.learn.target);

  // A channel mode message (CC 120 and up) is no controller to learn; then one of a keyboard
  // moves: it is linked to the knob and the one-shot learn ends.
  const std::uint8_t port = midi_route::port_id("Knob Keys");
  const std::uint8_t mode[] = {0xB1, 121, 0};
  midi_in::input_callback(a.engine->shared(), port, mode, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(a.engine->project().midi_map.empty());
  const std::uint8_t turn[] = {0xB1, 74, 10};
  midi_in::input_callback(a.engine->shared(), port, turn, 3);
  ASSERT_TRUE(wait_for([&] { return a.engine->project().midi_map.size() == 1; }));
  const model::MidiMap link = a.engine->project().midi_map[0];
  EXPECT_EQ(link.cc, 74);
  EXPECT_EQ(link.plugin, comp);
  EXPECT_EQ(link.param, "ratio");
  EXPECT_EQ(a.engine->command("midi_learn_state", Json::object())->value("learning", true), false);

  // From now on the controller drives the value: its top is the knob's top.
  const std::uint8_t top[] = {0xB1, 74, 127};
  midi_in::input_callback(a.engine->shared(), port, top, 3);
  const auto ratio = [&] { return a.engine->project().tracks[0].chain[0].params.at("ratio"); };
  ASSERT_TRUE(wait_for(
      [&] { return a.engine->project().tracks[0].chain[0].params.count("ratio") && ratio() >= 19.9; }));

  // The knob's menu names the controller and forgets it.
  app.swap_snapshot();
  app.shared_views.learn.target.reset();
  right_click_row(1);  // "Forget MIDI (CC 74 · ch 2 · Knob Keys)"
  sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "midi_map_remove");
  ASSERT_TRUE(a.apply(sent));
  EXPECT_TRUE(a.engine->project().midi_map.empty());
}

}  // namespace
