// The device inspector against a real engine in a toolkit context without a window: pointer
// input is fed to the toolkit frame by frame (as the shell's raw-input hook does), and every
// command the interface sends is recorded from its command channel before it reaches the
// engine.
#include "app/features/inspector/inspector.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "app/app/app.h"
#include "app/app/picker/picker_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/inspector/community_panel.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/inspector/ext_params.h"
#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/salvage_panel.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "app/features/inspector/panels/vocal_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/sidechain/sidechain_key.h"
#include "app/features/inspector/space/graph_cache.h"
#include "app/features/picker/picker.h"
#include "app/kit/cloud/hover_tooltip.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/field_frame.h"
#include "engine/dsp/biquad.h"
#include "engine/dsp/echo/repeats.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/more/amp.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/salvage/styles.h"
#include "engine/dsp/space/timing.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tide/filters.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/model/project_file.h"
#include "engine/setup/engine_setup.h"
#include "headless/demo/hooks.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/support/command_checks.h"
#include "tests/support/device_signals.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/live_play.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/key_codes.h"
#include "ui/actions/presets_state.h"

namespace {

using Json = nlohmann::json;
namespace insp = app::inspector;
namespace ip = app::inspector::panels;

// The inspector as the application draws it, over the application's snapshot and requests.
void draw_inspector(app::app::App& app, const app::views::Area& area) {
  app.view_table.at(app::views::Slot::inspector).draw(app::app::AppViewIo(app).io(), area);
}

// A toolkit context of its own with our fonts and a 1600 x 1000 display; no window.
class Toolkit {
 public:
  Toolkit() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1600, 1000);
    panels::theme::apply();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~Toolkit() { ImGui::DestroyContext(); }
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // One frame of `dt` seconds with the pointer at (x, y), the primary button down or not.
  template <class Fn>
  void frame(app::app::App& app, float x, float y, bool down, Fn draw, float dt = 0.01f) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    app.frame_time = ImGui::GetTime();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::Render();
  }
};

struct Sent {
  std::string name;
  Json args;
  double at = 0;  // frame time when it was seen
};

class Inspector : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = setup::new_engine(48000);
    ok("track_add", {{"kind", "audio"}, {"name", "Vox"}});
    track_ = engine_->project().tracks.at(0).id;
    ok("fx_add", {{"target", track_}, {"type", "compressor"}});
    ok("fx_add", {{"target", track_}, {"type", "utility"}});
    make_app();
  }

  void make_app() {
    ui_ = std::make_shared<app::shell::Context>();
    // Commands stop in our channel: the tests see them first and forward them when they want.
    app_ = test_app::recorded_app(engine_, ui_, sent_rx_);
    sink_.emplace(*app_);
  }

  // A panel's context over the application of this frame, as the inspector makes it.
  ip::PanelCtx panel_ctx(std::string_view track, const model::Plugin& d) {
    snapshot_.emplace(app::app::snapshot_of(*app_));
    return ip::PanelCtx{*snapshot_, *sink_, test_app::inspector_view(*app_).record(), track, d, nullptr};
  }
  // The device-panel dispatcher over the application of this frame, as the inspector calls it.
  void device_panel(panels::Rect rect, std::string_view track, const model::Plugin& d) {
    ip::device_panel(app::app::snapshot_of(*app_), *sink_, app::app::AppEngineReads(*app_),
                     test_app::inspector_view(*app_).record(), rect, track, d);
  }

  Json ok(std::string_view name, Json args) { return test_support::ok(*engine_, name, args); }

  // The commands sent since the last call.
  std::vector<Sent> take_sent() {
    std::vector<Sent> out;
    while (auto req = sent_rx_.try_recv()) {
      out.push_back({req->name, req->args, app_->frame_time});
      requests_.push_back(std::move(*req));
    }
    return out;
  }

  // Runs the recorded requests on the engine and their replies on the application.
  void forward() {
    (void)take_sent();
    for (app::app::CommandRequest& r : requests_) {
      auto result = engine_->command(r.name, r.args);
      auto it = app_->reply_fns.find(r.id);
      if (it != app_->reply_fns.end()) {
        auto fn = std::move(it->second);
        app_->reply_fns.erase(it);
        if (fn) fn(*app_, result);
      }
    }
    requests_.clear();
  }

  void new_snapshot() {
    app_->project = std::make_shared<const model::Project>(engine_->project());
    ++app_->generation;
  }

  const model::Plugin& device(std::size_t i) const { return app_->project->tracks.at(0).chain.at(i); }

  // A hosted plugin "Thing" (fx_ext) appended to the track's chain and loaded by a listing host.
  std::shared_ptr<test::ListHost> add_hosted_thing() {
    auto host =
        std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{test::scanned("vst3:Thing", "Thing")});
    host->loadable = {"vst3:Thing"};
    engine_->set_plugin_host(host);
    auto state = engine_->lock_state();
    model::Plugin ext;
    ext.id = "fx_ext";
    ext.kind = model::PluginKind::external;
    ext.type = "vst3:Thing";
    ext.name = "Thing";
    state->project.tracks.at(0).chain.push_back(ext);
    engine::sync_graph(*state, engine_->shared());
    return host;
  }

  // After the hosted plugin's rows are set: the newest snapshot with its device selected, and
  // the inspector drawn on it at the window's right.
  std::function<void()> hosted_inspector() {
    new_snapshot();
    app_->selection.selected_device = app::app::DeviceRef{track_, "fx_ext"};
    return [this] {
      const app::views::Area a{{800, 0, 1300, 600}, {800, 0, 1300, 600}, ImGui::GetWindowDrawList()};
      draw_inspector(*app_, a);
    };
  }

  std::shared_ptr<engine::Engine> engine_;
  std::shared_ptr<app::shell::Context> ui_;
  std::unique_ptr<app::app::App> app_;
  app::app::CommandChannel::Receiver sent_rx_;
  std::vector<app::app::CommandRequest> requests_;
  std::string track_;
  std::optional<app::app::AppSink> sink_;
  std::optional<app::views::Snapshot> snapshot_;
};

TEST_F(Inspector, ParamValuePrefersPendingThenStoredThenDefault) {
  const model::Plugin comp = device(0);
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), comp, "threshold_db"),
                   -18.0);  // the table's default
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), comp, "no_such"), 0.0);

  app_->frame_time = 10.0;
  insp::prune_param_edits(test_app::inspector_view(*app_).record(), comp,
                          app_->frame_time);  // the inspector shows the compressor
  insp::set_param(test_app::inspector_view(*app_).record(), *sink_, app_->frame_time, track_, comp.id,
                  Json{{"threshold_db", -30}, {"mode", "fast"}}, "ui-7");
  const std::vector<Sent> sent = take_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args, (Json{{"target", track_},
                                {"plugin", comp.id},
                                {"params", {{"threshold_db", -30}, {"mode", "fast"}}},
                                {"gesture", "ui-7"}}));
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), comp, "threshold_db"), -30.0);
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), comp, "mode"),
                   0.0);  // a text is sent, never pending
  // A value that is no finite number goes as null and is never pending.
  insp::set_param(test_app::inspector_view(*app_).record(), *sink_, app_->frame_time, track_, comp.id,
                  Json{{"threshold_db", std::nan("")}, {"ratio", HUGE_VAL}});
  const std::vector<Sent> odd = take_sent();
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].args["params"], (Json{{"threshold_db", nullptr}, {"ratio", nullptr}}));
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), comp, "threshold_db"), -30.0);
  EXPECT_TRUE(std::isfinite(insp::param_value(test_app::inspector_view(*app_).record(), comp, "ratio")));

  // Another device shows its own values, and switching to it drops the pending ones.
  const model::Plugin util = device(1);
  insp::prune_param_edits(test_app::inspector_view(*app_).record(), comp, app_->frame_time);
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), comp, "threshold_db"), -30.0);
  insp::prune_param_edits(test_app::inspector_view(*app_).record(), util, app_->frame_time);
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), comp, "threshold_db"), -18.0);

  // A value the engine clamps shows for 0.6 s; a stored value within 1e-9 ends it at once.
  insp::prune_param_edits(test_app::inspector_view(*app_).record(), comp, app_->frame_time);
  insp::set_param(test_app::inspector_view(*app_).record(), *sink_, app_->frame_time, track_, comp.id,
                  Json{{"threshold_db", 40.0}, {"ratio", 0.3}});
  model::Plugin stored = comp;
  stored.params.insert_or_assign("threshold_db", 0.0);
  stored.params.insert_or_assign("ratio", 0.30000000000000004);
  app_->frame_time = 10.5;
  insp::prune_param_edits(test_app::inspector_view(*app_).record(), stored, app_->frame_time);
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), stored, "threshold_db"), 40.0);
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), stored, "ratio"),
                   0.30000000000000004);
  app_->frame_time = 10.7;
  insp::prune_param_edits(test_app::inspector_view(*app_).record(), stored, app_->frame_time);
  EXPECT_DOUBLE_EQ(insp::param_value(test_app::inspector_view(*app_).record(), stored, "threshold_db"), 0.0);
}

TEST_F(Inspector, IsolationAndReloadRepliesSayWhatHappened) {
  insp::isolation_reply("Reverb X", true, *sink_, Json::object());
  EXPECT_EQ(app_->status->text, "Reverb X now runs in its own process");
  EXPECT_FALSE(app_->status->error);
  insp::isolation_reply("Reverb X", false, *sink_, Json::object());
  EXPECT_EQ(
      app_->status->text,
      "Reverb X now runs inside Tembrix: lowest overhead, but a crash in it would take the session down");
  insp::reload_reply("Reverb X", *sink_, util::fail("the helper did not start"));
  EXPECT_EQ(app_->status->text, "the helper did not start");
  EXPECT_TRUE(app_->status->error);
  insp::reload_reply("Reverb X", *sink_, Json::object());
  EXPECT_EQ(app_->status->text, "Reverb X is running again with its last settings");
}

// A device panel's number field is the shared dark kit field: a sideways drag moves it by a
// 400th of the range per point, sends throttled edits and the last one at release under one
// gesture, and the field shows the released value while the edit travels.
TEST_F(Inspector, FieldDragSendsItsEditsAsOneGesture) {
  Toolkit tk;
  const model::Plugin comp = device(0);
  double shown = 0;
  auto field = [&] {
    const ip::PanelCtx ctx = panel_ctx(track_, comp);
    panels::Rect r{100, 100, 180, 122};
    shown = ip::param_field(ctx, r, "threshold_db", "", 1);
  };
  tk.frame(*app_, 140, 111, false, field);
  EXPECT_DOUBLE_EQ(shown, -18.0);
  tk.frame(*app_, 140, 111, true, field);  // press
  std::vector<Sent> sent;
  for (int i = 1; i <= 40; ++i) {
    tk.frame(*app_, 140 + static_cast<float>(i), 111, true, field);
    for (Sent& s : take_sent()) sent.push_back(std::move(s));
  }
  tk.frame(*app_, 180, 111, false, field);  // release
  for (Sent& s : take_sent()) sent.push_back(std::move(s));
  tk.frame(*app_, 300, 300, false, field);

  ASSERT_GE(sent.size(), 2u);
  const std::string gesture = sent.front().args.at("gesture").get<std::string>();
  EXPECT_EQ(gesture.rfind("ui-", 0), 0u) << gesture;
  for (const Sent& s : sent) {
    EXPECT_EQ(s.name, "fx_set");
    EXPECT_EQ(s.args.at("gesture"), gesture);
  }
  // 40 points at 60 dB / 400 a point, less the toolkit's few points of drag threshold.
  const double last = sent.back().args["params"]["threshold_db"].get<double>();
  EXPECT_NEAR(last, -18.0 + 40 * 0.15, 0.8);
  EXPECT_DOUBLE_EQ(shown, last);
  // At rest it has the dark field's own fill.
  EXPECT_GT(test_app::painted(0x0d0e10, 100, 100, 180, 122), 0u);
  EXPECT_EQ(test_app::painted(0x121315, 100, 100, 180, 122), 0u);
}

// A knob dragged up: throttled "fx_set" edits at most every 33 ms and the final value at
// release, all with one gesture; the dragged value shows at once and is held after release
// until the project shows it or 0.5 s pass; the engine keeps the drag as one undo step.
TEST_F(Inspector, KnobDragSendsThrottledEditsAsOneGesture) {
  Toolkit tk;
  const model::Plugin comp = device(0);
  const float cx = 200, cy = 200, size = 44;
  double shown = 0;
  auto knob = [&] {
    const ip::PanelCtx ctx = panel_ctx(track_, comp);
    shown = ip::param_knob(ctx, "threshold_db", "THRESHOLD", panels::theme::k_accent, nullptr, cx, cy, size);
  };
  tk.frame(*app_, cx, cy, false, knob);
  EXPECT_DOUBLE_EQ(shown, -18.0);
  tk.frame(*app_, cx, cy, true, knob);  // press
  std::vector<Sent> sent;
  std::vector<double> shown_while_dragging;
  for (int i = 1; i <= 30; ++i) {
    tk.frame(*app_, cx, cy - static_cast<float>(i), true, knob);  // 1 point up per 10 ms
    shown_while_dragging.push_back(shown);
    for (Sent& s : take_sent()) sent.push_back(std::move(s));
  }
  tk.frame(*app_, cx, cy - 30, false, knob);  // release
  const double released_at = app_->frame_time;
  for (Sent& s : take_sent()) sent.push_back(std::move(s));

  // 30 points of a 60 dB range over 190 points: -18 + 30 / 190 * 60 = -8.53, snapped -8.5.
  EXPECT_NEAR(shown_while_dragging.back(), -8.5, 1e-9);
  EXPECT_NEAR(shown_while_dragging.front(), -17.7, 1e-9);  // shown in the first frame already
  ASSERT_GE(sent.size(), 6u);
  ASSERT_LE(sent.size(), 11u);
  const std::string gesture = sent.front().args.at("gesture").get<std::string>();
  EXPECT_EQ(gesture.rfind("ui-", 0), 0u) << gesture;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].name, "fx_set");
    EXPECT_EQ(sent[i].args.at("gesture"), gesture);
    EXPECT_EQ(sent[i].args.at("plugin"), comp.id);
    if (i > 0 && i + 1 < sent.size()) {
      EXPECT_GE(sent[i].at - sent[i - 1].at, 0.033 - 1e-6) << i;
    }
  }
  EXPECT_NEAR(sent.back().args["params"]["threshold_db"].get<double>(), -8.5, 1e-9);
  EXPECT_NEAR(sent.back().at, released_at, 1e-9);

  // Held on screen while the project does not show it yet, then the stored value again.
  tk.frame(*app_, cx + 300, cy, false, knob, 0.2f);
  EXPECT_NEAR(shown, -8.5, 1e-9);
  tk.frame(*app_, cx + 300, cy, false, knob, 0.35f);
  EXPECT_DOUBLE_EQ(shown, -18.0);
  EXPECT_TRUE(take_sent().empty());

  // The engine keeps the whole drag as one undo step.
  forward();
  auto threshold = [&] {
    const model::Plugin& d = engine_->project().tracks.at(0).chain.at(0);
    auto it = d.params.find("threshold_db");
    return it == d.params.end() ? -18.0 : it->second;
  };
  EXPECT_NEAR(threshold(), -8.5, 1e-9);
  ok("undo", Json::object());
  EXPECT_NEAR(threshold(), -18.0, 1e-9);

  // A second drag takes the next gesture; a double-click resets without one.
  new_snapshot();
  const model::Plugin again = device(0);
  auto knob2 = [&] {
    const ip::PanelCtx ctx = panel_ctx(track_, again);
    shown = ip::param_knob(ctx, "ratio", "RATIO", panels::theme::k_accent, nullptr, cx, cy, size);
  };
  tk.frame(*app_, cx, cy, true, knob2);
  for (int i = 1; i <= 10; ++i) tk.frame(*app_, cx, cy - 2.0f * static_cast<float>(i), true, knob2);
  tk.frame(*app_, cx, cy - 20, false, knob2);
  const std::vector<Sent> second = take_sent();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second.back().args.at("gesture"), gesture);
}

TEST_F(Inspector, DoubleClickResetsOnlyAwayFromTheDefault) {
  Toolkit tk;
  ok("fx_set",
     {{"target", track_}, {"plugin", engine_->project().tracks[0].chain[0].id}, {"params", {{"ratio", 6}}}});
  new_snapshot();
  const model::Plugin comp = device(0);
  auto knobs = [&] {
    const ip::PanelCtx ctx = panel_ctx(track_, comp);
    ip::param_knob(ctx, "ratio", "RATIO", panels::theme::k_accent, nullptr, 100, 100, 44);
    ip::param_knob(ctx, "knee_db", "KNEE", panels::theme::k_accent, nullptr, 300, 100, 44);
  };
  for (float x : {100.0f, 300.0f}) {
    tk.frame(*app_, x, 100, false, knobs, 0.1f);
    tk.frame(*app_, x, 100, true, knobs);
    tk.frame(*app_, x, 100, false, knobs);
    tk.frame(*app_, x, 100, true, knobs);
    tk.frame(*app_, x, 100, false, knobs);
  }
  const std::vector<Sent> sent = take_sent();
  ASSERT_EQ(sent.size(), 1u);  // knee already sits at its default
  EXPECT_EQ(sent[0].args, (Json{{"target", track_}, {"plugin", comp.id}, {"params", {{"ratio", 3.0}}}}));
}

// Ctrl+click on a device knob opens its field: a value typed with its unit (clamped to the
// row's range) goes out as one edit with a gesture of its own; Escape sends nothing.
TEST_F(Inspector, CtrlClickTypesAKnobsValue) {
  Toolkit tk;
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = app::shell::key_codes::k_enter;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
  new_snapshot();
  const model::Plugin comp = device(0);
  const char* typing = nullptr;
  int key = -1;
  auto knob = [&] {
    if (typing != nullptr) ImGui::GetIO().AddInputCharactersUTF8(std::exchange(typing, nullptr));
    const ip::PanelCtx ctx = panel_ctx(track_, comp);
    ip::param_knob(ctx, "threshold_db", "THRESHOLD", panels::theme::k_accent, nullptr, 100, 100, 44);
  };
  const auto step = [&](bool down, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    for (int k : {app::shell::key_codes::k_enter, app::shell::key_codes::k_escape}) io.KeysDown[k] = k == key;
    tk.frame(*app_, 100, 100, down, knob);
  };
  for (const char* text : {"-24 dB", "-20"}) {
    step(false, true);
    step(true, true);
    step(false, true);
    step(false);
    typing = text;
    step(false);
    key = std::string_view(text) == "-20" ? app::shell::key_codes::k_escape : app::shell::key_codes::k_enter;
    step(false);
    key = -1;
    step(false);
  }
  const std::vector<Sent> sent = take_sent();
  ASSERT_EQ(sent.size(), 1u) << "Escape sends nothing";
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args.at("params"), (Json{{"threshold_db", -24.0}}));
  EXPECT_TRUE(sent[0].args.contains("gesture"));
}

// Out-of-range and missing values in a project file: the panel draws them clamped (or the
// defaults) and sends nothing until the user acts.
TEST_F(Inspector, BadStoredValuesShowClampedAndSendNothing) {
  test_support::TempDir dir("tembrix-inspector");
  model::Project p = engine_->project();
  model::Plugin& comp = p.tracks.at(0).chain.at(0);
  comp.params.clear();
  comp.params.insert_or_assign("threshold_db", 50.0);
  comp.params.insert_or_assign("ratio", -4.0);
  comp.params.insert_or_assign("attack_ms", 1e9);
  std::filesystem::create_directories(dir.path() / "song");
  { std::ofstream(dir.path() / "song" / "project.json") << model::write_project(p); }
  ok("project_save", {{"path", (dir.path() / "first").string()}});
  auto loaded = engine_->command("project_load", Json{{"path", (dir.path() / "song").string()}});
  ASSERT_TRUE(loaded) << loaded.error();
  new_snapshot();
  const model::Plugin bad = device(0);
  Toolkit tk;
  std::vector<double> values;
  for (int i = 0; i < 3; ++i)
    tk.frame(*app_, 900, 900, false, [&] {
      const ip::PanelCtx ctx = panel_ctx(track_, bad);
      values.clear();
      for (const char* name : {"threshold_db", "ratio", "attack_ms", "release_ms"})
        values.push_back(ip::param_knob(ctx, name, name, panels::theme::k_accent, nullptr, 100, 100, 44));
      app::views::Area area{{800, 0, 1300, 700}, {800, 0, 1300, 700}, ImGui::GetWindowDrawList()};
      app_->selection.selected_device = app::app::DeviceRef{track_, bad.id};
      draw_inspector(*app_, area);
    });
  const double stored_threshold = bad.params.contains("threshold_db") ? bad.params.at("threshold_db") : -18.0;
  EXPECT_DOUBLE_EQ(values[0], std::clamp(stored_threshold, -60.0, 0.0));
  EXPECT_DOUBLE_EQ(values[1],
                   std::clamp(bad.params.contains("ratio") ? bad.params.at("ratio") : 3.0, 1.0, 20.0));
  EXPECT_DOUBLE_EQ(values[2], std::clamp(bad.params.contains("attack_ms") ? bad.params.at("attack_ms") : 10.0,
                                         0.1, 200.0));
  EXPECT_DOUBLE_EQ(values[3], 120.0);  // missing: the table's default
  EXPECT_TRUE(take_sent().empty());
}

TEST_F(Inspector, EmptyInspectorSaysHowToPickADevice) {
  Toolkit tk;
  insp::record_texts(true);
  app_->selection = {};
  tk.frame(*app_, 0, 0, false, [&] {
    draw_inspector(*app_, {{800, 0, 1300, 600}, {800, 0, 1300, 600}, ImGui::GetWindowDrawList()});
  });
  EXPECT_EQ(insp::recorded_texts(),
            (std::vector<std::string>{"No device selected",
                                      "Click a device above or an insert in the mixer. + adds one."}));
  // A track without a selected device: the chain row, then the same message.
  app_->selection.selected_track = track_;
  tk.frame(*app_, 0, 0, false, [&] {
    draw_inspector(*app_, {{800, 0, 1300, 600}, {800, 0, 1300, 600}, ImGui::GetWindowDrawList()});
  });
  EXPECT_EQ(insp::recorded_texts().front(), "No device selected");
  // A selected device that is gone draws nothing below the row.
  app_->selection.selected_device = app::app::DeviceRef{track_, "fx_gone"};
  tk.frame(*app_, 0, 0, false, [&] {
    draw_inspector(*app_, {{800, 0, 1300, 600}, {800, 0, 1300, 600}, ImGui::GetWindowDrawList()});
  });
  EXPECT_TRUE(insp::recorded_texts().empty());
  insp::record_texts(false);
}

TEST_F(Inspector, DrumAccentFollowsTheTrack) {
  auto project = std::make_shared<model::Project>(*app_->project);
  model::Track& t = project->tracks.at(0);
  auto accent = [&](const char* color, model::TrackKind kind) {
    t.color = color;
    t.kind = kind;
    app_->project = project;
    return ip::drums_accent(*app_->project, track_, false);
  };
  EXPECT_EQ(accent("#e0e0e0", model::TrackKind::audio),
            panels::theme::rgb(0xe0, 0xe0, 0xe0));  // light: as is
  // #202020 (luminance 0.125) is lightened by (0.52 - 0.125) / 0.875.
  const double t202 = (0.52 - 0.125490196) / (1 - 0.125490196);
  const auto lit = static_cast<std::uint8_t>(std::lround(32 + (255 - 32) * t202));
  EXPECT_EQ(accent("#202020", model::TrackKind::audio), panels::theme::rgb(lit, lit, lit));
  EXPECT_EQ(accent("#000000", model::TrackKind::audio),
            panels::theme::rgb(133, 133, 133));  // 0.52 of the way
  // A bus's red is first mixed toward #9aa0a9: (220, 56, 59), then lightened.
  const panels::theme::Color bus = accent("#ff0000", model::TrackKind::bus);
  const double l = (0.2126 * 220 + 0.7152 * 56 + 0.0722 * 59) / 255, k = (0.52 - l) / (1 - l);
  EXPECT_EQ(bus.r, static_cast<std::uint8_t>(std::lround(220 + 35 * k)));
  EXPECT_EQ(bus.g, static_cast<std::uint8_t>(std::lround(56 + 199 * k)));
  EXPECT_EQ(ip::drums_accent(*app_->project, "master", false), panels::theme::rgb(0xe3, 0xa5, 0x45));
  EXPECT_EQ(ip::drums_accent(*app_->project, track_, true), panels::theme::rgb(0x6e, 0x75, 0x7f));
}

TEST_F(Inspector, TimePanelsShareTheirLayoutAndTexts) {
  Toolkit tk;
  ip::TimePanelLayout wide, narrow;
  tk.frame(*app_, 0, 0, false, [&] {
    wide = ip::time_panel_layout({0, 0, 780, 400});
    narrow = ip::time_panel_layout({0, 0, 779, 400});
  });
  EXPECT_TRUE(wide.wide);
  EXPECT_FLOAT_EQ(wide.big, 54);
  EXPECT_FLOAT_EQ(wide.small, 34);
  EXPECT_FLOAT_EQ(wide.graph.left, 12);
  EXPECT_FALSE(narrow.wide);
  EXPECT_FLOAT_EQ(narrow.big, 34);
  EXPECT_FLOAT_EQ(narrow.small, 23);
  EXPECT_FLOAT_EQ(narrow.graph.left, 8);
  // The knob box: the big row 6 below its top, the small row 4 below the big one, 2 above its
  // bottom (400 - 12 wide, 400 - 8 narrow).
  for (const ip::TimePanelLayout& l : {wide, narrow}) {
    EXPECT_FLOAT_EQ(l.row1.bottom - l.row1.top, l.big + 36);
    EXPECT_FLOAT_EQ(l.row2.top, l.row1.bottom + 4);
    EXPECT_FLOAT_EQ(l.row2.bottom - l.row2.top, l.small + 33);
    EXPECT_FLOAT_EQ(l.graph.bottom, l.row1.top - 6 - 8);
  }
  EXPECT_FLOAT_EQ(wide.row2.bottom, 400 - 12 - 2);
  EXPECT_FLOAT_EQ(narrow.row2.bottom, 400 - 8 - 2);
  // The 1 px #2c3035 line between the rows strokes the one pixel row centred 1.5 below the big
  // row: its vertices centre there.
  for (const ip::TimePanelLayout& l : {wide, narrow}) {
    const float centre = l.row1.bottom + 1.5f;
    double sum = 0;
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if ((v.col & 0x00ffffffu) == 0x35302cu && std::fabs(v.pos.y - centre) < 4) sum += v.pos.y, ++n;
    ASSERT_GT(n, 0) << centre;
    EXPECT_NEAR(sum / n, centre, 0.01) << centre;
  }
  const ip::NoteChoice choices[] = {{0, "Free"}, {1, "1/4"}, {2, "1/2"}};
  const std::vector<double> stops = ip::note_values(choices, 2);
  ASSERT_EQ(stops.size(), 5u);
  const double expected[] = {2.0 / 3, 1, 4.0 / 3, 1.5, 2};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(stops[i], expected[i], 1e-12);
  EXPECT_EQ(ip::phaser_value_text("0.40 Hz", 6), "0.40 Hz \u00b7 3 notches");
  EXPECT_EQ(ip::phaser_value_text("0.40 Hz", 2), "0.40 Hz \u00b7 1 notch");
  EXPECT_EQ(ip::phaser_value_text("0.40 Hz", 0), "0.40 Hz \u00b7 1 notch");
  EXPECT_STREQ(ip::tremolo_mode_chip(0), "TREMOLO");
  EXPECT_STREQ(ip::tremolo_mode_chip(180), "AUTO-PAN");
  EXPECT_STREQ(ip::tremolo_mode_chip(90), "STEREO TREMOLO");
  for (const char* t : {"phaser", "flanger", "tremolo"}) EXPECT_NE(ip::own_panel(t), nullptr) << t;
}

// A caption row measures a chip as it is drawn (bold capitals, the letter spacing after every
// character); the first chip that does not fit ends the chips, and the value text stays.
TEST_F(Inspector, CaptionRowKeepsTheChipsThatFit) {
  namespace pw = ::panels::widgets;
  using panels::theme::Face;
  Toolkit tk;
  float x2 = 0, w2 = 0, reserve = 0;
  tk.frame(*app_, 0, 0, false, [&] {
    // A middle dot is one character however many bytes it takes.
    for (const float spacing : {0.0f, 2.0f})
      EXPECT_FLOAT_EQ(ip::label_width(nullptr, "A \u00b7 B", 9, spacing),
                      pw::text_width("A \u00b7 B", 9) + spacing * 5);
    const float caps = pw::caps(nullptr, pw::k_left_center, "RIGHT", {}, {0, 0}).width();
    EXPECT_NEAR(ip::label_width(nullptr, "RIGHT", 9.5f, 0.9f, Face::bold), caps + 0.9f, 1e-3);
    const float cap_right = 8 + pw::caps(nullptr, pw::k_left_center, "SWEEP", {}, {0, 0}).width();
    x2 = cap_right + 14 + (ip::label_width(nullptr, "LEFT", 9.5f, 0.9f, Face::bold) + 12);
    w2 = ip::label_width(nullptr, "RIGHT", 9.5f, 0.9f, Face::bold);
    reserve = ip::label_width(nullptr, "0.40 Hz", 9, 0) + 12;
  });
  struct Case {
    float slack;
    bool second;
  };
  for (const Case c : {Case{0.5f, true}, Case{-0.5f, false}}) {
    SCOPED_TRACE(c.slack);
    const float right = x2 + w2 + 8 + reserve + c.slack;
    const ip::CaptionChip chips[] = {{"LEFT", panels::theme::rgb(0x11, 0x22, 0x33)},
                                     {"RIGHT", panels::theme::rgb(0x44, 0x55, 0x66)}};
    tk.frame(*app_, 0, 0, false, [&] {
      ip::caption_row({0, 0, right, 60}, "SWEEP", chips, "0.40 Hz", panels::theme::rgb(0x77, 0x88, 0x99));
    });
    EXPECT_GT(test_app::painted(0x112233, 0, 0, right, 60), 0u);
    EXPECT_EQ(test_app::painted(0x445566, 0, 0, right, 60) > 0, c.second);
    EXPECT_GT(test_app::painted(0x778899, 0, 0, right, 60), 0u);
  }
}

TEST(SyncPicker, ShowsAndWritesNoteValuesWithTheirFeel) {
  // The delay's note values: at most a bar.
  const ip::NoteChoice delay[] = {{0, "Free"}, {0.25, "1/16"}, {0.5, "1/8"},
                                  {1, "1/4"},  {2, "1/2"},     {4, "Bar"}};
  using Pick = ip::SyncPick;
  struct Shown {
    double value;
    Pick want;
  };
  for (const Shown& c : {Shown{0, {0, std::nullopt}}, Shown{-1, {0, std::nullopt}}, Shown{0.75, {2, 1}},
                         Shown{1.0 / 3, {2, 2}}, Shown{4, {5, 0}}, Shown{0.502, {2, 0}}, Shown{2.5, {}}})
    EXPECT_EQ(ip::sync_pick(delay, c.value), c.want) << c.value;

  struct Click {
    double value;
    std::uint32_t note;
    double want;
  };
  for (const Click& c : {Click{0.75, 5, 4},    // Dotted stays picked, but a dotted bar is too long
                         Click{0.75, 3, 1.5},  // a dotted quarter
                         Click{1.0 / 3, 1, 1.0 / 6}, Click{2.5, 3, 1},  // no match: straight
                         Click{0.75, 0, 0}})                            // the free choice
    EXPECT_DOUBLE_EQ(ip::sync_note_value(delay, ip::sync_pick(delay, c.value), c.note, 4), c.want) << c.value;

  struct Feel {
    double value;
    std::uint32_t feel;
    std::optional<double> want;
  };
  for (const Feel& c :
       {Feel{4, 1, std::nullopt},  // 6 beats is past the bar
        Feel{4, 2, 8.0 / 3}, Feel{0.5, 1, 0.75}, Feel{2.5, 0, std::nullopt}, Feel{0, 1, std::nullopt}}) {
    const std::optional<double> got = ip::sync_feel_value(delay, ip::sync_pick(delay, c.value), c.feel, 4);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.value;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.value;
    }
  }
}

// A Salvage's sound-style button lights only while every value of its style holds, also one
// that equals the parameter's default (Melody's glide 0).
TEST_F(Inspector, SalvageStyleLightsWhileAllItsValuesHold) {
  model::Plugin dev;
  dev.id = "salv";
  dev.type = "salvage";
  const auto with = [&](std::string_view style, std::string_view key, double value) {
    dev.params = *dsp::salvage::style_params(style);
    if (!key.empty()) dev.params.insert_or_assign(std::string(key), value);
    return app::inspector::salvage_panel::lit_style(panel_ctx(track_, dev));
  };
  struct Case {
    std::string_view style, key;
    double value;
    std::optional<std::size_t> lit;
  };
  const Case cases[] = {{"gate", "", 0, 2},
                        {"gate", "velocity", 0.6, std::nullopt},
                        {"melody", "", 0, 3},
                        {"melody", "glide_ms", 200, std::nullopt},
                        {"dusty", "cutoff", 4300, std::nullopt},
                        {"dusty", "cutoff", 4200.0005, 1}};
  for (const Case& c : cases) EXPECT_EQ(with(c.style, c.key, c.value), c.lit) << c.style << " " << c.key;
}

TEST_F(Inspector, FocusTrackFollowsTheSelection) {
  app::app::Selection& s = app_->selection;
  s = {};
  EXPECT_FALSE(insp::focus_track(app_->selection));
  s.selected_track = track_;
  EXPECT_EQ(insp::focus_track(app_->selection), track_);
  s.selected_device = app::app::DeviceRef{"master", "fx_m"};
  EXPECT_EQ(insp::focus_track(app_->selection), "master");  // the master wins over the selected track
  s.selected_track.reset();
  s.selected_device = app::app::DeviceRef{track_, "fx_x"};
  EXPECT_EQ(insp::focus_track(app_->selection), track_);
}

// The chain row's chips and add button: a double-click opens a built-in device's panel in the
// floating window, a right-click opens the insert menu, the add button the effect picker.
TEST_F(Inspector, ChainChipsOpenTheirWindowMenuAndPicker) {
  Toolkit tk;
  app_->selection = {};
  app_->selection.selected_track = track_;
  const auto draw = [&] {
    draw_inspector(*app_, {{800, 0, 1300, 600}, {800, 0, 1300, 600}, ImGui::GetWindowDrawList()});
  };
  tk.frame(*app_, 0, 0, false, draw);
  // The first chip (the compressor) starts 10 points right of the track's name box.
  const float name_w = std::min(panels::widgets::text_width("Vox", 12), 86.0f);
  const float chip_x = 800 + 19 + name_w + 10 + 30, cy = 17;
  ASSERT_FALSE(app_->shared_views.inspector.float_panel);
  for (bool down : {false, true, false, true, false}) tk.frame(*app_, chip_x, cy, down, draw);
  ASSERT_TRUE(app_->selection.selected_device);
  EXPECT_EQ(app_->selection.selected_device->device, device(0).id);
  EXPECT_TRUE(app_->shared_views.inspector.float_panel);
  app_->shared_views.inspector.float_panel = false;
  EXPECT_TRUE(take_sent().empty());

  // A right-click opens the insert menu; nothing is sent yet.
  tk.frame(*app_, chip_x, cy, false, draw, 0.5f);
  ImGui::GetIO().MouseDown[1] = true;
  tk.frame(*app_, chip_x, cy, false, draw);
  ImGui::GetIO().MouseDown[1] = false;
  bool open = false;
  tk.frame(*app_, chip_x, cy, false, [&] {
    draw();
    open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  });
  EXPECT_TRUE(open);
  EXPECT_TRUE(take_sent().empty());
  ImGui::GetIO().MouseDown[0] = false;
  tk.frame(*app_, 10, 590, true, draw, 0.5f);  // a click elsewhere closes it
  tk.frame(*app_, 10, 590, false, draw);

  // The add button at the row's right end opens the effect picker for the focus track.
  for (bool down : {false, true, false}) tk.frame(*app_, 1300 - 21, cy, down, draw, 0.5f);
  const auto& picker = app::picker::state(*app_).target;
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->effect);
  EXPECT_EQ(picker->target, track_);
  EXPECT_FALSE(picker->replace);
  // The picker asked for the sound list on a thread of its own: its answer comes before the
  // engine goes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!app_->reply_rx.try_recv() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The status card's line beside Reload: a plugin switched off is to be tried again; a crashed
// one says how often it crashed in this session.
TEST(InspectorRules, TheStatusCardCountsTheCrashes) {
  struct Case {
    const char* state;
    std::uint32_t crashes;
    const char* text;
  } cases[] = {{"Switched off", 2, "Try it again"},
               {"Crashed", 0, ""},
               {"Crashed", 1, "Crashed once this session"},
               {"Not responding", 3, "Crashed 3 times this session"}};
  for (const Case& c : cases)
    EXPECT_EQ(insp::status_crash_text({c.state, "", c.crashes}), c.text) << c.state << " " << c.crashes;
}

TEST(InspectorRules, ChainRowFitsChipsAndOverflows) {
  struct Case {
    float avail;
    std::size_t count;
    std::size_t shown;
    float width;
    bool overflow;
  };
  const Case cases[] = {
      {300, 12, 4, 62.5f, true},                               // fit 5: four chips and "+8"
      {300, 5, 5, 56.0f, false},                               // exactly fits: no reserve
      {300, 3, 3, 96.0f, false}, {1000, 2, 2, 110.0f, false},  // capped at 110
      {40, 2, 0, 0.0f, true},                                  // nothing fits: the overflow chip alone
      {0, 0, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    const insp::ChainFit f = insp::chain_fit(100, 100 + c.avail, c.count);
    EXPECT_EQ(f.shown, c.shown) << c.avail << " " << c.count;
    EXPECT_FLOAT_EQ(f.width, c.width) << c.avail << " " << c.count;
    EXPECT_EQ(f.overflow, c.overflow) << c.avail << " " << c.count;
  }
  EXPECT_EQ(insp::swatch_color("#ff0000", true), panels::theme::rgb(220, 56, 59));
  EXPECT_EQ(insp::swatch_color("#ff0000", false), panels::theme::rgb(255, 0, 0));
  EXPECT_EQ(insp::latency_text(2048, 48000), "42.7 ms \u00b7 2048 smp latency");
  EXPECT_EQ(insp::latency_text(0, 48000), "");
}

TEST(InspectorRules, UnitsScaleSnapAndShow) {
  const dsp::ParamSpec hz{"f", 20, 20000, 1000, "Hz", ""};
  const dsp::ParamSpec db{"g", -24, 24, 0, "dB", ""};
  EXPECT_NEAR(ip::param::denorm_of(hz, 0.5), 632.46, 0.01);
  EXPECT_NEAR(ip::param::norm_of(hz, 5), 0.0, 1e-12);  // clamped to the range
  EXPECT_DOUBLE_EQ(ip::param::norm_of(db, 0), 0.5);
  EXPECT_DOUBLE_EQ(insp::units::snap_to_unit(insp::units::k_hz, 632.46), 632.0);
  EXPECT_DOUBLE_EQ(insp::units::snap_to_unit(insp::units::k_hz, 12345), 12300.0);
  EXPECT_DOUBLE_EQ(insp::units::snap_to_unit(insp::units::k_ms, 99.96), 100.0);
  EXPECT_DOUBLE_EQ(insp::units::snap_to_unit(insp::units::k_db, -0.05), -0.1);  // half away from zero
  // Each kind's step, at the frequency and millisecond steps' edges; halves away from zero.
  struct Snap {
    ip::kit::Fmt kind;
    double value, snapped;
  };
  const Snap snaps[] = {{0, 99.94, 99.9},  {0, 100.4, 100}, {0, 999.5, 1000}, {0, 1005, 1010},
                        {0, 10050, 10100}, {1, 1.26, 1.3},  {2, 0.126, 0.13}, {3, -0.344, -0.34},
                        {4, 12.34, 12.3},  {4, 150.5, 151}, {5, 2.26, 2.3},   {6, -2.5, -3},
                        {7, 0.44, 0.4},    {8, 60.5, 61},   {200, 3.5, 4},    {255, 3.5, 4}};
  for (const Snap& c : snaps)
    EXPECT_NEAR(insp::units::snap_to_unit(c.kind, c.value), c.snapped, 1e-9) << int(c.kind) << " " << c.value;
  struct Text {
    const char* unit;
    double value;
    const char* text;
  };
  const Text texts[] = {{"dB", -0.04, "0.0 dB"},   {"dB", 3, "+3.0 dB"},     {"Hz", 99.94, "99.9 Hz"},
                        {"Hz", 632, "632 Hz"},     {"Hz", 1500, "1.50 kHz"}, {"Hz", 12000, "12.0 kHz"},
                        {"", 0.5, "50 %"},         {"Q", 0.707, "0.71"},     {"ms", 5.26, "5.3 ms"},
                        {"ms", 250, "250 ms"},     {":1", 4, "4.0:1"},       {"beats", 0, "free"},
                        {"beats", 1.5, "1.50 bt"}, {"s", 2, "2.00 s"}};
  for (const Text& t : texts) EXPECT_EQ(insp::units::knob_text(t.unit, t.value), t.text) << t.unit << t.value;
  EXPECT_EQ(ip::kit::show(insp::units::k_note, 36), "C2");
}

// Every kind of shown value and every row unit at the edges where its text changes: the zero
// texts, signs, decimals, the kHz steps and note names held to the MIDI range.
TEST(InspectorRules, ValueTextsByKindAndUnit) {
  namespace u = insp::units;
  struct Shown {
    ip::kit::Fmt kind;
    double value;
    const char* text;
  };
  const Shown shown[] = {
      {u::k_hz, 99.94, "99.9 Hz"},
      {u::k_hz, 100, "100 Hz"},
      {u::k_hz, 999.4, "999 Hz"},
      {u::k_hz, 1000, "1.00 kHz"},
      {u::k_hz, 9990, "9.99 kHz"},
      {u::k_hz, 10000, "10.0 kHz"},
      {u::k_db, 0.049, "0.0 dB"},
      {u::k_db, -0.049, "0.0 dB"},
      {u::k_db, -6, "-6.0 dB"},
      {u::k_db, 3, "+3.0 dB"},
      {u::k_plain, 0.707, "0.71"},
      {u::k_plain, -0.001, "0.00"},
      {u::k_percent, 0.5, "50 %"},
      {u::k_percent, 0.004, "0 %"},
      {u::k_ms, 99.94, "99.9 ms"},
      {u::k_ms, 100, "100 ms"},
      {u::k_ms, 250.4, "250 ms"},
      {u::k_ratio, 4, "4.0:1"},
      {u::k_cents, 0.49, "0 ct"},
      {u::k_cents, -0.49, "0 ct"},
      {u::k_cents, 12, "+12 ct"},
      {u::k_cents, -7, "-7 ct"},
      {u::k_semitones, 0.04, "0.0 st"},
      {u::k_semitones, -2.5, "-2.5 st"},
      {u::k_semitones, 7, "+7.0 st"},
      {u::k_note, 60, "C4"},
      {u::k_note, 60.4, "C4"},
      {u::k_note, 69, "A4"},
      {u::k_note, -5, "C-1"},
      {u::k_note, 500, "G9"},
      {9, 61, "C#4"},
  };
  for (const Shown& t : shown)
    EXPECT_EQ(ip::kit::show(t.kind, t.value), t.text) << int(t.kind) << " " << t.value;
  struct Param {
    const char* unit;
    double value;
    const char* text;
  };
  const Param params[] = {
      {"", 0.5, "50%"},         {"Q", 0.707, "Q 0.71"},     {"Hz", 99.94, "100 Hz"}, {"Hz", 999.4, "999 Hz"},
      {"Hz", 1000, "1.00 kHz"}, {"Hz", 10000, "10.0 kHz"},  {"dB", 0, "+0.0 dB"},    {"dB", -6, "-6.0 dB"},
      {"ms", 99.94, "99.9 ms"}, {"ms", 100, "100 ms"},      {":1", 2.5, "2.5:1"},    {"beats", 0, "free"},
      {"beats", -1, "free"},    {"beats", 0.25, "0.25 bt"}, {"s", 1.234, "1.23 s"},
  };
  for (const Param& t : params)
    EXPECT_EQ(ip::kit::fmt_param(t.unit, t.value), t.text) << t.unit << " " << t.value;
}

// The laws of the rows: logarithmic for Hz, ms, :1 and Q above a positive minimum, linear
// otherwise; a range of no width neither divides by zero nor leaves 0..1.
TEST(InspectorRules, ParameterLawsByUnit) {
  namespace u = ip::param;
  const dsp::ParamSpec hz{"f", 20, 20000, 1000, "Hz", ""}, ms{"t", 1, 1000, 10, "ms", ""},
      ratio{"r", 1, 100, 4, ":1", ""}, q{"q", 0.1, 10, 1, "Q", ""}, from_zero{"f0", 0, 100, 50, "Hz", ""},
      db{"g", -24, 24, 0, "dB", ""}, flat{"x", 5, 5, 5, "Hz", ""};
  struct Case {
    const dsp::ParamSpec* row;
    double value, position;
  };
  const Case cases[] = {
      {&hz, std::sqrt(20.0 * 20000), 0.5},
      {&ms, std::sqrt(1000.0), 0.5},
      {&ratio, 10, 0.5},
      {&q, 1, 0.5},
      {&from_zero, 25, 0.25},
      {&db, 12, 0.75},
      {&hz, 1e6, 1},
      {&db, -100, 0},
      {&flat, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(u::norm_of(*c.row, c.value), c.position, 1e-9) << c.row->name << " " << c.value;
    if (c.row->max > c.row->min && c.value >= c.row->min && c.value <= c.row->max) {
      EXPECT_NEAR(u::denorm_of(*c.row, c.position), c.value, 1e-9 * c.row->max) << c.row->name;
    }
  }
  // Positions outside 0..1 are held to the range's ends.
  EXPECT_DOUBLE_EQ(u::denorm_of(hz, 1.5), 20000);
  EXPECT_DOUBLE_EQ(u::denorm_of(hz, -1), 20);
  EXPECT_DOUBLE_EQ(u::denorm_of(flat, 0.7), 5);
}

TEST(InspectorRules, GenericPanelReadsChoicesAndLabels) {
  EXPECT_EQ(ip::choice_options("wave shape: saw, square, sine"),
            (std::vector<std::string>{"saw", "square", "sine"}));
  EXPECT_EQ(ip::choice_options("a, b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ip::generic_label("decay_s"), "DECAY");
  EXPECT_EQ(ip::generic_label("shift_hz"), "SHIFT");
  EXPECT_EQ(ip::generic_label("low_cut_ms_ms"), "LOW CUT");
  const dsp::ParamSpec rows[] = {{"a", 0, 1, 0, "enum", ""},
                                 {"b", 0, 1, 0, "Enum", ""},
                                 {"c", 0, 1, 0, "enums", ""},
                                 {"d", 0, 1, 0, "bool", ""}};
  const auto knobs = ip::knob_rows_filter(rows);
  ASSERT_EQ(knobs.size(), 2u);
  EXPECT_EQ(knobs[0]->name, "b");
  EXPECT_EQ(knobs[1]->name, "c");
  // Five knobs in a 450-point card: one row at the full pitch; a long table wraps and is cut
  // at the card's bottom.
  const auto one = ip::generic_knob_layout({0, 0, 450, 300}, 32, 5);
  EXPECT_EQ(one.rows, 1u);
  EXPECT_FLOAT_EQ(one.pitch, 90.0f);
  EXPECT_EQ(one.drawn, 5u);
  const auto many = ip::generic_knob_layout({0, 0, 450, 300}, 32, 200);
  EXPECT_EQ(many.per_row, 8u);
  EXPECT_EQ(many.rows, 3u);
  EXPECT_EQ(many.drawn, 24u);
  EXPECT_EQ(ip::generic_knob_layout({0, 0, 450, 300}, 32, 0).drawn, 0u);
  // Labels wider than a knob's room keep the knobs their label's width apart.
  const auto wide = ip::generic_knob_layout({0, 0, 450, 300}, 32, 200, 72);
  EXPECT_EQ(wide.per_row, 5u);
  EXPECT_GE(wide.pitch, 80.0f);
  EXPECT_GE(ip::generic_knob_layout({0, 0, 450, 300}, 32, 5, 100).pitch, 108.0f);
  EXPECT_EQ(ip::own_panel("compressor"), &ip::compressor_panel);
  for (const char* t : {"Compressor", "", "utility", "no_such"}) EXPECT_EQ(ip::own_panel(t), nullptr);
}

// The compressor panel draws the gain the device applies: a steady level through the device
// comes out at the level its static curve gives.
TEST(InspectorCurves, CompressorCurveIsTheDevicesGain) {
  struct Setting {
    double threshold, ratio, knee, makeup;
  };
  for (const Setting& s : {Setting{-30, 4, 12, 3}, Setting{-18, 3, 0, 0}, Setting{-12, 20, 24, -6}}) {
    for (double in_db : {-50.0, -36.0, -30.0, -26.0, -20.0, -6.0, 0.0}) {
      std::unique_ptr<dsp::Processor> comp = dsp::create("compressor");
      ASSERT_TRUE(comp);
      comp->prepare(48000, 512);
      comp->set_params(dsp::ParamMap{{"threshold_db", s.threshold},
                                     {"ratio", s.ratio},
                                     {"knee_db", s.knee},
                                     {"makeup_db", s.makeup},
                                     {"attack_ms", 1.0},
                                     {"release_ms", 10.0},
                                     {"mix", 1.0}});
      const float level = static_cast<float>(std::pow(10.0, in_db / 20.0));
      std::vector<float> l(512), r(512);
      for (int block = 0; block < 40; ++block) {
        std::fill(l.begin(), l.end(), level);
        std::fill(r.begin(), r.end(), level);
        comp->process(l, r, dsp::BlockCtx{});
      }
      const double out_db = 20.0 * std::log10(l.back());
      EXPECT_NEAR(out_db, ip::comp_curve_db(in_db, s.threshold, s.ratio, s.knee, s.makeup), 0.02)
          << s.threshold << " " << s.ratio << " " << s.knee << " at " << in_db;
    }
  }
  // Points: both axes -60..6 over the rectangle; a ratio below 1 draws a straight line.
  const auto pts = ip::comp_curve_point({0, 0, 66, 66}, -60, 6, -18, 0.5, 0, 0);
  ASSERT_EQ(pts.size(), 161u);
  for (const auto& q : pts) EXPECT_NEAR(q.x + q.y, 66.0f, 1e-3f);
}

// The synth panel's filter picture is the response of the low-pass the synth runs: a sine
// through that section comes out at the level the picture draws.
TEST(InspectorCurves, FilterPictureIsTheSectionsGain) {
  const double sr = 48000;
  const ip::FreqAxis axis{0, 1000, 30, 20000};
  for (const auto& [cutoff, q] :
       {std::pair{1000.0f, 0.8f}, std::pair{6000.0f, 4.0f}, std::pair{200.0f, 0.3f}}) {
    const ip::FilterSpec lp{0, cutoff, 0, q};
    for (double hz : {100.0, 900.0, 1000.0, 3000.0, 6000.0, 12000.0}) {
      const float x = static_cast<float>(1000 * std::log(hz / 30) / std::log(20000.0 / 30));
      const float drawn = ip::filter_response_db({&lp, 1}, sr, {&x, 1}, axis).at(0);
      dsp::Biquad b;
      b.set(dsp::BiquadKind::LowPass, static_cast<float>(sr), cutoff, q, 0);
      // Levels as RMS over whole periods of the second half second (the first lets it settle).
      double in = 0, out = 0;
      for (int i = 0; i < 48000; ++i) {
        const float x_i = static_cast<float>(std::sin(2 * M_PI * hz * i / sr));
        const float y = b.step(x_i);
        if (i >= 24000) {
          in += static_cast<double>(x_i) * x_i;
          out += static_cast<double>(y) * y;
        }
      }
      EXPECT_NEAR(10 * std::log10(out / in), drawn, 0.02) << cutoff << " " << q << " at " << hz;
    }
  }
  EXPECT_TRUE(ip::biquad_chain_db({}, sr, axis, std::vector<float>{0, 500}) == (std::vector<float>{0, 0}));
}

// The clipper panel's curve is the device's transfer: a steady level comes out where the
// curve says (the device's oversampling filters pass a steady level unchanged).
TEST(InspectorCurves, ClipperCurveIsTheDevicesTransfer) {
  struct Setting {
    double ceiling_db, shape;
  };
  for (const Setting& s : {Setting{-6, 0}, Setting{-6, 0.5}, Setting{-1, 1}, Setting{-12, 0.3}}) {
    for (double x : {0.1, 0.3, 0.45, 0.5, 0.7, 0.9, 1.0}) {
      std::unique_ptr<dsp::Processor> clip = dsp::create("clipper");
      ASSERT_TRUE(clip);
      clip->prepare(48000, 256);
      clip->set_params(dsp::ParamMap{{"input_db", 0.0},
                                     {"ceiling_db", s.ceiling_db},
                                     {"shape", s.shape},
                                     {"output_db", 0.0},
                                     {"delta", 0.0}});
      std::vector<float> l(256), r(256);
      for (int block = 0; block < 40; ++block) {
        std::fill(l.begin(), l.end(), static_cast<float>(x));
        std::fill(r.begin(), r.end(), static_cast<float>(x));
        clip->process(l, r, dsp::BlockCtx{});
      }
      const double c = std::pow(10.0, s.ceiling_db / 20);
      EXPECT_NEAR(l.back(), ip::clip_transfer(x, c, s.shape), 0.003)
          << s.ceiling_db << " " << s.shape << " at " << x;
    }
  }
  // Shape 1 starts the knee at zero: c × tanh(x / c); shape 0 is the diagonal, then flat.
  EXPECT_NEAR(ip::clip_transfer(0.3, 0.5, 1), 0.5 * std::tanh(0.6), 1e-12);
  EXPECT_DOUBLE_EQ(ip::clip_transfer(0.3, 0.5, 0), 0.3);
  EXPECT_DOUBLE_EQ(ip::clip_transfer(1.3, 0.5, 0), 0.5);
  const auto curve = [](::panels::Rect r, double c, double shape) {
    const double key[] = {c, shape, r.left, r.top, r.right, r.bottom};
    return app::inspector::classic::clip_curve(key, 2, c, shape, r, 2);
  };
  const auto pts = curve({0, 0, 160, 100}, 1.0, 0);
  ASSERT_EQ(pts.size(), 161u);
  EXPECT_FLOAT_EQ(pts[160].y, 50.0f);  // ceiling 0 dB sits at half the height
  // The kept curve is only handed back for the same key: a softer knee or another box moves it.
  EXPECT_NE(curve({0, 0, 160, 100}, 1.0, 1)[70].y, pts[70].y);
  EXPECT_FLOAT_EQ(curve({0, 0, 160, 200}, 1.0, 0)[160].y, 100.0f);
  EXPECT_EQ(curve({0, 0, 160, 100}, 1.0, 0).size(), 161u);
  EXPECT_EQ(ip::oversampling_text(48000), "1.0 ms \u00b7 48 smp");
  EXPECT_EQ(ip::oversampling_text(44100), "1.1 ms \u00b7 48 smp");
  EXPECT_EQ(ip::reduction_text(0.04f), "0.0 dB");
  EXPECT_EQ(ip::reduction_text(0.05f), "-0.1 dB");
  EXPECT_EQ(ip::reduction_text(0.06f), "-0.1 dB");
}

TEST(InspectorCurves, TransientHitScalesWithTheAttack) {
  const panels::Rect r{0, 0, 600, 100};
  auto peak = [&](double attack, double sustain, bool shaped) {
    float top = 100;
    for (const auto& q : ip::transient_hit_points(r, attack, sustain, shaped)) top = std::min(top, q.y);
    return (100 - top) / 100;
  };
  EXPECT_NEAR(peak(0, 0, false), 0.73, 0.01);
  EXPECT_NEAR(peak(0, 0, true), peak(0, 0, false), 1e-6);
  EXPECT_NEAR(peak(12, 0, false), 0.18, 0.015);
  EXPECT_NEAR(peak(12, 0, true), 0.53, 0.02);
  EXPECT_NEAR(peak(-6, 0, false), 0.73, 0.01);
  EXPECT_NEAR(peak(-6, 0, true), 0.48, 0.02);
  // A body cut: the same for the first 30 ms, far below after 80 ms.
  const auto in = ip::transient_hit_points(r, 0, -24, false), out = ip::transient_hit_points(r, 0, -24, true);
  const std::size_t n = in.size() - 1;
  const std::size_t at_20ms = static_cast<std::size_t>(std::sqrt(0.02 / 0.3) * n);
  const std::size_t at_150ms = static_cast<std::size_t>(std::sqrt(0.15 / 0.3) * n);
  EXPECT_FLOAT_EQ(in[at_20ms].y, out[at_20ms].y);
  EXPECT_GT(out[at_150ms].y - in[at_150ms].y, 10.0f);
}

// The tremolo picture spans what the device does to a steady level: from 1 − mix × depth up
// to 1 for each shape.
TEST(InspectorCurves, TremoloPictureSpansTheDevicesGain) {
  for (int shape = 0; shape < 4; ++shape) {
    std::unique_ptr<dsp::Processor> trem = dsp::create("tremolo");
    ASSERT_TRUE(trem);
    trem->prepare(48000, 480);
    trem->set_params(dsp::ParamMap{{"rate_hz", 5.0},
                                   {"sync", 0.0},
                                   {"depth", 0.6},
                                   {"shape", double(shape)},
                                   {"phase", 0.0},
                                   {"smooth_ms", 0.0},
                                   {"mix", 0.8}});
    float lo = 10, hi = -10;
    std::vector<float> l(480), r(480);
    for (int block = 0; block < 200; ++block) {
      std::fill(l.begin(), l.end(), 0.5f);
      std::fill(r.begin(), r.end(), 0.5f);
      trem->process(l, r, dsp::BlockCtx{});
      if (block >= 20)
        for (float v : l) {
          lo = std::min(lo, v / 0.5f);
          hi = std::max(hi, v / 0.5f);
        }
    }
    float clo = 10, chi = -10;
    for (int i = 0; i <= 1000; ++i) {
      const float g = ip::tremolo_gain(shape, 0.8f, 0.6f, 0, 0, i / 1000.0f);
      clo = std::min(clo, g);
      chi = std::max(chi, g);
    }
    EXPECT_NEAR(hi, chi, 0.01) << shape;
    EXPECT_NEAR(lo, clo, 0.01) << shape;
  }
}

TEST(InspectorCurves, NoteLengthsAndEnvelope) {
  const std::pair<double, const char*> cases[] = {
      {4, "1 bar"}, {8, "2 bars"},     {1, "1/4"},     {2, "1/2"},           {3, "1/2."},
      {6, "1/1."},  {1.0 / 3, "1/12"}, {0.3, "1/20."}, {0.35, "0.35 beats"}, {0, "0.00 beats"}};
  for (const auto& [beats, text] : cases) EXPECT_EQ(ip::note_length_label(beats), text) << beats;
  // a = 100, d = 200, r = 300: hold 150, total 750; the decay ends at the sustain level.
  const panels::Rect E{0, 0, 750, 100};
  const auto decay = ip::decay_curve_points(E, 100, 200, 0.5, 750);
  ASSERT_EQ(decay.size(), 24u);
  EXPECT_NEAR(decay.back().x, 300.0f, 1e-3f);
  EXPECT_NEAR(decay.back().y, 100 - 100 * (0.5 + std::exp(-4.0) * 0.5), 1e-3);
  const auto release = ip::release_curve_points(E, 100, 200, 150, 300, 0.5, 750);
  EXPECT_NEAR(release.back().x, 750.0f, 1e-3f);
  EXPECT_NEAR(release.back().y, 100 - 100 * 0.5 * std::exp(-6.9), 1e-3);
}

TEST(InspectorCurves, PictureCurvesAndTexts) {
  const panels::Rect r{0, 0, 600, 100};
  // Gate pattern 9 is pattern 7; a step is open only for its first 80 %.
  const auto gate = ip::pump_gate_points(r, false, 9, 1.0, 16);
  ASSERT_EQ(gate.size(), 601u);
  const auto level = [&](std::size_t i) { return 1.0f - gate[i].y / 100.0f; };
  EXPECT_FLOAT_EQ(level(0), 1.0f);    // step 0 of "XXX.XX.XXXX.X.X." open
  EXPECT_FLOAT_EQ(level(36), 0.0f);   // step 0 at 96 %: closed
  EXPECT_FLOAT_EQ(level(115), 0.0f);  // step 3 closed
  const auto pump = ip::pump_gate_points(r, true, 4, 1.0, 1);
  EXPECT_NEAR(pump.front().y, 100.0f, 1e-3f);  // the squared half sine is zero at both ends
  EXPECT_NEAR(pump[300].y, 0.0f, 1e-2f);
  const auto gain = ip::band_gain_points({0, 0, 80, 36}, 18, 1.0);
  EXPECT_NEAR(gain[20].y, 18 - 0.5 * 36 * 15.6 / 18, 1e-3);  // -60 dB: the most lift
  EXPECT_NEAR(gain[50].y, 18.0f, 1e-4f);                     // -30 dB: untouched
  EXPECT_NEAR(gain[0].y, 18.0f, 1e-4f);
  // A shift of 500 Hz: 2000 Hz would move past 2400 and is not drawn, nor moved down instead.
  EXPECT_EQ(ip::moved_partials(2000, 500, false, 2400), std::vector<double>{});
  EXPECT_EQ(ip::moved_partials(1800, 500, false, 2400), std::vector<double>{2300});
  EXPECT_EQ(ip::moved_partials(200, 500, true, 2400), std::vector<double>{700});
  EXPECT_EQ(ip::moved_partials(1000, 500, true, 2400), (std::vector<double>{1500, 500}));
  const auto decay = ip::decay_line_points({0, 0, 100, 60}, 4, 4, 2, false);
  EXPECT_NEAR(decay[50].y, 60.0f, 1e-4f);  // -60 dB exactly at the decay time
  const auto wave = ip::osc_wave_points({0, 0, 100, 100}, 1, 100);
  EXPECT_NEAR(wave[10].y, 50 - 42.0f, 1e-4f);
  // Spectrum points from -84 dB (bottom) to -6 dB (top): silence sits 2 % of the height
  // below the bottom, louder than the top stays at the top.
  const float levels[] = {-140, -84, -45, -6, 10};
  const auto spectrum = ip::spectrum_points(levels, {0, 0, 500, 100}, -84, -6);
  ASSERT_EQ(spectrum.size(), 5u);
  const float spectrum_y[] = {102, 100, 50, 0, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(spectrum[i].x, 100.0f * static_cast<float>(i) + 50, 1e-3f) << i;
    EXPECT_NEAR(spectrum[i].y, spectrum_y[i], 1e-3f) << i;
  }
  EXPECT_EQ(ip::fmt_ms(9.999), "10.00 ms");
  EXPECT_EQ(ip::fmt_ms(10), "10.0 ms");
  EXPECT_EQ(ip::fmt_ms(100), "100 ms");
  EXPECT_EQ(ip::fmt_early(0.02), "2 %");
  EXPECT_EQ(ip::fmt_early(0.981), "early only");
  EXPECT_EQ(ip::fmt_mono_below(19.99), "off");
  EXPECT_EQ(ip::fmt_mono_below(20), "20.0 Hz");
  EXPECT_EQ(ip::fmt_signed_pct(0.25), "+25 %");
  for (int shape = 0; shape < 4; ++shape) {
    float lo = 2, hi = -1;
    for (int i = 0; i <= 400; ++i) {
      const float g = ip::tremolo_gain(shape, 0.5f, 0.8f, 0, 0, i / 400.0f);
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
    EXPECT_NEAR(hi, 1.0f, 1e-4f) << shape;
    EXPECT_NEAR(lo, 1.0f - 0.5f * 0.8f, 0.02f) << shape;
  }
  for (int i = 0; i <= 100; ++i) {
    EXPECT_GE(ip::flanger_delay(3, 1, 90, false, 1, i / 100.0f), 0.02f);
    EXPECT_LE(std::fabs(ip::flanger_delay(3, 0.5f, 0, true, 0, i / 100.0f)), 1.5f + 1e-5f);
  }
}

// A hosted plugin's body lists every parameter the plugin reports, with its own text and unit.
TEST_F(Inspector, HostedPluginListsEveryParameterWithTextAndUnit) {
  auto host = add_hosted_thing();
  ASSERT_FALSE(host->loaded.empty());
  host->loaded.back().plugin->rows = {
      {0, "Gain", 0.5, 0.5, "-6.0", "dB"}, {1, "Tone", 0.25, 0.0, "Dark", ""}, {2, "Mix", 1.0, 1.0, "", "%"}};
  Toolkit tk;
  const auto draw = hosted_inspector();
  insp::record_texts(true);
  tk.frame(*app_, 0, 0, false, draw);
  const std::vector<Sent> asked = take_sent();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].name, "fx_params");
  EXPECT_EQ(asked[0].args, (Json{{"target", track_}, {"plugin", "fx_ext"}}));
  EXPECT_NE(
      std::find(insp::recorded_texts().begin(), insp::recorded_texts().end(), "Reading parameters\u2026"),
      insp::recorded_texts().end());
  forward();
  tk.frame(*app_, 0, 0, false, draw);
  const std::vector<std::string> texts = insp::recorded_texts();
  insp::record_texts(false);
  const std::vector<std::string> expected = {"Gain", "-6.0 dB", "Tone", "Dark", "Mix", "1.000"};
  auto at = std::search(texts.begin(), texts.end(), expected.begin(), expected.end());
  EXPECT_NE(at, texts.end()) << ::testing::PrintToString(texts);
  EXPECT_TRUE(take_sent().empty());  // the list is fresh: no second request

  // A value typed on Gain's bar after Ctrl+click, Return sending it as an edit of its own: a
  // percent of the range as a number, the plugin's own words ("-18 dB") as they are, for the
  // plugin to read (this one reads none, and the refusal is said).
  ImGuiIO& io = ImGui::GetIO();
  const int enter = app::shell::key_codes::k_enter;
  io.KeyMap[ImGuiKey_Enter] = enter;
  const auto type_on_gain = [&](const char* text) {
    io.KeyCtrl = true;
    for (const bool down : {false, true, false}) tk.frame(*app_, 1110, 111, down, draw);
    io.KeyCtrl = false;
    tk.frame(*app_, 1110, 111, false, draw);
    io.AddInputCharactersUTF8(text);
    tk.frame(*app_, 1110, 111, false, draw);
    for (const bool down : {true, false}) {
      io.KeysDown[enter] = down;
      tk.frame(*app_, 1110, 111, false, draw);
    }
    std::vector<Sent> typed;
    for (Sent& r : take_sent())
      if (r.name == "fx_set") typed.push_back(std::move(r));
    return typed;
  };
  for (const auto& [text, sent] :
       {std::pair{"25 %", Json{{"Gain", 0.25}}}, std::pair{"-18 dB", Json{{"Gain", "-18 dB"}}}}) {
    const std::vector<Sent> typed = type_on_gain(text);
    ASSERT_EQ(typed.size(), 1u) << text;
    EXPECT_EQ(typed[0].args["params"], sent);
    EXPECT_EQ(typed[0].args["gesture"].get<std::string>().rfind("ui-", 0), 0u);
    forward();
  }
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text, "'Thing' cannot read '-18 dB' as a value of Gain");

  // The header's isolation toggle moves the plugin in process and says so.
  tk.frame(*app_, 1247, 84, false, draw);
  tk.frame(*app_, 1247, 84, true, draw);
  tk.frame(*app_, 1247, 84, false, draw);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!app_->reply_fns.empty() && std::chrono::steady_clock::now() < until) {
    app_->drain_replies();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text,
            "Thing now runs inside Tembrix: lowest overhead, but a crash in it would take the session down");
  EXPECT_FALSE(engine_->project().tracks.at(0).chain.at(2).isolate);

  const insp::ExtParamList& cached = test_app::inspector_view(*app_).record().ext_params.at("fx_ext");
  ASSERT_EQ(cached.rows.size(), 3u);
  EXPECT_EQ(cached.rows[0].unit, "dB");
  EXPECT_EQ(cached.rows[2].text, "");

  // The Presets toggle puts the presets panel in place of the list; it asks for the plugin's
  // presets and shows the engine's answer.
  app::presets_ui::reset_presets_state();
  tk.frame(*app_, 990, 84, false, draw);
  const app::editor::DrawnTooltip& tip = app::editor::last_drawn_tooltip();
  EXPECT_EQ(tip.title, "Presets");
  EXPECT_EQ(tip.explanation,
            "The sounds inside this plugin: its own programs, preset files on this computer and your "
            "snapshots.");
  tk.frame(*app_, 990, 84, true, draw);
  tk.frame(*app_, 990, 84, false, draw);
  EXPECT_TRUE(app::presets_ui::presets_open("fx_ext"));
  tk.frame(*app_, 0, 0, false, draw);
  // The open toggle is an accent chip with dark text, not the pale selected pill.
  EXPECT_GT(test_app::painted(0x17140e, 940, 40, 1040, 110), 0u);
  EXPECT_EQ(test_app::painted(0x534837, 800, 0, 1300, 600), 0u);
  const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!app_->reply_fns.empty() && std::chrono::steady_clock::now() < listed) {
    app_->drain_replies();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(app::presets_ui::cached_list("fx_ext").has_value());
  app::presets_ui::toggle_presets(true, "fx_ext");
  EXPECT_FALSE(app::presets_ui::presets_open("fx_ext"));
  EXPECT_TRUE(take_sent().empty());
  app::presets_ui::reset_presets_state();
}

// A hosted plugin with more parameters than the body holds draws only the rows in view, and
// the list scrolls to the last one.
TEST_F(Inspector, HostedPluginParameterListScrollsToItsLastRow) {
  auto host = add_hosted_thing();
  ASSERT_FALSE(host->loaded.empty());
  for (std::uint32_t i = 0; i < 80; ++i)
    host->loaded.back().plugin->rows.push_back({i, "Param " + std::to_string(i), 0.5, 0.5, "", ""});
  Toolkit tk;
  const auto draw = hosted_inspector();
  auto shown = [](const std::string& name) {
    const std::vector<std::string>& t = insp::recorded_texts();
    return std::find(t.begin(), t.end(), name) != t.end();
  };
  tk.frame(*app_, 0, 0, false, draw);
  forward();
  insp::record_texts(true);
  tk.frame(*app_, 1000, 400, false, draw);
  EXPECT_TRUE(shown("Param 0"));
  EXPECT_FALSE(shown("Param 79"));
  for (int i = 0; i < 20; ++i) {
    insp::record_texts(true);
    ImGui::GetIO().MouseWheel = -10;
    tk.frame(*app_, 1000, 400, false, draw);
  }
  EXPECT_TRUE(shown("Param 79"));
  EXPECT_FALSE(shown("Param 0"));
  insp::record_texts(false);
}

TEST(InspectorRules, LimiterTexts) {
  EXPECT_EQ(ip::limiter_tile_text(true, -1.26, "dBTP"), "-1.3 dBTP");
  EXPECT_EQ(ip::limiter_tile_text(true, -90, "LUFS"), "-90.0 LUFS");
  EXPECT_EQ(ip::limiter_tile_text(true, -90.1, "LUFS"), "\u2014  LUFS");
  EXPECT_EQ(ip::limiter_tile_text(false, -3, "dBTP"), "\u2014  dBTP");
  EXPECT_EQ(ip::lookahead_text(48000), "5 ms \u00b7 240 smp");
  EXPECT_EQ(ip::lookahead_text(44100), "5 ms \u00b7 220 smp");
  EXPECT_EQ(ip::own_panel("limiter"), &ip::limiter_panel);
}

TEST(InspectorRules, SmallKnobScalesAndNoteStops) {
  EXPECT_NEAR(ip::scale_denorm(ip::k_log, 20, 20000, 95.0 / 190), 632.46, 0.01);
  EXPECT_NEAR(ip::scale_denorm(ip::k_log, 20, 20000, 115.0 / 230), 632.46, 0.01);
  EXPECT_DOUBLE_EQ(ip::scale_norm(ip::k_sqrt, 0, 1, 0.25), 0.5);
  EXPECT_DOUBLE_EQ(ip::scale_denorm(ip::k_sqrt, 0, 1, 0.5), 0.25);
  EXPECT_DOUBLE_EQ(ip::scale_norm(ip::k_linear, -12, 12, 0), 0.5);
  EXPECT_DOUBLE_EQ(ip::scale_norm(ip::k_linear, 0, 1, 7), 1.0);  // clamped
  const double stops[] = {0.25, 0.5, 1, 2};
  EXPECT_EQ(ip::nearest_stop(stops, 0.5), 1u);
  EXPECT_EQ(ip::nearest_stop(stops, 0.75), 1u);  // a tie takes the lower stop
  EXPECT_EQ(ip::nearest_stop(stops, 1.4), 2u);
  EXPECT_EQ(ip::nearest_stop(stops, 99), 3u);
  EXPECT_EQ(ip::nearest_stop({}, 1), 0u);
}

TEST(InspectorRules, GridAndBadgeTexts) {
  std::vector<float> values;
  for (const ip::GridLine& g : ip::db_grid_lines({0, 0, 100, 330}, -60, 6, 12)) values.push_back(g.db);
  EXPECT_EQ(values, (std::vector<float>{0, -12, -24, -36, -48}));  // -60 lies on the floor
  const auto lines = ip::db_grid_lines({0, 0, 100, 330}, -60, 6, 12);
  // A whole number: the draw list's lines add the half pixel that centres them on a pixel row.
  EXPECT_FLOAT_EQ(lines[0].y, std::round(330 - 330 * 60.0f / 66));
  EXPECT_TRUE(ip::db_grid_lines({0, 0, 100, 10}, -60, 6, 12).empty());  // all within 6 points of an edge
  // A line whose pixel row is centred 6.5 points below the top is drawn; one 6 points above the
  // bottom (centre 5.5 above it) is not.
  const auto edges = ip::db_grid_lines({0, 0, 100, 120}, 0, 20, 1);
  ASSERT_FALSE(edges.empty());
  EXPECT_EQ(edges.front().db, 19);
  EXPECT_FLOAT_EQ(edges.front().y, 6);
  EXPECT_EQ(edges.back().db, 2);
  EXPECT_EQ(ip::gr_badge_text(0.04f), "0.0");
  EXPECT_EQ(ip::gr_badge_text(0.06f), "-0.1");
  EXPECT_EQ(ip::gr_badge_text(12.34f), "-12.3");
  EXPECT_EQ(ip::own_panel("gate"), &ip::gate_panel);
  // The gate's light: lit while the transport plays, bypassed too (its accent then grey);
  // from exactly 1 dB of reduction it reads CLOSED.
  {
    namespace th = ::panels::theme;
    const th::Color green = th::rgb(0x58, 0xb9, 0x8a), grey = th::rgb(0x6e, 0x75, 0x7f);
    const th::Color white = th::rgb(255, 255, 255), dim = th::rgb(0x9a, 0xa0, 0xa9);
    const th::Color unlit = th::rgb(0x2a, 0x2e, 0x33), box = th::rgb(0x0d, 0x0e, 0x10);
    const struct {
      float reduction;
      bool playing;
      th::Color accent;
      const char* label;
      th::Color fill, text;
    } lights[] = {
        {0.0f, true, green, "OPEN", th::mix(box, green, 0.45f), white},
        {0.99f, true, grey, "OPEN", th::mix(box, grey, 0.45f), white},
        {0.0f, false, green, "OPEN", unlit, dim},
        {1.0f, true, green, "CLOSED", unlit, dim},
        {12.0f, false, green, "CLOSED", unlit, dim},
    };
    for (const auto& c : lights) {
      const ip::GateLight got = ip::gate_light(c.reduction, c.playing, c.accent);
      EXPECT_STREQ(got.label, c.label) << c.reduction << " " << c.playing;
      EXPECT_EQ(got.fill, c.fill) << c.reduction << " " << c.playing;
      EXPECT_EQ(got.text, c.text) << c.reduction << " " << c.playing;
    }
  }
  EXPECT_EQ(ip::own_panel("synth"), &ip::synth_panel);
  // The FET's ratio: the nearest step by ratio, ALL whatever the ratio holds.
  EXPECT_EQ(ip::fet_ratio_step(6, false), 1u);
  EXPECT_EQ(ip::fet_ratio_step(16, false), 3u);
  EXPECT_EQ(ip::fet_ratio_step(0, false), 0u);
  EXPECT_EQ(ip::fet_ratio_step(12, true), 4u);
  EXPECT_STREQ(ip::fet_colour_word(false, 0.9f), "rises with GR");
  EXPECT_STREQ(ip::fet_colour_word(true, 0.5f), "gritty");
  EXPECT_EQ(ip::opto_release_text(false, 0.5f), "release 1-5 s");
  EXPECT_EQ(ip::opto_release_text(true, 1.7f), "release 5.0 s");
  EXPECT_EQ(ip::opto_release_text(true, 0), "release 1.0 s");
  EXPECT_EQ(ip::opto_note(true, nullptr), "");
  const std::size_t lengths[] = {16};
  dsp::tap::FxTap tap(dsp::tap::make_rings(lengths));
  tap.set_bin(0, 0.3f);
  EXPECT_EQ(ip::opto_note(true, &tap), "");  // exactly 0.3 dB: no note
  tap.set_bin(0, 0.31f);
  tap.set_bin(2, 3.2f);
  tap.set_bin(3, 1.26f);
  EXPECT_EQ(ip::opto_note(true, &tap), "HOLDING 1.3 dB \u00b7 LETS GO OVER 3.2 s");
  EXPECT_EQ(ip::opto_note(false, &tap), "");
}

// The level trace's fill lies under its curve and the gain reduction's between the top edge and
// its curve: across a step from silence to full level (and from no reduction to 12 dB) no fill
// vertex stands off the curve before the step.
TEST(InspectorRules, TraceFillsFollowTheirCurves) {
  test_app::HeadlessUi ui(600, 400);
  const std::size_t lengths[] = {256, 256, 256};
  dsp::tap::FxTap tap(dsp::tap::make_rings(lengths));
  for (int i = 0; i < 240; ++i) {
    tap.ring(0).write(i < 120 ? 0.0f : 1.0f);
    tap.ring(2).write(i < 120 ? 0.0f : 12.0f);
  }
  // 240 values two points apart: the step lies between x = 238 and x = 240.
  const ip::TracePlot plot{&tap, {0, 100, 478, 300}, 240, -60, 6};
  const auto in = panels::theme::rgb(0x6f, 0x78, 0x86), gr = panels::theme::rgb(0xe0, 0x6a, 0x4a);
  ui.frame({}, [&](const app::views::Area&) {
    ip::paint_level_trace(plot, 0, in, 0.3f, 0.7f);
    ip::paint_gr_trace(plot, 2, gr);
  });
  const std::uint32_t in_fill = IM_COL32(0x6f, 0x78, 0x86, 77), gr_fill = IM_COL32(0xe0, 0x6a, 0x4a, 107);
  EXPECT_EQ(test_app::painted_packed(in_fill, 0, 100, 239, 299), 0u) << "silence is filled at the floor only";
  EXPECT_GT(test_app::painted_packed(in_fill, 240, 100, 478, 130), 0u) << "0 dB is filled from the curve";
  EXPECT_EQ(test_app::painted_packed(gr_fill, 0, 101, 239, 300), 0u) << "no reduction hangs at the top";
  EXPECT_GT(test_app::painted_packed(gr_fill, 240, 130, 478, 140), 0u) << "12 dB hangs 36 points down";
}

// The meter columns and the readout's bar are outlined on whole pixels where a wide panel's
// graph height makes their edges fractional: a graph 255 high gives columns 136.5 wide, so the
// left column ends at 146.5, the right one starts at 513.5 and the bar starts at 162.5; each
// of those sides strokes one pixel column (centre at a whole number + 0.5).
TEST(InspectorRules, MeterOutlinesLieOnWholePixels) {
  test_app::HeadlessUi ui(700, 400);
  ui.frame({}, [&](const app::views::Area&) {
    const ip::MeterColumns m = ip::split_meter_area({10, 10, 650, 265}, true);
    ip::paint_level_meter(m.middle, "GAIN REDUCTION", false, nullptr, panels::theme::rgb(0, 0, 0), 0, 12);
  });
  const ImU32 line = panels::theme::packed(panels::theme::k_line);
  struct Side {
    const char* what;
    // Across the side; along it, the straight stretch between the corners' ends (the bar's
    // corners of radius 2 end in vertices 1.5 points either side of its line).
    float from, to, lo, hi, centre;
  };
  for (const Side e : {Side{"left column's right side", 142, 151, 14.2f, 260.8f, 146.5f},
                       Side{"right column's left side", 510, 518, 14.2f, 260.8f, 514.5f},
                       Side{"bar's left side", 161.9f, 165.1f, 47.1f, 52.9f, 163.5f}}) {
    const auto middle = test_app::side_middle({line, 0xffffffffu, true, e.from, e.to, e.lo, e.hi});
    ASSERT_TRUE(middle) << e.what;
    EXPECT_NEAR(*middle, e.centre, 0.01) << e.what;
  }
}

// A frequency grid draws all its lines before its numbers, so that no line (here the 200 Hz
// one, 15 points right of 100 Hz) runs through a number.
TEST(InspectorRules, FrequencyGridNumbersLieOverEveryLine) {
  test_app::HeadlessUi ui(600, 400);
  ui.frame({}, [&](const app::views::Area&) {
    ip::kit::freq_axis(ImGui::GetWindowDrawList(), {0, 0, 150, 100}, {0, 150, 20, 20000});
  });
  const auto packed = [](std::uint32_t rgb) {
    return IM_COL32(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff, 255);
  };
  std::size_t index = 0, last_line = 0, first_number = SIZE_MAX;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      ++index;
      if (v.col == packed(0x25282d) || v.col == packed(0x1a1c20)) last_line = index;
      if (v.col == packed(0x9aa0a9) && first_number == SIZE_MAX) first_number = index;
    }
  ASSERT_GT(last_line, 0u);
  ASSERT_NE(first_number, SIZE_MAX);
  EXPECT_LT(last_line, first_number);
}

// A hosted bar's typed value: where the plugin gives its own text, the field starts with the text
// shown and reads a percent of the range, any other text being the plugin's to read (none here);
// where the bar shows the value, the value itself.
TEST(InspectorRules, HostedBarsReadATypedPercentOrTheirValue) {
  insp::ExtParam text_row{"Gain", "dB", "-6.0", 0.5, 0, 1, 0.5};
  insp::ExtParam plain_row{"Mix", "%", "", 0.25, 0, 2, 1};
  EXPECT_EQ(insp::ext_typed_text(text_row), insp::ext_value_text(text_row));
  EXPECT_EQ(insp::ext_typed_text(plain_row), "0.250");
  const struct {
    const insp::ExtParam* row;
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {&text_row, "25 %", 0.25}, {&text_row, "150 %", 1.0}, {&text_row, "25", {}},  {&text_row, "-6 dB", {}},
      {&text_row, "loud", {}},   {&plain_row, "0.5", 0.5},  {&plain_row, "3", 2.0}, {&plain_row, "50 %", {}},
  };
  for (const auto& c : cases) {
    const std::optional<double> v = insp::read_ext_value(*c.row, c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_NEAR(*v, *c.value, 1e-12) << c.text;
    }
  }
}

TEST(InspectorRules, ParamListReadsWhatItGets) {
  const auto rows = insp::read_param_list(
      Json::parse(R"([{"name": "Cut", "value": 2, "min": 1, "max": 3, "default": 1.5, "unit": "Hz",
                       "text": "2 Hz"}, {"name": 7, "value": "x"}, 12])"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Cut");
  EXPECT_DOUBLE_EQ(rows[0].value, 2.0);
  EXPECT_DOUBLE_EQ(rows[0].default_value, 1.5);
  EXPECT_EQ(insp::ext_value_text(rows[0]), "2 Hz Hz");
  EXPECT_EQ(rows[1].name, "");
  EXPECT_DOUBLE_EQ(rows[1].max, 1.0);
  EXPECT_EQ(insp::ext_value_text(rows[2]), "0.000");
  EXPECT_TRUE(insp::read_param_list(Json::object()).empty());
}

// A plugin that prints its values as bare floats is shown in its unit's usual decimals; a
// text of its own words stands as it is.
TEST(InspectorRules, HostedRowsShowBareNumbersWithoutFloatNoise) {
  const std::pair<insp::ExtParam, const char*> cases[] = {
      {{"Threshold", "dB", "-15.999999"}, "-16.0 dB"},
      {{"Threshold", "dB", "0.000000"}, "0.0 dB"},
      {{"Attack", "ms", "10.000000"}, "10.0 ms"},
      {{"Release", "ms", "250.000000"}, "250 ms"},
      {{"Cutoff", "Hz", "1234.500000"}, "1.23 kHz"},
      {{"Mix", "%", "49.999996"}, "50 %"},
      {{"Knee", "", "0.000000"}, "0.00"},
      {{"Mode", "", "Off"}, "Off"},
      {{"Ceiling", "dB", "-inf"}, "-inf dB"},
  };
  for (const auto& [row, text] : cases) EXPECT_EQ(insp::ext_value_text(row), text) << row.text;
}

// A community plugin's automatic panel: the test hooks print the rectangle it is drawn in
// (its description fitted into the body less 8 points a side) and set values once per run;
// values travel normalised 0..1 from each row's range.
// The hooks read the environment, and so do the engine's threads: changing it while another
// thread reads it can crash, so the variables are set before the engine starts and cleared
// only once it has stopped.
class InspectorHooks : public Inspector {
 protected:
  void SetUp() override {
    setenv("TEMBRIX_DEMO_PANEL_RECT", "1", 1);
    setenv("TEMBRIX_DEMO_FX_SET", "cutoff=10020, drive=4, other=1", 1);
    Inspector::SetUp();
  }
  void TearDown() override {
    snapshot_.reset();
    sink_.reset();
    app_.reset();
    engine_.reset();
    unsetenv("TEMBRIX_DEMO_PANEL_RECT");
    unsetenv("TEMBRIX_DEMO_FX_SET");
  }
};

TEST_F(InspectorHooks, CommunityPanelHooksAndNormalisedEdits) {
  EXPECT_EQ(app::demo::fx_set_pieces(" cutoff = 1000 , bad, q=x, drive=0.5,=3, w=inf"),
            (std::vector<std::pair<std::string, double>>{{"cutoff", 1000}, {"drive", 0.5}}));
  const dsp::ParamSpec specs[] = {{"cutoff", 20, 20020, 1000, "Hz", ""}, {"drive", 0, 2, 0, "", ""}};
  model::Plugin dev;
  dev.id = "fx_c";
  dev.kind = model::PluginKind::external;
  dev.type = "tmb:fuzz";
  dev.name = "Fuzz";
  const std::vector<insp::ExtParam> rows = {{"cutoff", "Hz", "", 0.5, 0, 1, 0}};
  Toolkit tk;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i)
    tk.frame(*app_, 0, 0, false, [&] {
      insp::community::community_panel(*sink_, test_app::inspector_view(*app_).record(),
                                       {800, 100, 1300, 500}, track_, dev, specs, rows, std::nullopt, 0);
    });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "tmb-panel-rect 830 142 1270 458\n");  // 220 x 158 at twice its size
  const std::vector<Sent> sent = take_sent();
  // One fx_set per setting, in order; the unknown name sends nothing.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args, (Json{{"target", track_}, {"plugin", "fx_c"}, {"params", {{"cutoff", 0.5}}}}));
  EXPECT_EQ(sent[1].args, (Json{{"target", track_}, {"plugin", "fx_c"}, {"params", {{"drive", 1.0}}}}));
  const auto last = insp::community::last_panel(test_app::inspector_view(*app_).record());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, "tmb:fuzz");
  EXPECT_EQ(last->right, 1270u);
}

// Showing 65 devices one after the other keeps only the last one's panel state.
TEST_F(Inspector, PanelStatesStayBounded) {
  Toolkit tk;
  model::Plugin d = device(1);
  for (int i = 0; i < 65; ++i) {
    d.id = "fx_" + std::to_string(i);
    tk.frame(*app_, 0, 0, false, [&] { device_panel({0, 0, 600, 400}, track_, d); });
    EXPECT_EQ(ip::panel_state_count(test_app::inspector_view(*app_).record()),
              i < 64 ? static_cast<std::size_t>(i + 1) : 1u);
  }
  EXPECT_TRUE(take_sent().empty());
}

// The delay picture places its repeats where the device's echoes come out: a short burst
// through the device is heard again at each repeat's time, each repeat quieter than the one
// before by what the picture draws.
TEST(InspectorCurves, DelayRepeatsAreTheDevicesEchoes) {
  struct Setting {
    double time_ms, feedback, feel;
    int style;
  };
  for (const Setting& s : {Setting{100, 0.5, 0, 0}, Setting{80, 0.7, 20, 0}, Setting{120, 0.4, 0, 4}}) {
    dsp::ParamMap params{{"time_ms", s.time_ms},
                         {"sync", 0.0},
                         {"feedback", s.feedback},
                         {"ping_pong", 0.0},
                         {"low_cut", 20.0},
                         {"high_cut", 20000.0},
                         {"mix", 1.0},
                         {"style", double(s.style)},
                         {"feel", s.feel},
                         {"saturation", 0.0},
                         {"wobble", 0.0},
                         {"duck", 0.0},
                         {"width", 1.0},
                         {"heads", 6.0}};
    std::unique_ptr<dsp::Processor> echo = dsp::create("delay");
    ASSERT_TRUE(echo);
    echo->prepare(48000, 480);
    echo->set_params(params);
    std::vector<float> outl, outr;
    std::vector<float> l(480), r(480);
    for (int block = 0; block < 200; ++block) {
      for (int i = 0; i < 480; ++i) {
        const int n = block * 480 + i;
        // 4 ms of 1 kHz after 100 ms of silence (the smoothers settle first).
        const float x =
            n >= 4800 && n < 4992 ? 0.5f * std::sin(2 * 3.14159265f * 1000 * (n - 4800) / 48000.0f) : 0;
        l[i] = r[i] = x;
      }
      echo->process(l, r, dsp::BlockCtx{});
      outl.insert(outl.end(), l.begin(), l.end());
      outr.insert(outr.end(), r.begin(), r.end());
    }
    const auto reps = dsp::echo::repeats(params, 120, 1.0);
    ASSERT_GE(reps.size(), 3u);
    // The loudest sample within 8 ms after each repeat's start, and nothing before the first.
    auto peak = [&](const std::vector<float>& out, double t) {
      const auto a = static_cast<std::size_t>(4800 + t * 48000);
      float m = 0;
      for (std::size_t i = a; i < a + 384 && i < out.size(); ++i) m = std::max(m, std::fabs(out[i]));
      return m;
    };
    float before = 0;
    for (std::size_t i = 4800; i < 4800 + static_cast<std::size_t>(reps[0].time * 48000) - 48; ++i)
      before = std::max(before, std::fabs(outl[i]));
    EXPECT_LT(before, 0.01f) << s.time_ms;
    const float first = std::max(peak(outl, reps[0].time), peak(outr, reps[0].time));
    ASSERT_GT(first, 0.1f);
    for (std::size_t k = 0; k < 4 && k < reps.size(); ++k) {
      const float left = peak(outl, reps[k].time), right = peak(outr, reps[k].time);
      // The side the picture leaves out stays (almost) silent at that time.
      if (!reps[k].left) {
        EXPECT_LT(left, 0.05f * first) << k;
      }
      if (!reps[k].right) {
        EXPECT_LT(right, 0.05f * first) << k;
      }
      const float heard = std::max(left, right);
      EXPECT_NEAR(20 * std::log10(heard / first), reps[k].level_db, 1.0) << s.time_ms << " repeat " << k;
    }
  }
  // What the picture spans: 500 ms at 120 bpm with feedback 0.5 is 10 repeats over 3 bars.
  const ip::DelayView v = ip::delay_view(0.5, 0.5, 0, 0, 0.5);
  EXPECT_EQ(v.repeats, 10);
  EXPECT_EQ(v.bars, 3);
  EXPECT_DOUBLE_EQ(v.window, 6.0);
  EXPECT_EQ(ip::delay_view(0.5, 0.0005, 0, 0, 0.5).repeats, 1);
  EXPECT_EQ(ip::delay_view(2.0, 0.99, 3, 0, 0.25).bars, 16);
  EXPECT_EQ(ip::delay_feedback_text(0.5), "50 % \u00b7 10 rep.");
  EXPECT_EQ(ip::delay_time_text(0.5, 0.25, 0.5), dsp::modfx::note_name(0.5) + " \u00b7 250 ms");
  EXPECT_EQ(ip::delay_status_text(0, 120, 0.5, 0.5), "120 BPM \u00b7 -60 dB after 5.0 s");
  EXPECT_EQ(ip::delay_status_text(6.4, 120, 0.5, 0.5), "ducking -6 dB");
  EXPECT_EQ(ip::delay_tick_label(0), "bar 1");
  EXPECT_EQ(ip::delay_tick_label(1), "2");
  EXPECT_EQ(ip::delay_tick_label(4), "bar 2");
}

// The style picker lights "Ping-pong" for a digital echo that bounces; picking "Digital" sends
// the style and the bounce off in one edit. The space echo shows its heads.
TEST_F(Inspector, DelayPanelPicksStylesInOneEdit) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "delay"}, {"params", {{"style", 0}, {"ping_pong", 1}}}});
  new_snapshot();
  const model::Plugin delay = device(2);
  ASSERT_EQ(delay.type, "delay");
  const ip::Rect rect{0, 0, 900, 500};
  auto draw = [&] { device_panel(rect, track_, delay); };
  ip::TimePanelLayout l;
  tk.frame(*app_, 0, 0, false, [&] { l = ip::time_panel_layout(rect); });
  // Five equal choices from G.left + 8 to G.right - 8 on the row 26 below the top.
  const float w = (l.graph.right - 8 - (l.graph.left + 8)) / 5;
  const float x = l.graph.left + 8 + w / 2, y = l.graph.top + 36;
  tk.frame(*app_, x, y, false, draw);
  tk.frame(*app_, x, y, true, draw);
  tk.frame(*app_, x, y, false, draw);
  const std::vector<Sent> sent = take_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args["params"], (Json{{"style", 0}, {"ping_pong", 0}}));
  EXPECT_EQ(ip::own_panel("delay"), &ip::delay_panel);
}

// The reverb picture's tail is the device's: an impulse through the device dies away 60 dB in
// the decay time the picture draws (both bands alike without damping).
TEST(InspectorCurves, ReverbDecayIsTheDevicesTail) {
  for (double algo : {1.0, 2.0, 3.0}) {
    dsp::ParamMap params{{"size", 0.6},         {"damping", 0.0},   {"predelay_ms", 0.0},
                         {"low_cut", 20.0},     {"width", 1.0},     {"mix", 1.0},
                         {"algo", algo},        {"decay_s", 1.2},   {"predelay_sync", 0.0},
                         {"high_cut", 20000.0}, {"mod_depth", 0.0}, {"mod_rate", 0.5},
                         {"early", 0.0},        {"duck", 0.0}};
    std::unique_ptr<dsp::Processor> verb = dsp::create("reverb");
    ASSERT_TRUE(verb);
    verb->prepare(48000, 480);
    verb->set_params(params);
    std::vector<double> energy;  // per block of 10 ms, both channels
    std::vector<float> l(480), r(480);
    for (int block = 0; block < 400; ++block) {
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
      if (block == 10) l[0] = r[0] = 1.0f;
      verb->process(l, r, dsp::BlockCtx{});
      double e = 0;
      for (int i = 0; i < 480; ++i) e += double(l[i]) * l[i] + double(r[i]) * r[i];
      if (block >= 10) energy.push_back(e);
    }
    // Backward-integrated energy: the time from -5 to -25 dB, times three, is the 60 dB decay.
    std::vector<double> edc(energy.size());
    double sum = 0;
    for (std::size_t i = energy.size(); i-- > 0;) edc[i] = sum += energy[i];
    auto when = [&](double db) {
      for (std::size_t i = 0; i < edc.size(); ++i)
        if (10 * std::log10(edc[i] / edc[0]) <= db) return i * 0.01;
      return edc.size() * 0.01;
    };
    const double measured = (when(-25) - when(-5)) * 3;
    const double drawn = dsp::space::rt60(params, 48000, 250);
    EXPECT_NEAR(measured / drawn, 1.0, 0.2) << "algo " << algo << ": " << measured << " s against " << drawn;
    EXPECT_NEAR(dsp::space::rt60(params, 48000, 6000), drawn, 0.05 * drawn);
  }
  // The window and its ticks.
  EXPECT_DOUBLE_EQ(ip::reverb_window(0.02, 1.2), 1.5);
  const std::vector<std::string> ticks = ip::reverb_tick_labels(1.5);
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_EQ(ticks.front(), "0.0 s");
  EXPECT_EQ(ticks.back(), "1.2 s");
  EXPECT_DOUBLE_EQ(ip::reverb_window(0.1, 200), 120);
  EXPECT_DOUBLE_EQ(ip::reverb_tick_step(120), 20);
  EXPECT_EQ(ip::reverb_tick_labels(120).back(), "100 s");
  EXPECT_EQ(ip::own_panel("reverb"), &ip::reverb_panel);
}

// The algorithm row lists "Classic" last although it is algorithm 0.
TEST_F(Inspector, ReverbAlgorithmsPickTheirValues) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "reverb"}, {"params", {{"algo", 2}}}});
  new_snapshot();
  const model::Plugin verb = device(2);
  const ip::Rect rect{0, 0, 900, 500};
  auto draw = [&] { device_panel(rect, track_, verb); };
  ip::TimePanelLayout l;
  tk.frame(*app_, 0, 0, false, [&] { l = ip::time_panel_layout(rect); });
  const float w = (l.graph.right - 8 - (l.graph.left + 8)) / 6;
  for (const auto& [choice, algo] : {std::pair{5, 0}, std::pair{0, 1}, std::pair{3, 4}}) {
    const float x = l.graph.left + 8 + w * (static_cast<float>(choice) + 0.5f), y = l.graph.top + 36;
    tk.frame(*app_, x, y, false, draw);
    tk.frame(*app_, x, y, true, draw);
    tk.frame(*app_, x, y, false, draw);
    const std::vector<Sent> sent = take_sent();
    ASSERT_EQ(sent.size(), 1u) << choice;
    EXPECT_EQ(sent[0].args["params"], (Json{{"algo", algo}})) << choice;
  }
}

// The reverb's output meter stands at the right of its picture only while the transport plays
// and the device runs: a bypassed reverb's tap keeps its last readings, which are not shown.
TEST_F(Inspector, ReverbMeterOnlyWhilePlayingAndNotBypassed) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "reverb"}, {"params", {{"algo", 2}}}});
  new_snapshot();
  const model::Plugin verb = device(2);
  test::play_live(*engine_, 0.0, 0.2);  // the running device fills its tap
  const ip::Rect rect{0, 0, 900, 500};
  ip::TimePanelLayout l;
  tk.frame(*app_, 0, 0, false, [&] { l = ip::time_panel_layout(rect); });
  const ImU32 track = IM_COL32(0x2a, 0x2e, 0x33, 0xff);
  auto meter_track = [&](const model::Plugin& d) {
    tk.frame(*app_, 0, 0, false, [&] { device_panel(rect, track_, d); });
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if (v.col == track && v.pos.x >= l.graph.right - 26.5f && v.pos.x <= l.graph.right - 19.5f &&
            v.pos.y > l.graph.top + 50 && v.pos.y < l.graph.bottom)
          ++n;
    return n;
  };
  model::Plugin bypassed = verb;
  bypassed.bypass = true;
  (void)meter_track(verb);  // the first frame fetches the tap
  EXPECT_EQ(meter_track(verb), 0) << "stopped";
  app_->transport.playing = true;
  EXPECT_GT(meter_track(verb), 0) << "playing";
  EXPECT_EQ(meter_track(bypassed), 0) << "playing, bypassed";
  app_->transport.playing = false;
}

// A bypassed device is not processed, so its tap keeps its last readings: whether the
// transport plays or not, its panel draws the same picture, with no meter, dot or playhead.
// Devices whose LFO moves on silence also show the live readings draw at all while running.
TEST_F(Inspector, BypassedPanelsDrawNoLiveReadings) {
  struct Case {
    const char* type;
    bool moves;  // a running device's panel differs while playing, even on silence
  };
  static constexpr Case k_cases[] = {{"delay", false},   {"reverb", false},    {"chorus", true},
                                     {"phaser", true},   {"flanger", true},    {"tremolo", true},
                                     {"imager", false},  {"limiter", false},   {"gate", false},
                                     {"deesser", false}, {"multiband", false}, {"amp", false}};
  Toolkit tk;
  const ip::Rect rect{0, 0, 900, 500};
  auto picture = [&](const model::Plugin& d, bool playing) {
    app_->transport.playing = playing;
    tk.frame(*app_, 0, 0, false, [&] { device_panel(rect, track_, d); });
    std::vector<std::tuple<float, float, ImU32>> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) out.emplace_back(v.pos.x, v.pos.y, v.col);
    return out;
  };
  for (std::size_t i = 0; i < std::size(k_cases); ++i) {
    const Case& c = k_cases[i];
    SCOPED_TRACE(c.type);
    ok("fx_add", {{"target", track_}, {"type", c.type}});
    new_snapshot();
    const model::Plugin running = device(2 + i);
    test::play_live(*engine_, 0.0, 0.2);  // the running device fills its tap
    model::Plugin bypassed = running;
    bypassed.bypass = true;
    (void)picture(bypassed, false);  // the first frame fetches the tap
    EXPECT_EQ(picture(bypassed, true), picture(bypassed, false));
    if (c.moves) {
      EXPECT_NE(picture(running, true), picture(running, false));
    }
  }
  app_->transport.playing = false;
}

// The reverb picture's decay times are the device's at the project's sample rate: a change of
// rate alone makes the picture again with the times of the new rate.
TEST_F(Inspector, ReverbPictureFollowsTheSampleRate) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "reverb"}, {"params", {{"algo", 2}}}});
  new_snapshot();
  const model::Plugin verb = device(2);
  const ip::Rect rect{0, 0, 900, 500};
  const auto kept_at = [&](double rate) {
    model::Project project = *app_->project;
    project.sample_rate = rate;
    app_->project = std::make_shared<const model::Project>(std::move(project));
    ++app_->generation;
    std::optional<std::array<double, 3>> kept;
    tk.frame(*app_, 0, 0, false, [&] {
      device_panel(rect, track_, verb);
      kept = app::inspector::space::graph_cache_get(app::inspector::color::id_of_name_index(verb.id, 1));
    });
    return kept;
  };
  const dsp::ParamMap& params = verb.params;
  for (const double rate : {48000.0, 22050.0}) {
    const auto kept = kept_at(rate);
    ASSERT_TRUE(kept) << rate;
    EXPECT_NEAR((*kept)[0], dsp::space::rt60(params, static_cast<float>(rate), 250), 1e-4) << rate;
    EXPECT_NEAR((*kept)[1], dsp::space::rt60(params, static_cast<float>(rate), 6000), 1e-4) << rate;
  }
  EXPECT_GT(std::fabs(dsp::space::rt60(params, 48000, 6000) - dsp::space::rt60(params, 22050, 6000)), 1e-3)
      << "the two rates give the highs different decay times";
}

// The multiband picture's spectra are the device's signal: a 1 kHz sine through the device
// peaks at the point of 1 kHz on the axis, near full scale; silence draws no curve.
TEST(InspectorCurves, MultibandSpectrumShowsTheDevicesSignal) {
  std::unique_ptr<dsp::Processor> mb = dsp::create("multiband");
  ASSERT_TRUE(mb);
  mb->prepare(48000, 480);
  mb->set_params(dsp::ParamMap{});
  std::shared_ptr<dsp::tap::FxTap> tap = mb->tap();
  ASSERT_TRUE(tap);
  ASSERT_GE(tap->ring_count(), 8u);
  const ip::FreqAxis axis{0, 600, 16, 24000};
  ip::SpectrumView silent;
  ip::spectrum_curve(silent, tap->ring(7), 301, 48000, 0.016, 4.5, axis);
  EXPECT_FALSE(ip::spectrum_audible(silent));
  std::vector<float> l(480), r(480);
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 480; ++i)
      l[i] = r[i] = 0.5f * std::sin(2 * 3.14159265f * 1000 * (block * 480 + i) / 48000.0f);
    mb->process(l, r, dsp::BlockCtx{});
  }
  // A frame of 0.1 s rises all the way at once.
  ip::SpectrumView in, out;
  ip::spectrum_curve(in, tap->ring(6), 301, tap->sample_rate(), 0.1, 0, axis);
  ip::spectrum_curve(out, tap->ring(7), 301, tap->sample_rate(), 0.1, 0, axis);
  ASSERT_TRUE(ip::spectrum_audible(out));
  float peaks[2] = {};
  for (const ip::SpectrumView* v : {&in, &out}) {
    const auto peak = std::max_element(v->curve.begin(), v->curve.end()) - v->curve.begin();
    const double f = 16 * std::pow(1500.0, (peak + 0.5) / 301.0);
    EXPECT_NEAR(std::log2(f / 1000), 0.0, 0.05) << f;
    peaks[v == &out] = v->curve[static_cast<std::size_t>(peak)];
  }
  // The input a -6 dB sine's power spread over the semitone band the point averages: a Hann
  // window puts 1.5 times the peak bin's power into the bins (Parseval), and the band at
  // 1 kHz spans 20 bins of 48000 / 8192 Hz. The output lower by the mid band's reduction the
  // device reports.
  EXPECT_NEAR(peaks[0], 20 * std::log10(0.5) + 10 * std::log10(1.5 / 20), 1.5);
  EXPECT_GT(tap->bin(1), 3.0f);
  EXPECT_NEAR(peaks[0] - peaks[1], tap->bin(1), 1.0);
  // A point falls 26 dB a second at most once the sound stops.
  const float before = *std::max_element(out.curve.begin(), out.curve.end());
  std::fill(l.begin(), l.end(), 0.0f);
  std::fill(r.begin(), r.end(), 0.0f);
  for (int block = 0; block < 20; ++block) mb->process(l, r, dsp::BlockCtx{});
  ip::spectrum_curve(out, tap->ring(7), 301, tap->sample_rate(), 0.1, 0, axis);
  EXPECT_NEAR(*std::max_element(out.curve.begin(), out.curve.end()), before - 2.6f, 0.01);
  // Crossovers 400 and 500 Hz: the high one drawn at 600 Hz; -70 dB at the -60 dB line.
  const ip::Rect G{0, 0, 1500, 346};
  const ip::MultibandGeometry g = ip::multiband_geometry(G, 400, 500);
  EXPECT_NEAR(g.high_x, 1500 * std::log(600.0 / 16) / std::log(1500.0), 1e-3);
  EXPECT_FLOAT_EQ(ip::multiband_level_y(G, -70), 330);
  EXPECT_FLOAT_EQ(ip::multiband_level_y(G, 0), 30);
  EXPECT_EQ(ip::own_panel("multiband"), &ip::multiband_panel);
}

// The chorus picture's delay is the device's: a click sent in at a known LFO position comes out
// after the delay the curve draws, on each channel.
TEST(InspectorCurves, ChorusCurveIsTheDevicesDelay) {
  for (const float at : {0.0f, 0.1f, 0.25f, 0.6f}) {
    std::unique_ptr<dsp::Processor> ch = dsp::create("chorus");
    ASSERT_TRUE(ch);
    ch->prepare(48000, 480);
    ch->set_params(dsp::ParamMap{
        {"rate_hz", 0.5}, {"depth_ms", 4.0}, {"delay_ms", 10.0}, {"feedback", 0.0}, {"mix", 1.0}});
    const int click = static_cast<int>(at / 0.5f * 48000);  // the LFO position `at` in cycles
    std::vector<float> outl, outr, l(480), r(480);
    for (int block = 0; block * 480 < click + 4800; ++block) {
      for (int i = 0; i < 480; ++i) l[i] = r[i] = block * 480 + i == click ? 1.0f : 0.0f;
      ch->process(l, r, dsp::BlockCtx{});
      outl.insert(outl.end(), l.begin(), l.end());
      outr.insert(outr.end(), r.begin(), r.end());
    }
    for (int c : {0, 1}) {
      const std::vector<float>& out = c == 0 ? outl : outr;
      // The echo's centre of mass after the dry click.
      double sum = 0, weighted = 0;
      for (std::size_t i = static_cast<std::size_t>(click) + 2; i < out.size(); ++i) {
        sum += std::fabs(out[i]);
        weighted += std::fabs(out[i]) * (static_cast<double>(i) - click);
      }
      ASSERT_GT(sum, 0.5);
      // The click is read out D ms later, when the LFO has moved on by D ms at 0.5 Hz.
      float D = 10;
      for (int k = 0; k < 20; ++k) D = ip::chorus_delay(10, 4, c, at + D * 0.0005f);
      EXPECT_NEAR(weighted / sum / 48.0, D, 0.03) << at << " channel " << c;
    }
  }
  const ip::ChorusScale a = ip::chorus_scale(2, 7);
  EXPECT_FLOAT_EQ(a.step, 1);
  EXPECT_FLOAT_EQ(a.low, 4);
  EXPECT_FLOAT_EQ(a.high, 10);
  EXPECT_FLOAT_EQ(ip::chorus_scale(0.5f, 7).step, 0.5f);
  const ip::ChorusScale c = ip::chorus_scale(20, 25);
  EXPECT_FLOAT_EQ(c.step, 10);
  EXPECT_FLOAT_EQ(c.low, 0);
  EXPECT_FLOAT_EQ(c.high, 60);
  EXPECT_EQ(ip::chorus_value_text(1, 2, 0), "1.00 s per cycle   \u00b122 cents");
  EXPECT_EQ(ip::chorus_value_text(0, 2, 0.02), "100.00 s per cycle   \u00b10 cents   feedback on");
  EXPECT_EQ(ip::own_panel("chorus"), &ip::chorus_panel);
}

// The imager's scope draws the device's output: a left-only sound lands on the diagonal toward
// "L" as it is, and on the vertical mono line once the device narrows it to width 0; the
// correlation the device reports follows.
TEST(InspectorCurves, ImagerScopeShowsTheDevicesImage) {
  for (const double width : {1.0, 0.0}) {
    std::unique_ptr<dsp::Processor> im = dsp::create("imager");
    ASSERT_TRUE(im);
    im->prepare(48000, 480);
    im->set_params(dsp::ParamMap{{"width", width}, {"mono_below", 0.0}, {"output_db", 0.0}});
    std::vector<float> l(480), r(480);
    for (int block = 0; block < 20; ++block) {
      for (int i = 0; i < 480; ++i) {
        l[i] = 0.5f * std::sin(2 * 3.14159265f * 440 * (block * 480 + i) / 48000.0f);
        r[i] = 0;
      }
      im->process(l, r, dsp::BlockCtx{});
    }
    const ip::Vec2 c{100, 100};
    float worst = 0;
    for (int i = 100; i < 480; ++i) {
      const ip::Vec2 q = ip::scope_point(c, 80, l[i], r[i]);
      // Width 1: along x - cx = y - cy; width 0: x = cx.
      worst = std::max(worst, width > 0 ? std::fabs((q.x - c.x) - (q.y - c.y)) : std::fabs(q.x - c.x));
    }
    EXPECT_LT(worst, 0.5f) << width;
    if (width == 0)
      EXPECT_GT(im->tap()->bin(0), 0.99f);
    else
      EXPECT_NEAR(im->tap()->bin(0), 0.0f, 0.05f);
  }
  // The held peak jumps up and falls by 5 % of the gap a frame.
  EXPECT_FLOAT_EQ(ip::held_peak(0.2f, 0.8f), 0.8f);
  EXPECT_FLOAT_EQ(ip::held_peak(0.8f, 0.0f), 0.76f);
  EXPECT_EQ(ip::imager_width_text(-120, 0), "0 %");
  EXPECT_EQ(ip::imager_width_text(-6.04, 1), "side -6.0 dB vs mid");
  // Playing without a tap reads a correlation of 0; stopped, a dash whatever the tap holds.
  EXPECT_EQ(ip::imager_correlation_text(true, 0), "+0.00");
  EXPECT_EQ(ip::imager_correlation_text(true, -0.25), "-0.25");
  EXPECT_EQ(ip::imager_correlation_text(false, 0.5), "\u2014");
  EXPECT_NEAR(ip::mono_below_fraction(120), std::log(6.0) / std::log(1000.0), 1e-6);
  EXPECT_EQ(ip::own_panel("imager"), &ip::imager_panel);
}

// The imager's correlation readout: a dash while stopped; while playing, 0 when the device has
// no tap to read.
TEST_F(Inspector, ImagerCorrelationReadsZeroWithoutATapWhilePlaying) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "imager"}});
  new_snapshot();
  model::Plugin untapped = device(2);
  untapped.id = "not-in-the-engine";
  auto texts = [&](bool playing) {
    app_->transport.playing = playing;
    insp::record_texts(true);
    tk.frame(*app_, 0, 0, false, [&] { device_panel({0, 0, 900, 500}, track_, untapped); });
    std::vector<std::string> out = insp::recorded_texts();
    insp::record_texts(false);
    return out;
  };
  auto has = [](const std::vector<std::string>& seen, const std::string& t) {
    return std::find(seen.begin(), seen.end(), t) != seen.end();
  };
  const std::vector<std::string> stopped = texts(false), playing = texts(true);
  EXPECT_TRUE(has(stopped, "\u2014")) << ::testing::PrintToString(stopped);
  EXPECT_TRUE(has(playing, "+0.00")) << ::testing::PrintToString(playing);
  EXPECT_FALSE(has(playing, "\u2014")) << ::testing::PrintToString(playing);
  app_->transport.playing = false;
}

// The transient shaper's GAIN readout is its tap's gain now; a bypassed shaper applies none, so
// it reads 0.0 dB whatever its tap last held, as it does without a tap.
TEST_F(Inspector, TransientGainReadsZeroWhileBypassedOrUntapped) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "transient"}});
  new_snapshot();
  model::Plugin shaper = device(2);
  const std::size_t lengths[] = {16, 16, 16};
  auto held = std::make_shared<dsp::tap::FxTap>(dsp::tap::make_rings(lengths));
  held->set_bin(0, 4.5f);
  const std::shared_ptr<dsp::tap::FxTap> none;
  auto gain_text = [&](bool bypass, const std::shared_ptr<dsp::tap::FxTap>& tap) {
    shaper.bypass = bypass;
    insp::record_texts(true);
    tk.frame(*app_, 0, 0, false, [&] {
      const ip::PanelCtx base = panel_ctx(track_, shaper);
      const ip::PanelCtx ctx{base.snapshot, base.sink, base.inspector, base.track, base.device, &tap};
      ip::DevicePanelState state;
      ip::transient_panel(ctx, {0, 0, 900, 500}, state);
    });
    std::string out;
    for (const std::string& t : insp::recorded_texts())
      if (t.rfind("GAIN ", 0) == 0) out = t;
    insp::record_texts(false);
    return out;
  };
  struct Case {
    bool bypass;
    bool tapped;
    const char* text;
  };
  static constexpr Case k_cases[] = {
      {false, true, "GAIN +4.5 dB"}, {true, true, "GAIN 0.0 dB"}, {false, false, "GAIN 0.0 dB"}};
  for (const Case& c : k_cases)
    EXPECT_EQ(gain_text(c.bypass, c.tapped ? held : none), c.text) << c.bypass << c.tapped;
}

// The de-esser's spectra are the device's signal: a loud 8 kHz tone above the frequency line
// comes out lower, in the output curve, by the reduction the device reports.
TEST(InspectorCurves, DeesserSpectraShowTheDevicesReduction) {
  std::unique_ptr<dsp::Processor> de = dsp::create("deesser");
  ASSERT_TRUE(de);
  de->prepare(48000, 480);
  de->set_params(dsp::ParamMap{{"freq", 5000.0}, {"threshold_db", -40.0}, {"amount_db", 12.0}});
  std::vector<float> l(480), r(480);
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 480; ++i)
      l[i] = r[i] = 0.5f * std::sin(2 * 3.14159265f * 8000 * (block * 480 + i) / 48000.0f);
    de->process(l, r, dsp::BlockCtx{});
  }
  std::shared_ptr<dsp::tap::FxTap> tap = de->tap();
  ASSERT_TRUE(tap);
  const ip::FreqAxis axis{0, 560, 200, 22000};
  ip::SpectrumView in, out;
  // A frame of 0.1 s rises all the way at once.
  ip::spectrum_curve(in, tap->ring(2), 281, tap->sample_rate(), 0.1, 0, axis);
  ip::spectrum_curve(out, tap->ring(3), 281, tap->sample_rate(), 0.1, 0, axis);
  const float a = *std::max_element(in.curve.begin(), in.curve.end());
  const float b = *std::max_element(out.curve.begin(), out.curve.end());
  EXPECT_GT(tap->bin(0), 3.0f);
  EXPECT_NEAR(a - b, tap->bin(0), 1.5);
  // Where the line, the label and the meter put things.
  const ip::Rect S{10, 0, 560, 300};
  EXPECT_FLOAT_EQ(ip::deesser_line_x(S, 200), 10);
  EXPECT_FLOAT_EQ(ip::deesser_line_x(S, 22000), 560);
  EXPECT_LT(ip::deesser_line_x(S, 0), 10);
  EXPECT_EQ(ip::deesser_label(6500), "SIBILANCE ABOVE 6.50 KHZ");
  EXPECT_EQ(ip::deesser_label(12000), "SIBILANCE ABOVE 12.0 KHZ");
  EXPECT_EQ(ip::deesser_label(800), "SIBILANCE ABOVE 800 HZ");
  const ip::Rect bar{0, 22, 6, 94};
  EXPECT_FLOAT_EQ(ip::deesser_meter_y(bar, -80), 94);
  EXPECT_FLOAT_EQ(ip::deesser_meter_y(bar, 3), 22);
  // The threshold's value sits 7 points above its line, and goes under the line where it would
  // run into the band's caption (a threshold near 0 dB with the caption right of the line).
  struct Text {
    ip::Rect label, value;
    float yt, y;
  };
  for (const Text& t : {Text{{300, 5.25f, 480, 14.75f}, {318, 10.5f, 350, 19.5f}, 22, 29},
                        Text{{300, 5.25f, 480, 14.75f}, {318, 48.5f, 350, 57.5f}, 60, 53},
                        Text{{100, 5.25f, 290, 14.75f}, {318, 10.5f, 350, 19.5f}, 22, 15}})
    EXPECT_FLOAT_EQ(ip::deesser_threshold_text_y(t.label, t.value, t.yt), t.y) << t.yt << " " << t.label.left;
  EXPECT_EQ(ip::own_panel("deesser"), &ip::deesser_panel);
}

// The amp's tone picture is the device's tone stack: turning a tone knob changes the level of
// a quiet sine through the device by what the drawn response changes at that frequency.
TEST(InspectorCurves, AmpToneIsTheDevicesToneStack) {
  auto level = [](double hz, float bass, float treble) {
    std::unique_ptr<dsp::Processor> amp = dsp::create("amp");
    amp->prepare(48000, 480);
    amp->set_params(dsp::ParamMap{{"model", 0.0},
                                  {"gain_db", 0.0},
                                  {"bass", double(bass)},
                                  {"mid", 0.0},
                                  {"treble", double(treble)},
                                  {"presence", 0.0},
                                  {"cab", 1.0},
                                  {"level_db", 0.0}});
    std::vector<float> l(480), r(480);
    double peak = 0;
    for (int block = 0; block < 60; ++block) {
      for (int i = 0; i < 480; ++i)
        l[i] = r[i] =
            0.001f * static_cast<float>(std::sin(2 * 3.141592653589793 * hz * (block * 480 + i) / 48000.0));
      amp->process(l, r, dsp::BlockCtx{});
      if (block >= 40)
        for (float v : l) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    }
    return 20 * std::log10(peak);
  };
  auto drawn = [](double hz, float bass, float treble) {
    std::vector<ip::FilterSpec> specs;
    for (const dsp::more::AmpFilter& a : dsp::more::amp_filters(true, bass, 0, treble, 0))
      specs.push_back({static_cast<std::uint8_t>(a.kind), a.freq_hz, a.gain_db, a.q});
    const ip::FreqAxis axis{0, 100, 30, 16000};
    const float x = static_cast<float>(100 * std::log(hz / 30) / std::log(16000.0 / 30));
    return static_cast<double>(ip::filter_response_db(specs, 48000, std::vector<float>{x}, axis)[0]);
  };
  for (double hz : {100.0, 300.0, 2500.0, 5000.0}) {
    const double heard = level(hz, 9, -6) - level(hz, 0, 0);
    EXPECT_NEAR(heard, drawn(hz, 9, -6) - drawn(hz, 0, 0), 0.3) << hz;
  }
  // Stages, sweeps and texts.
  EXPECT_EQ(ip::amp_stages(1.4).size(), 2u);
  EXPECT_EQ(ip::amp_stages(7).size(), 3u);
  EXPECT_EQ(ip::amp_stages(-1).size(), 1u);
  EXPECT_STREQ(ip::amp_stages(2).back(), "CLIP");
  EXPECT_EQ(ip::amp_drive_text(12), "x4 into V1");
  EXPECT_FLOAT_EQ(ip::amp_sweep(2, 2, 0), 2.5f);
  EXPECT_FLOAT_EQ(ip::amp_sweep(1, 2, 0.8f), 3.0f);
  EXPECT_FLOAT_EQ(ip::amp_stage_transfer(0, 0), 0);
  {  // The drawn stage: 121 points over the whole input range, each the stage's transfer.
    const std::vector<ip::Vec2> stage = ip::amp_curve_points(1, 3, 120, 10, 50, 30, 20);
    ASSERT_EQ(stage.size(), 121u);
    EXPECT_FLOAT_EQ(stage.front().x, -20);
    EXPECT_FLOAT_EQ(stage.back().x, 40);
    EXPECT_FLOAT_EQ(stage[80].y, 50 - ip::amp_stage_transfer(1, 1) * 20);
  }
  EXPECT_FLOAT_EQ(ip::amp_response_y(100, 24, -80), 160);
  EXPECT_FLOAT_EQ(ip::amp_response_y(100, 24, 50), 70);
  EXPECT_EQ(ip::own_panel("amp"), &ip::amp_panel);
}

// The generic panel builds on the type's parameter table: "utility" gets its card and knobs,
// a type without a table (here one this build does not know) draws nothing at all.
TEST_F(Inspector, GenericPanelOfATypeWithoutATableDrawsNothing) {
  struct Case {
    const char* type;
    bool paints;
  };
  for (const Case c : {Case{"utility", true}, Case{"no_such_device", false}}) {
    model::Plugin d = device(1);
    d.type = c.type;
    Toolkit tk;
    ip::DevicePanelState state;
    int painted = 0;
    tk.frame(*app_, 0, 0, false, [&] {
      ImDrawList* p = ImGui::GetWindowDrawList();
      const int before = p->VtxBuffer.Size;
      ip::generic_panel(panel_ctx(track_, d), {0, 0, 600, 400}, state);
      painted = p->VtxBuffer.Size - before;
    });
    EXPECT_EQ(painted > 0, c.paints) << c.type << ": " << painted;
  }
  EXPECT_TRUE(take_sent().empty());
}

// The generic card's title tick is the card's red, bypassed or not; while bypassed the rest of
// the panel (its knobs) takes the grey accent, so no other red is drawn.
TEST_F(Inspector, GenericCardTickStaysRedWhileBypassed) {
  const ImU32 red = IM_COL32(0xd4, 0x6a, 0x6a, 0);
  for (const bool bypassed : {false, true}) {
    model::Plugin d = device(1);
    d.type = "utility";
    d.bypass = bypassed;
    Toolkit tk;
    ip::DevicePanelState state;
    int in_tick = 0, elsewhere = 0;
    tk.frame(*app_, 0, 0, false, [&] {
      ImDrawList* p = ImGui::GetWindowDrawList();
      const int before = p->VtxBuffer.Size;
      ip::generic_panel(panel_ctx(track_, d), {0, 0, 600, 400}, state);
      // The card stands 10 points in; its tick is (card + 9, card + 8) … (card + 12, card + 17).
      for (int i = before; i < p->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = p->VtxBuffer[i];
        if ((v.col & 0x00ffffffu) != red) continue;
        const bool tick = v.pos.x >= 17.5f && v.pos.x <= 23.5f && v.pos.y >= 16.5f && v.pos.y <= 28.5f;
        ++(tick ? in_tick : elsewhere);
      }
    });
    EXPECT_GT(in_tick, 0) << bypassed;
    if (bypassed) {
      EXPECT_EQ(elsewhere, 0);
    }
  }
  EXPECT_TRUE(take_sent().empty());
}

// The framed field row: the field draws inside the frame with 12-point text and knows the
// frame; a frame too narrow for any content is painted and draws nothing.
TEST_F(Inspector, FramedFieldRowHoldsItsField) {
  Toolkit tk;
  int drawn = 0;
  app::widgets::FieldArea seen{};
  float font = 0;
  std::size_t painted = 0;
  tk.frame(*app_, 0, 0, false, [&] {
    ImDrawList* p = ImGui::GetWindowDrawList();
    const auto before = p->VtxBuffer.Size;
    app::widgets::field_frame("narrow", 10, 20, 8, [&](const app::widgets::FieldArea&) { ++drawn; });
    painted = static_cast<std::size_t>(p->VtxBuffer.Size - before);
    app::widgets::field_frame("wide", 50, 20, 300, [&](const app::widgets::FieldArea& a) {
      ++drawn;
      seen = a;
      font = ImGui::GetFontSize();
    });
  });
  EXPECT_GT(painted, 0u);
  EXPECT_EQ(drawn, 1);
  EXPECT_FLOAT_EQ(seen.frame.left, 20);
  EXPECT_FLOAT_EQ(seen.frame.bottom, 78);
  EXPECT_FLOAT_EQ(seen.area.rect.left, 24);
  EXPECT_FLOAT_EQ(seen.area.rect.top, 53);
  EXPECT_FLOAT_EQ(seen.area.rect.right, 316);
  EXPECT_FLOAT_EQ(seen.area.rect.bottom, 75);
  EXPECT_NEAR(font, 12, 0.01);
}

// The compressor's ratio handle: dragging it down flattens the curve above the threshold,
// within 1 … 20; with the threshold above +3 dB its span is 1 dB.
TEST(InspectorRules, CompressorRatioHandleDrag) {
  // Threshold -21: A = 24 dB; at ratio 4 the curve rises 6 dB; 3 dB lower gives a rise of 3.
  EXPECT_NEAR(ip::ratio_drag(-21, 4, 3), 8, 1e-9);
  EXPECT_NEAR(ip::ratio_drag(-21, 4, -100), 1, 1e-9);
  EXPECT_NEAR(ip::ratio_drag(-21, 4, 100), 20, 1e-9);
  EXPECT_NEAR(ip::ratio_drag(5, 2, 0.25), 4, 1e-9);
  // The curve under the handle is the device's: at +3 dB in, the drawn output for the
  // dragged ratio is what the static curve gives.
  EXPECT_NEAR(ip::comp_curve_db(3, -21, ip::ratio_drag(-21, 4, 3), 0, 0), -21 + 3, 1e-9);
}

// The history's threshold handle sends the threshold as one gesture.
TEST_F(Inspector, CompressorHistoryThresholdDrags) {
  Toolkit tk;
  const model::Plugin comp = device(0);
  const ip::Rect rect{0, 0, 1000, 400};
  auto draw = [&] { device_panel(rect, "t", comp); };
  // The history's plot: right of the transfer graph, -60 … +6 dB; -18 dB lies 42/66 up.
  ip::PanelLayout f;
  tk.frame(*app_, 0, 0, false, [&] { f = ip::panel_frame(rect, 1); });
  const float S = std::min(f.graph.bottom - 30 - f.graph.top, 0.42f * f.graph.width());
  const float left = f.graph.left + S + 8, top = f.graph.top + 21, bottom = f.graph.bottom - 30;
  const float y = bottom - 42.0f / 66 * (bottom - top), x = left + 40;
  tk.frame(*app_, x, y, false, draw);
  tk.frame(*app_, x, y, true, draw);
  for (int i = 1; i <= 5; ++i) tk.frame(*app_, x, y - 4.0f * i, true, draw, 0.05f);
  tk.frame(*app_, x, y - 20, false, draw);
  const std::vector<Sent> sent = take_sent();
  ASSERT_FALSE(sent.empty());
  const double per_db = (bottom - top) / 66.0;
  EXPECT_NEAR(sent.back().args["params"]["threshold_db"].get<double>(), -18 + 20 / per_db, 0.51);
  EXPECT_EQ(sent.front().args["gesture"], sent.back().args["gesture"]);
}

namespace sc = app::inspector::sidechain;

TEST(InspectorRules, SidechainKeySourcesAndLayout) {
  model::Project p;
  p.tracks.push_back(model::Track::new_(model::TrackKind::audio, "Vox", 0));
  p.tracks.push_back(model::Track::new_(model::TrackKind::bus, "Drum Bus", 1));
  p.tracks.push_back(model::Track::new_(model::TrackKind::instrument, "Kick", 2));
  const sc::KeySources s = sc::key_sources(p, p.tracks[0].id);
  EXPECT_EQ(s.labels, (std::vector<std::string>{"Own input", "Drum Bus  (bus)", "Kick"}));
  EXPECT_FALSE(s.ids[0].has_value());
  EXPECT_EQ(s.ids[2], p.tracks[2].id);
  EXPECT_EQ(sc::selected_source(s, p.tracks[2].id), 2u);
  EXPECT_EQ(sc::selected_source(s, std::string("trk_gone")), 0u);  // a source no longer there
  EXPECT_EQ(sc::selected_source(s, std::nullopt), 0u);

  // No key, no detector controls: the menu is 190 points whatever the width; no switch, no dot.
  const sc::KeyLayout plain = sc::key_layout({0, 100, 900, 122}, 30, false, false, 40, 25);
  EXPECT_FLOAT_EQ(plain.menu.left, 38);
  EXPECT_FLOAT_EQ(plain.menu.width(), 190);
  EXPECT_FALSE(plain.tap || plain.dot || plain.range);
  // Keyed, with the detector controls: from the right RANGE field, its caption, Listen, HPF
  // field, its caption, then Pre/Post and the menu (at most 240 wide).
  const sc::KeyLayout full = sc::key_layout({0, 100, 900, 122}, 30, true, true, 40, 25);
  ASSERT_TRUE(full.range && full.listen && full.hpf && full.tap && full.dot);
  EXPECT_FLOAT_EQ(full.range->right, 898);
  EXPECT_FLOAT_EQ(full.range->left, 842);
  EXPECT_FLOAT_EQ(full.listen->right, 842 - 5 - 40 - 10);
  EXPECT_FLOAT_EQ(full.hpf->right, full.listen->left - 8);
  EXPECT_FLOAT_EQ(full.tap->right, full.hpf->left - 5 - 25 - 10);
  EXPECT_FLOAT_EQ(full.tap->width(), 76);
  EXPECT_FLOAT_EQ(full.menu.right, 30 + 248);
  EXPECT_FLOAT_EQ(full.dot->x, full.menu.right - 22);
  // The gate's strip: keyed, no detector controls; the tap switch ends 282 right of the caption.
  const sc::KeyLayout gate = sc::key_layout({0, 100, 900, 122}, 30, true, false, 40, 25);
  ASSERT_TRUE(gate.tap && !gate.range);
  EXPECT_FLOAT_EQ(gate.tap->right, 312);
  EXPECT_FLOAT_EQ(gate.menu.right, 312 - 84);
  // A narrow strip never squeezes the menu under 52 points.
  const sc::KeyLayout narrow = sc::key_layout({0, 100, 300, 122}, 30, true, true, 40, 25);
  EXPECT_FLOAT_EQ(narrow.menu.width(), 52);
}

// The compressor's key strip: Post sends the tap switch, and the strip shows the key's source.
TEST_F(Inspector, CompressorKeyStripSwitchesTheTap) {
  ok("track_add", {{"kind", "instrument"}, {"name", "Kick"}});
  const std::string kick = engine_->project().tracks.at(1).id;
  ok("fx_sidechain",
     {{"target", track_}, {"plugin", engine_->project().tracks.at(0).chain.at(0).id}, {"source", kick}});
  new_snapshot();
  Toolkit tk;
  const model::Plugin comp = device(0);
  ASSERT_TRUE(comp.sidechain.has_value());
  const ip::Rect rect{0, 0, 1000, 400};
  auto draw = [&] { device_panel(rect, track_, comp); };
  ip::PanelLayout f;
  sc::KeyLayout l;
  tk.frame(*app_, 0, 0, false, [&] {
    f = ip::panel_frame(rect, 1);
    const float y1 = f.graph.bottom;
    const float key_right =
        panels::widgets::caps(nullptr, panels::widgets::k_left_center, "KEY", {}, {f.graph.left + 2, y1 - 11})
            .right;
    l = sc::key_layout({f.graph.left, y1 - 22, f.graph.right, y1}, key_right, true, true,
                       panels::widgets::caps(nullptr, 0, "RANGE", {}, {}).width(),
                       panels::widgets::caps(nullptr, 0, "HPF", {}, {}).width());
  });
  ASSERT_TRUE(l.tap.has_value());
  const float x = l.tap->right - l.tap->width() / 4, y = l.tap->center().y;  // the "Post" half
  tk.frame(*app_, x, y, false, draw);
  tk.frame(*app_, x, y, true, draw);
  tk.frame(*app_, x, y, false, draw);
  std::vector<Sent> sent = take_sent();
  const auto it =
      std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return s.name == "fx_sidechain"; });
  ASSERT_NE(it, sent.end());
  EXPECT_EQ(it->args["post_fader"], true);
  EXPECT_EQ(it->args["plugin"], comp.id);
  forward();
  EXPECT_TRUE(engine_->project().tracks.at(0).chain.at(0).sidechain->post_fader);
}

// The key source menu: picking another track keys the device from it; "Own input" clears it.
TEST_F(Inspector, KeyMenuPicksTheSource) {
  ok("track_add", {{"kind", "instrument"}, {"name", "Kick"}});
  new_snapshot();
  const std::string kick = app_->project->tracks.at(1).id;
  Toolkit tk;
  const model::Plugin comp = device(0);
  const ip::Rect rect{0, 0, 1000, 400};
  auto draw = [&] { device_panel(rect, track_, comp); };
  ip::PanelLayout f;
  float key_right = 0;
  tk.frame(*app_, 0, 0, false, [&] {
    f = ip::panel_frame(rect, 1);
    key_right = panels::widgets::caps(nullptr, panels::widgets::k_left_center, "KEY", {},
                                      {f.graph.left + 2, f.graph.bottom - 11})
                    .right;
  });
  const float mx = key_right + 30, my = f.graph.bottom - 11;  // on the menu
  tk.frame(*app_, mx, my, false, draw);
  tk.frame(*app_, mx, my, true, draw);
  tk.frame(*app_, mx, my, false, draw);
  tk.frame(*app_, mx, my, false, draw);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_FALSE(g.OpenPopupStack.empty());
  const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
  ASSERT_NE(popup, nullptr);
  // The second entry ("Kick") of the list, one line below the first.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
  const float ix = popup->Pos.x + style.WindowPadding.x + 10;
  const float iy = popup->Pos.y + style.WindowPadding.y + line + ImGui::GetFontSize() / 2;
  tk.frame(*app_, ix, iy, false, draw);
  tk.frame(*app_, ix, iy, true, draw);
  tk.frame(*app_, ix, iy, false, draw);
  const std::vector<Sent> sent = take_sent();
  const auto it =
      std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return s.name == "fx_sidechain"; });
  ASSERT_NE(it, sent.end());
  EXPECT_EQ(it->args["source"], kick);
  forward();
  ASSERT_TRUE(engine_->project().tracks.at(0).chain.at(0).sidechain.has_value());
  EXPECT_EQ(engine_->project().tracks.at(0).chain.at(0).sidechain->source, kick);

  // A key whose source track is gone shows "Own input"; picking that clears the key, though it
  // is the entry already shown.
  model::Plugin gone = comp;
  gone.sidechain = model::SideKey{"no-such-track"};
  auto draw_gone = [&] { device_panel(rect, track_, gone); };
  for (const bool down : {false, true, false, false}) tk.frame(*app_, mx, my, down, draw_gone);
  ASSERT_FALSE(g.OpenPopupStack.empty());
  const ImGuiWindow* list = g.OpenPopupStack.back().Window;
  ASSERT_NE(list, nullptr);
  const float ox = list->Pos.x + style.WindowPadding.x + 10;
  const float oy = list->Pos.y + style.WindowPadding.y + ImGui::GetFontSize() / 2;
  for (const bool down : {false, true, false}) tk.frame(*app_, ox, oy, down, draw_gone);
  const std::vector<Sent> cleared = take_sent();
  const auto off =
      std::find_if(cleared.begin(), cleared.end(), [](const Sent& s) { return s.name == "fx_sidechain"; });
  ASSERT_NE(off, cleared.end());
  EXPECT_EQ(off->args["source"], "none");
}

}  // namespace

namespace {

// The reverb's decay picture keeps its decay times and pre-delay for the panel, draws its live
// marks only once built, always draws the direct sound and the pre-delay bracket only past 2 ms;
// the picture map empties itself when a 98th picture comes.
TEST(SpacePictures, TheReverbPictureAndItsMap) {
  namespace sp = app::inspector::space;
  test_app::HeadlessUi ui(600, 400);
  const ip::Rect plot{50, 60, 550, 360}, picture{40, 20, 560, 380};
  const auto accent = panels::theme::rgb(0x9a, 0x7b, 0xd8);
  const auto draw = [&](std::uint64_t key, std::uint64_t fingerprint, double predelay) {
    ui.frame({}, [&](const app::views::Area&) {
      sp::reverb_graph(key, fingerprint, {}, 2.0, 1.0, predelay, 3, plot, picture, accent,
                       ImGui::GetWindowDrawList());
    });
  };
  constexpr std::uint64_t k_key = 0x5ace;
  bool marked = true;
  ui.frame({}, [&](const app::views::Area&) {
    marked = sp::reverb_live_marks(k_key, 0.5, 0, -12, plot, ImGui::GetWindowDrawList());
  });
  EXPECT_FALSE(marked);
  draw(k_key, 7, 0.05);
  EXPECT_EQ(sp::graph_cache_has(k_key, 7), 0);
  EXPECT_EQ(sp::graph_cache_has(k_key, 8), 1);
  EXPECT_EQ(sp::graph_cache_has(k_key + 1, 7), 2);
  const auto kept = sp::graph_cache_get(k_key);
  ASSERT_TRUE(kept);
  EXPECT_NEAR((*kept)[0], 2.0, 1e-6);
  EXPECT_NEAR((*kept)[1], 1.0, 1e-6);
  EXPECT_NEAR((*kept)[2], 0.05, 1e-6);
  EXPECT_GT(test_app::painted(0xd9dce1, 48, 60, 52, 360), 0u) << "the direct sound";
  EXPECT_GT(test_app::painted(0x9aa0a9, 50, 350, 60, 358), 0u) << "the pre-delay bracket";
  ui.frame({}, [&](const app::views::Area&) {
    marked = sp::reverb_live_marks(k_key, 0.5, 0, -12, plot, ImGui::GetWindowDrawList());
  });
  EXPECT_TRUE(marked);
  EXPECT_GT(test_app::painted(0x0d0e10, 50, 100, 550, 140), 0u) << "the level dot at -12 dB";
  draw(k_key, 9, 0.001);
  EXPECT_GT(test_app::painted(0xd9dce1, 48, 60, 52, 360), 0u);
  EXPECT_EQ(test_app::painted(0x9aa0a9, 50, 350, 60, 358), 0u) << "no bracket at 1 ms";
  // The map holds 97 pictures at most: the next new one empties it, and so does one rebuilt.
  for (std::uint64_t k = 1; sp::graph_cache().size() < 97; ++k) draw(k_key + 100 + k, 1, 0.01);
  draw(k_key + 1, 1, 0.01);
  EXPECT_EQ(sp::graph_cache().size(), 1u);
  EXPECT_EQ(sp::graph_cache_has(k_key, 9), 2);
  for (std::uint64_t k = 1; sp::graph_cache().size() < 97; ++k) draw(k_key + 100 + k, 1, 0.01);
  draw(k_key + 101, 2, 0.01);
  EXPECT_EQ(sp::graph_cache().size(), 1u);
  EXPECT_EQ(sp::graph_cache_has(k_key + 1, 1), 2);
}

// A 250 ms echo at 120 BPM over two seconds, drawn in a 500 × 280 plot around row `centre`.
app::inspector::space::EchoInputs echo_picture_inputs(float centre) {
  app::inspector::space::EchoInputs in;
  in.bpm = 120;
  in.latest = in.span = 2;
  in.span_beats = 4;
  in.sixteenth = 0.125;
  in.delay = 0.25;
  in.accent = panels::theme::rgb(0x4f, 0xb3, 0xc8);
  in.plot = {50, 60, 550, 340};
  in.picture = {40, 30, 560, 360};
  in.centre = centre;
  in.half = 140;
  return in;
}

// The echo's repeats: the dry hit in #e8e6e0 both ways, a ping-pong repeat only up or only
// down, a -60 dB repeat still 1.5 px, and the ducking band eating into each repeat's tip by the
// ducking's depth, only over a built picture.
TEST(SpacePictures, TheEchoRepeatsAndTheirDuckingBand) {
  namespace sp = app::inspector::space;
  test_app::HeadlessUi ui(600, 400);
  const dsp::ParamMap params{{"time_ms", 250}, {"feedback", 0.5}, {"ping_pong", 1}, {"high_cut", 8000}};
  sp::EchoInputs in = echo_picture_inputs(200);
  in.settings = &params;
  constexpr std::uint64_t k_key = 0xec40;
  ui.frame({}, [&](const app::views::Area&) {
    sp::echo_duck_band(k_key, ImGui::GetWindowDrawList(), in.half, in.centre, 12);
  });
  const std::uint32_t k_band = IM_COL32(12, 14, 15, 198);
  EXPECT_EQ(test_app::painted_packed(k_band, 40, 30, 560, 360), 0u) << "no band before the picture";
  ui.frame({}, [&](const app::views::Area&) {
    sp::echo_graph(k_key, 3, &params, in, ImGui::GetWindowDrawList());
  });
  EXPECT_EQ(sp::graph_cache_has(k_key, 3), 0);
  EXPECT_GT(test_app::painted(0xe8e6e0, 44, 58, 56, 199), 0u) << "the dry hit up";
  EXPECT_GT(test_app::painted(0xe8e6e0, 44, 201, 56, 342), 0u) << "the dry hit down";
  const sp::GraphEntry* e = sp::graph_cache().find(k_key);
  ASSERT_NE(e, nullptr);
  const std::vector<dsp::echo::Repeat> repeats = dsp::echo::repeats(params, 120, 2);
  ASSERT_EQ(e->bars.size(), repeats.size());
  ASSERT_GE(e->bars.size(), 2u);
  for (std::size_t i = 0; i < repeats.size(); ++i) {
    const auto& [left, top, right, bottom, level] = e->bars[i];
    EXPECT_FLOAT_EQ(level, repeats[i].level_db);
    EXPECT_EQ(top < 200, repeats[i].left) << i;
    EXPECT_EQ(bottom > 200, repeats[i].right) << i;
    // 0 dB fills the half-height, -60 dB and below keep 1.5 px.
    const float h = std::max(std::clamp(level / 60 + 1, 0.0f, 1.0f) * 140, 1.5f);
    EXPECT_FLOAT_EQ(std::max(200 - top, bottom - 200), h) << i;
  }
  // The band takes the tip of the first repeat by what 12 dB of ducking removes.
  const auto& [left, top, right, bottom, level] = e->bars[0];
  ui.frame({}, [&](const app::views::Area&) {
    sp::echo_graph(k_key, 3, nullptr, in, ImGui::GetWindowDrawList());
    sp::echo_duck_band(k_key, ImGui::GetWindowDrawList(), in.half, in.centre, 12);
  });
  const float cut =
      140 * (std::clamp(level / 60 + 1, 0.0f, 1.0f) - std::clamp((level - 12) / 60 + 1, 0.0f, 1.0f));
  ASSERT_TRUE(repeats[0].left);
  EXPECT_GT(test_app::painted_packed(k_band, left - 1, top - 1, right + 1, top + cut + 1), 0u);
  EXPECT_EQ(test_app::painted_packed(k_band, left - 1, top + cut + 2, right + 1, 202), 0u)
      << "the rest of the bar stays";
}

// The echo's centre line is a 1-point line: with the bars' middle between two pixel rows
// (200.3) it still lies on one row, centred at 200.5, rather than smeared over two.
TEST(SpacePictures, TheEchoCentreLineLiesOnOnePixelRow) {
  namespace sp = app::inspector::space;
  test_app::HeadlessUi ui(600, 400);
  ImGui::GetStyle().AntiAliasedLinesUseTex = false;
  const sp::EchoInputs in = echo_picture_inputs(200.3f);
  ui.frame({}, [&](const app::views::Area&) {
    sp::echo_graph(0xec41, 1, nullptr, in, ImGui::GetWindowDrawList());
  });
  const ImU32 beat = panels::theme::packed(panels::theme::rgb(0x25, 0x28, 0x2d));
  const auto middle = test_app::side_middle({beat, 0x00ffffffu, false, 195, 206, 30, 570});
  ASSERT_TRUE(middle);
  EXPECT_NEAR(*middle, 200.5, 0.01);
}

// A wobble's smear is the bar's colour at alpha 45, premultiplied: its fade towards the centre
// line takes 35 % of that alpha over the smear's own premultiplied channels, so it darkens as
// the bar's base does. With the high cut at the low cut every repeat takes the dark colour: a
// white accent gives (123, 109, 96).
TEST(SpacePictures, TheEchoSmearFadesOverItsOwnPremultipliedColour) {
  namespace sp = app::inspector::space;
  test_app::HeadlessUi ui(600, 400);
  const dsp::ParamMap params{
      {"time_ms", 250}, {"feedback", 0.5}, {"low_cut", 1000}, {"high_cut", 1000}, {"wobble", 0.5}};
  sp::EchoInputs in = echo_picture_inputs(200);
  in.settings = &params;
  in.accent = panels::theme::rgb(255, 255, 255);
  ui.frame({}, [&](const app::views::Area&) {
    sp::echo_graph(0xec42, 1, &params, in, ImGui::GetWindowDrawList());
  });
  EXPECT_GT(test_app::painted_packed(IM_COL32(123, 109, 96, 45), 40, 30, 560, 360), 0u) << "the smear's tip";
  EXPECT_GT(test_app::painted_packed(IM_COL32(22, 19, 17, 15), 40, 30, 560, 360), 0u) << "the smear's base";
  EXPECT_EQ(test_app::painted_packed(IM_COL32(123, 109, 96, 15), 40, 30, 560, 360), 0u);
  EXPECT_GT(test_app::painted_packed(IM_COL32(123, 109, 96, 89), 40, 30, 560, 360), 0u) << "the bar's base";
}

// The modulation sweep: the left channel filled (accent at alpha 40 at its curve) under its
// line, the right channel a teal line at alpha 229, both curves of 9 points or more even on a
// narrow plot.
TEST(SpacePictures, TheModulationSweepFillsTheLeftChannel) {
  namespace sp = app::inspector::space;
  test_app::HeadlessUi ui(600, 400);
  const auto accent = panels::theme::rgb(0xe3, 0xa5, 0x45);
  const sp::SweepWave wave = [](int c, double x) { return 0.5 + 0.4 * std::sin(6.2831853 * x + c); };
  for (const ip::Rect plot : {ip::Rect{60, 60, 540, 360}, ip::Rect{60, 60, 70, 360}}) {
    ui.frame({}, [&](const app::views::Area&) {
      sp::mod_sweep_graph(0xface + static_cast<std::uint64_t>(plot.width()), 1, std::vector<double>{0.5},
                          plot, {false, 0, 1}, {12, 28, 552, 372}, 2, wave, accent,
                          ImGui::GetWindowDrawList());
    });
    EXPECT_GT(test_app::painted_packed(IM_COL32(0xe3, 0xa5, 0x45, 40), plot.left, plot.top, plot.right,
                                       plot.bottom),
              0u);
    EXPECT_GT(test_app::painted_packed(IM_COL32(0x4f, 0xb3, 0xc8, 229), plot.left, plot.top, plot.right,
                                       plot.bottom),
              0u);
    // The cycle lines: the middle one #25282d.
    EXPECT_GT(test_app::painted(0x25282d, plot.left, plot.top - 6, plot.right, plot.bottom), 0u);
  }
}

// A halftime device on an audio track and one of its stepped knobs drawn alone at (200, 200),
// 40 wide; `texts` holds what the toolkit drew in the last frame.
struct HalftimeStepKnob {
  test_app::RecordedApp a;
  std::string track = a.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
  test_app::HeadlessUi ui{800, 600};
  app::app::AppSink sink{*a.app};
  std::string texts;

  HalftimeStepKnob() { a.setup("fx_add", {{"target", track}, {"type", "halftime"}}); }
  void frame(const app::shell::RawInput& in, const char* key, const char* label,
             std::span<const double> steps) {
    ui.frame(in, [&](const app::views::Area&) {
      const app::views::Snapshot snap = app::app::snapshot_of(*a.app);
      const model::Plugin& device = a.app->project->tracks.at(0).chain.at(0);
      const ip::PanelCtx ctx{snap, sink, test_app::inspector_view(*a.app).record(), track, device, nullptr};
      texts = test_app::toolkit_texts(
          [&] { ip::step_knob(ctx, key, label, 200, 200, 40, steps, panels::theme::k_accent); });
    });
  }
  // The values `key` was sent with so far, in order.
  std::vector<double> sent(const char* key) {
    std::vector<double> out;
    for (const auto& r : a.sent())
      if (r.name == "fx_set") out.push_back(r.args["params"][key].get<double>());
    return out;
  }
};

// The halftime panel's stepped WINDOW knob: 10 points up keep the step, 11 points (half of a
// step's 22) move to the next, longer one; its hover text is the parameter's help and how to
// step it.
TEST(HalftimeKnobs, TheWindowKnobStepsEvery22PointsUp) {
  HalftimeStepKnob k;
  static constexpr double k_steps[] = {0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8};
  const auto frame = [&](const app::shell::RawInput& in) { k.frame(in, "length_beats", "WINDOW", k_steps); };
  const auto drag_up = [&](float dy) {
    frame({{test_app::move(200, 200)}});
    frame({{test_app::down(200, 200)}});
    for (int i = 1; i <= 4; ++i) frame({{test_app::move(200, 200 - dy * static_cast<float>(i) / 4)}});
    frame({{test_app::up(200, 200 - dy)}});
    for (int i = 0; i < 40; ++i) frame({});
    return k.sent("length_beats");
  };
  // At rest: the label in #9aa0a9 (centred 9 below the knob), the note length in #d9dce1 (22
  // below).
  frame({{test_app::move(500, 500)}});
  EXPECT_GT(test_app::painted(0x9aa0a9, 170, 224, 230, 234), 0u) << "the label";
  EXPECT_GT(test_app::painted(0xd9dce1, 170, 237, 230, 247), 0u) << "the note length";
  frame({{test_app::move(200, 200)}});
  frame({{test_app::move(200, 200)}});
  const std::size_t hint = k.texts.find("Drag up/down to step");
  ASSERT_NE(hint, std::string::npos) << k.texts;
  EXPECT_EQ(k.texts.find(" through", hint), std::string::npos) << k.texts;
  EXPECT_TRUE(drag_up(10).empty());
  const std::vector<double> sent = drag_up(11);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), 6);
}

// A stepped knob sends the listed value itself: the SLICE knob dragged two steps down from
// 1/16 (0.25 beats) sends 1/32 as 0.125 beats, not the value rounded to hundredths.
TEST(HalftimeKnobs, TheSliceKnobSendsTheStepsOwnValue) {
  HalftimeStepKnob k;
  static constexpr double k_steps[] = {0.0625, 0.125, 0.1875, 0.25, 0.375, 0.5, 1, 2};
  const auto frame = [&](const app::shell::RawInput& in) { k.frame(in, "slice_beats", "SLICE", k_steps); };
  frame({{test_app::move(200, 200)}});
  frame({{test_app::down(200, 200)}});
  for (int i = 1; i <= 4; ++i) frame({{test_app::move(200, 200 + 11.0f * static_cast<float>(i))}});
  frame({{test_app::up(200, 244)}});
  for (int i = 0; i < 40; ++i) frame({});
  const std::vector<double> sent = k.sent("slice_beats");
  ASSERT_FALSE(sent.empty());
  for (double v : sent)
    EXPECT_NE(std::find(std::begin(k_steps), std::end(k_steps), v), std::end(k_steps)) << v;
  EXPECT_EQ(sent.back(), 0.125);
}

// The halftime panel's read map is where the device reads: at every block end of a rendered
// window, the playback position the device reports lies on the drawn map at the window phase
// it reports, in each of the four modes.
TEST(InspectorCurves, HalftimeReadMapIsWhereTheDeviceReads) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    dsp::vocal_rhythm::halftime::Halftime device;
    device.set_params({{"mode", mode}, {"length_beats", 4}, {"slice_beats", 1}});
    const double s = ip::halftime_slice_fraction(1, 4);
    dsp::BlockCtx ctx;
    ctx.playing = true;
    ctx.bpm = 120;
    std::vector<float> l(480, 0.1f), r = l;
    for (int block = 0; block < 190; ++block) {  // 91,200 of the window's 96,000 samples
      device.process(l, r, ctx);
      ctx.position += l.size();
      const auto tap = device.tap();
      ASSERT_NEAR(tap->bin(1), ip::halftime_read(mode, s, tap->bin(0)), 1e-4) << block;
    }
  }
  // The drawn map: reverse breaks at each slice start, the others run in one piece.
  const ip::Rect area{0, 0, 240, 100};
  EXPECT_EQ(ip::halftime_map_pieces(2, 0.25, area, -0.25).size(), 4u);
  EXPECT_EQ(ip::halftime_map_pieces(1, 0.25, area, 0).size(), 4u);
  EXPECT_EQ(ip::halftime_map_pieces(0, 0.25, area, 0).size(), 1u);
  EXPECT_EQ(ip::halftime_map_pieces(3, 0.25, area, 0).size(), 1u);
  EXPECT_NEAR(ip::halftime_read(3, 0.25, 1), 0.4, 1e-12);
  EXPECT_NEAR(ip::halftime_read(2, 0.25, 0.3), 0.2, 1e-12);
  EXPECT_EQ(ip::halftime_slice_fraction(0.0625, 8), 0.0078125);
  EXPECT_EQ(ip::halftime_slice_fraction(2, 0.25), 1.0);
  EXPECT_EQ(ip::halftime_status(false, true), "STOPPED");
  EXPECT_EQ(ip::halftime_status(true, true), "AFFECTING NOW");
  EXPECT_EQ(ip::halftime_status(true, false), "PASSING THROUGH");
  EXPECT_EQ(ip::halftime_capped_text(10.0), "WINDOW CAPPED AT 10 S");
  EXPECT_EQ(ip::halftime_capped_text(9.96), "WINDOW CAPPED AT 10 S");
  EXPECT_EQ(ip::halftime_capped_text(4.9152), "WINDOW CAPPED AT 4.9 S");
  EXPECT_EQ(ip::own_panel("halftime"), &ip::halftime_panel);
  EXPECT_EQ(ip::own_panel("vocoder"), &ip::vocoder_panel);
  EXPECT_EQ(ip::own_panel("distortion"), nullptr);  // the generic panel
}

// The distortion picture draws the device's transfer: a sine through the device peaks where the
// drawn curve stands at the sine's peak, for a hard and a soft curve, wet and half wet.
TEST(InspectorCurves, DistortionCurveIsTheDevicesTransfer) {
  const ip::Rect box{0, 0, 2, 2};  // y = 1 − point's y
  struct Case {
    int type;
    double drive, mix;
  };
  for (const Case& c : {Case{2, 12, 1}, Case{0, 18, 1}, Case{1, 6, 0.5}}) {
    SCOPED_TRACE(c.type);
    auto device = test::make_device("distortion", {{"type", c.type}, {"drive_db", c.drive}, {"mix", c.mix}});
    std::vector<float> l = test::sine(1000, 48000, 9600, 0.5), r = l;
    test::run(*device, l, r, 256);
    const double out_peak = test::peak(test::tail(l, 4800));
    const std::vector<ip::Vec2> curve = ip::drive_curve_points(box, c.type, c.drive, c.mix);
    ASSERT_EQ(curve.size(), 201u);
    EXPECT_NEAR(curve[150].x, 1.5f, 1e-6);
    EXPECT_NEAR(1 - curve[150].y, out_peak, 0.06 * out_peak);
  }
  const std::vector<ip::Vec2> unity = ip::diagonal_points(box);
  EXPECT_FLOAT_EQ(unity.front().y, 2);
  EXPECT_FLOAT_EQ(unity.back().y, 0);
  // The part in use: 61 points from −a to a.
  const std::vector<ip::Vec2> part = ip::drive_curve_points_wide(box, 2, 12, 1, 0.25);
  ASSERT_EQ(part.size(), 61u);
  EXPECT_FLOAT_EQ(part.front().x, 0.75f);
  EXPECT_TRUE(ip::generic_has_picture("distortion"));
}

// The shimmer's halo and the autowah's filter travel: the halo starts 14 dB (plus 24 dB times
// what is missing of the amount) under the top and falls 60 dB per decay; the filter curve is
// the Tide filter's own response on the picture's axis.
TEST(InspectorCurves, HaloAndFilterTravelPoints) {
  const ip::Rect r{0, 0, 600, 60};
  const std::vector<ip::Vec2> halo = ip::decay_envelope_points(r, 4, 4, 2, 1);
  ASSERT_EQ(halo.size(), 101u);
  EXPECT_NEAR(halo.front().y, 14.0f, 1e-4);
  EXPECT_NEAR(halo[25].y, (60 * 0.5 + 14 * std::exp(-2.0)), 1e-3);  // τ = 1 s
  EXPECT_FLOAT_EQ(halo.back().x, 600);
  EXPECT_NEAR(ip::decay_envelope_points(r, 4, 4, 2, 0.5).front().y, 26.0f, 1e-4);

  const ip::FreqAxis axis{100, 700, 16, 24000};
  const std::vector<ip::Vec2> pts = ip::filter_response_points(r, axis, dsp::tide::filter::Lp12, 1000, 0.3);
  ASSERT_EQ(pts.size(), 141u);
  const dsp::tide::filter::FilterParams fp{dsp::tide::filter::Lp12, 1000, 0.3f, 0, 0, 1};
  for (int j : {0, 70, 140}) {
    const double f = 20 * std::pow(1000.0, j / 140.0);
    const float db = dsp::tide::filter::response_db(fp, 48000, static_cast<float>(f));
    EXPECT_NEAR(pts[static_cast<std::size_t>(j)].y, 60 - std::clamp((db + 36) / 60, 0.0f, 1.0f) * 60, 1e-3)
        << j;
    EXPECT_NEAR(pts[static_cast<std::size_t>(j)].x, 100 + 600 * std::log(f / 16) / std::log(1500.0), 1e-3)
        << j;
  }
}

// Clicking a pattern cell flips its window; an effect pill picks its mode (each one edit).
TEST_F(Inspector, HalftimePanelFlipsWindowsAndPicksModes) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "halftime"}, {"params", {{"pattern", 5}}}});
  new_snapshot();
  const model::Plugin halftime = device(2);
  ASSERT_EQ(halftime.type, "halftime");
  const ip::Rect rect{0, 0, 900, 500};
  auto draw = [&] { device_panel(rect, track_, halftime); };
  ip::PanelLayout f;
  tk.frame(*app_, 0, 0, false, [&] { f = ip::panel_frame(rect, 1); });
  const float col_w = std::min(170.0f, std::max(f.graph.width() * 0.3f, 110.0f));
  const float s_right = f.graph.right - col_w - 8;
  // Cell 3 of the pattern row along the bottom of the scope.
  const float pat_left = f.graph.left + 8, pat_right = s_right - 8;
  const float cell_w = std::max((pat_right - pat_left - 64) / 8, 10.0f);
  const float cx = pat_left + 64 + 2.5f * cell_w - 2, cy = f.graph.bottom - 19;
  auto click = [&](float x, float y) {
    tk.frame(*app_, x, y, false, draw);
    tk.frame(*app_, x, y, true, draw);
    tk.frame(*app_, x, y, false, draw);
    return take_sent();
  };
  std::vector<Sent> sent = click(cx, cy);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args["params"], (Json{{"pattern", 1}}));
  // The fourth pill, TAPE STOP, in the effect column.
  const float e_left = f.graph.right - col_w;
  const float pill_h = std::clamp((f.graph.height() - 32) / 4 - 6, 20.0f, 44.0f);
  sent = click((e_left + f.graph.right) / 2, f.graph.top + 22 + 3 * (pill_h + 6) + pill_h / 2);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["params"], (Json{{"mode", 3}}));
  // The WINDOW knob steps a note value per 22 points: 44 points down from 4 beats is 2 beats.
  const ip::Rect C = ip::first_knob_row(f);
  const float toggle_right = C.left + 8 + (f.wide ? 80.0f : 64.0f);
  const float left = C.left + std::clamp((toggle_right + 8 - C.left) / C.width(), 0.26f, 0.4f) * C.width();
  const float kx = left + 0.5f * (C.right - left - 150) / 4, ky = C.top + f.knob_size / 2 + 4;
  tk.frame(*app_, kx, ky, false, draw);
  tk.frame(*app_, kx, ky, true, draw);
  for (int i = 1; i <= 4; ++i) tk.frame(*app_, kx, ky + 11.0f * i, true, draw, 0.05f);
  tk.frame(*app_, kx, ky + 44, false, draw);
  sent = take_sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().args["params"], (Json{{"length_beats", 2.0}}));
}

// The shimmer's output level stands as a bar at the right edge of its picture while the
// transport plays, in green while the device's flag is off; stopped, there is no bar.
TEST_F(Inspector, ShimmerPictureShowsItsOutputLevelOnlyWhilePlaying) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "shimmer"}});
  new_snapshot();
  const model::Plugin shimmer = device(2);
  test::play_live(*engine_, 0.0, 0.2);  // the running device fills its tap
  const panels::Rect rect{0, 0, 900, 700};
  const ImU32 green = IM_COL32(0x4c, 0xb8, 0x7c, 0xff);
  auto green_at_right = [&] {
    tk.frame(*app_, 0, 0, false, [&] { device_panel(rect, track_, shimmer); });
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if (v.col == green && v.pos.x > rect.right - 60) ++n;
    return n;
  };
  (void)green_at_right();  // the first frame fetches the tap
  EXPECT_EQ(green_at_right(), 0);
  app_->transport.playing = true;
  EXPECT_GT(green_at_right(), 0);
}

// The clipper's curve is filled right up to the curve itself: every vertex of the fill's top
// colour lies on one of the curve's points, so no column of the fill stops short of a rising
// curve.
TEST_F(Inspector, ClipperFillMeetsItsCurve) {
  Toolkit tk;
  ok("fx_add", {{"target", track_}, {"type", "clipper"}});
  new_snapshot();
  const model::Plugin clipper = device(2);
  tk.frame(*app_, 0, 0, false, [&] { device_panel({0, 0, 900, 600}, track_, clipper); });
  const ImU32 top = IM_COL32(0x9a, 0x7b, 0xd8, 40);
  std::map<int, std::set<int>> heights;  // the fill's top heights at each x, in 1/100 point
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == top)
        heights[static_cast<int>(std::lround(v.pos.x * 100))].insert(
            static_cast<int>(std::lround(v.pos.y * 100)));
  ASSERT_GT(heights.size(), 100u);
  for (const auto& [x, ys] : heights) EXPECT_EQ(ys.size(), 1u) << "at x " << x / 100.0;
}

// A window longer than the device's history is shortened, and the panel says to what length
// (the device keeps 0.45 of its six-second history, about 4.9 s at 48 kHz); while playing, the
// status says the effect is acting.
TEST_F(Inspector, HalftimePanelShowsTheCappedWindowAndTheStatus) {
  Toolkit tk;
  ok("tempo_set", {{"bpm", 60}});
  ok("fx_add", {{"target", track_}, {"type", "halftime"}, {"params", {{"length_beats", 8}}}});
  new_snapshot();
  const model::Plugin halftime = device(2);
  test::play_live(*engine_, 0.0, 0.5);  // the running device fills its tap
  auto texts = [&] {
    insp::record_texts(true);
    tk.frame(*app_, 0, 0, false, [&] { device_panel({0, 0, 900, 640}, track_, halftime); });
    std::vector<std::string> out = insp::recorded_texts();
    insp::record_texts(false);
    return out;
  };
  (void)texts();  // the first frame fetches the tap
  app_->transport.playing = true;
  const std::vector<std::string> seen = texts();
  auto has = [&](const std::string& t) { return std::find(seen.begin(), seen.end(), t) != seen.end(); };
  EXPECT_TRUE(has("HALFTIME \u00b7 HALF SPEED, AN OCTAVE DOWN")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("WINDOW CAPPED AT 4.9 S")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("AFFECTING NOW")) << ::testing::PrintToString(seen);
  app_->transport.playing = false;
  // A header too narrow for the description names the mode alone.
  insp::record_texts(true);
  tk.frame(*app_, 0, 0, false, [&] { device_panel({0, 0, 360, 640}, track_, halftime); });
  const std::vector<std::string> narrow = insp::recorded_texts();
  insp::record_texts(false);
  EXPECT_NE(std::find(narrow.begin(), narrow.end(), "HALFTIME"), narrow.end())
      << ::testing::PrintToString(narrow);
}

}  // namespace
