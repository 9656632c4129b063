#pragma once
// The toolkit without a window: frames are built from scripted pointer and key input (given
// through the shell's raw-input hook) and views are drawn into an invisible root area, so
// view gestures can be tested without a display. Also the application object over a real
// engine with its command sender recorded: commands are taken from the sender in order and
// run on the engine by the test, and the next snapshot comes back to the application.

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/app/app.h"
#include "app/features/arrange/arrangement_view.h"
#include "app/features/inspector/inspector_view.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/mixer/mixer_view.h"
#include "app/features/views/app_requests.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/engine_reads.h"
#include "app/kit/views/view.h"
#include "app/kit/views/view_context.h"
#include "engine/host_seam/plugin_host.h"

namespace test_app {

class HeadlessUi {
 public:
  HeadlessUi(float width, float height);
  ~HeadlessUi();
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  // One frame of `dt` seconds: `input` through the raw-input hook, then `draw` with the whole
  // window as its area.
  void frame(const app::shell::RawInput& input, const std::function<void(const app::views::Area&)>& draw,
             double dt = 1.0 / 60);

 private:
  float width_, height_;
};

// Vertices of the last rendered frame in colour #rrggbb (opaque) inside the rectangle: a
// colour sample of a view's region without a display.
std::size_t painted(std::uint32_t rgb, float left, float top, float right, float bottom);
// The same for a colour with alpha, as the toolkit packs it (IM_COL32).
std::size_t painted_packed(std::uint32_t packed, float left, float top, float right, float bottom);

// A straight 1-point side of an outline in the last drawn frame: the vertices of `packed`
// (compared under `mask`) lying `from`..`to` across the side and `lo`..`hi` along it; `vertical`
// for a side running up and down. Their mean position across, the line's middle; none when
// no vertex is there.
struct SideBand {
  std::uint32_t packed;
  std::uint32_t mask;
  bool vertical;
  float from, to, lo, hi;
};
std::optional<double> side_middle(const SideBand& band);

// The middles across the four straight 1-point sides (left, right, top, bottom) of the outline of
// `box` with corner `radius`, drawn in `packed` (alpha ignored) in the last frame; each side is
// measured along its stretch between the corners, as the outline lies on whole pixels or not.
std::array<std::optional<double>, 4> box_side_middles(std::uint32_t packed, float left, float top,
                                                      float right, float bottom, float radius);

// An outline that must lie on whole pixels: the box it was drawn for, its colour and corner
// radius, and the middles its sides (left, right, top, bottom) must have.
struct OutlineCase {
  const char* what;
  std::uint32_t packed;
  float left, top, right, bottom, radius;
  double want[4];
};
// Checks every case's side middles in the last frame, to 0.01 of a point.
void expect_outlines(std::span<const OutlineCase> cases);

// The centre rows of the horizontal lines of `packed` (alpha ignored) in the last frame whose
// vertices lie `lo`..`hi` down the window: the vertices' heights sorted and taken in runs less
// than 4 points tall, a line's middle each.
std::vector<float> line_rows(std::uint32_t packed, float lo = -1e9f, float hi = 1e9f);

// The centre of row `row` of the front-most popup menu that is open (not a hover text), if one is. With
// `rows`, the list's row height is measured from its `rows` rows (a list in a text size of its
// own); else it is the toolkit's line.
std::optional<ImVec2> popup_row(int row, int rows = 0);

// Where the content of the front-most open submenu (a menu opened from a menu row) starts: its
// top left inside the window padding, if one is open.
std::optional<ImVec2> submenu_content();

// Whether the front-most open popup still holds a font texture at the end of its frame: a text
// size ended inside the popup takes it away, and the window then stops at its next text (without
// a display the atlas has no texture, so that stop does not happen here).
bool popup_keeps_font_texture();

// Whether the weighted painter has its Inter faces (the build cuts them from fonts-inter-variable
// with python3-fonttools); without them it paints in the DejaVu faces. Call after the toolkit
// is set up.
bool inter_faces_loaded();

// The texts that the toolkit's own text items show while `draw` runs, up to the end of the
// first hover text or popup (whose texts are among them); painted texts are not. Call inside
// a frame.
std::string toolkit_texts(const std::function<void()>& draw);

// Raw input events.
app::shell::RawEvent move(float x, float y);
app::shell::RawEvent down(float x, float y, int button = 0);
app::shell::RawEvent up(float x, float y, int button = 0);
app::shell::RawEvent mods(int bits);

// Requests and engine reads that answer nothing and do nothing: a test's fake overrides what
// its view asks.
class QuietRequests : public app::views::AppRequests {
 public:
  void select_track(std::string_view) override {}
  void select_device(std::string_view, std::string_view) override {}
  void deselect_device() override {}
  void select_clip(std::string_view) override {}
  app::views::CommandSink::Reply select_added_device(std::string) override { return {}; }
  void open_picker(bool, std::string, std::optional<std::string>, const panels::Rect&) override {}
  void close_picker() override {}
  bool picker_open_for(bool, std::string_view) const override { return false; }
  bool picker_adds_effect_to(std::string_view) const override { return false; }
  void open_plugin_window(std::string_view, const model::Plugin&) override {}
  void run_action(std::string_view) override {}
  void perform(const app::menu::MenuAction&) override {}
  void show_toast(std::string) override {}
  std::optional<app::mixer::InsertClipboard> copied_insert() const override { return std::nullopt; }
  void layout_changed() override {}
  app::layout::PanelState& panel_layout() override { return layout; }
  void send_requesting(std::string_view, nlohmann::json, RequestingReply, bool) override {}
  app::layout::PanelState layout;
};
class QuietReads final : public app::views::EngineReads {
 public:
  Tap fx_tap(std::string_view) const override { return {}; }
  std::shared_ptr<const pdc::LatencyInfo> latency() const override { return nullptr; }
  std::optional<ExtStatuses> ext_statuses() const override { return ExtStatuses{}; }
};

// A view object's sink that keeps what it was sent (name and arguments, in order).
class RecordingSink final : public app::views::CommandSink {
 public:
  void send(std::string_view name, nlohmann::json args, Reply) override {
    sent.emplace_back(name, std::move(args));
  }
  void send_threaded(std::string_view name, nlohmann::json args, Reply) override {
    sent.emplace_back(name, std::move(args));
  }
  void show_status(std::string, bool) override {}
  std::vector<std::pair<std::string, nlohmann::json>> sent;
};

// Quiet requests that log the selection's and the drawn views' as lines ("select_device t1 d1",
// "draw_view inspector") and keep the commands with their replies for the test to answer.
class RequestLog final : public QuietRequests {
 public:
  void select_device(std::string_view target, std::string_view device) override {
    log.push_back("select_device " + std::string(target) + " " + std::string(device));
  }
  void draw_view(app::views::Slot slot, const app::views::Area&) override {
    log.push_back(slot == app::views::Slot::inspector ? "draw_view inspector" : "draw_view other");
  }
  void send_requesting(std::string_view name, nlohmann::json, RequestingReply on_reply, bool) override {
    sent.emplace_back(std::string(name), std::move(on_reply));
  }
  // The names of the commands asked for, in order.
  std::vector<std::string> sent_names() const;

  std::vector<std::string> log;
  std::vector<std::pair<std::string, RequestingReply>> sent;
};

// A view object's world over `project` without the application: the snapshot (an empty
// selection, a stopped transport), the sink, the reads and the requests (the recording sink,
// the engine-less reads and the request log unless a test keeps its own).
template <class Requests, class Sink = RecordingSink, class Reads = QuietReads>
struct ViewWorldOf {
  explicit ViewWorldOf(const model::Project& project) : snap{project, selection, transport} {}
  app::app::Selection selection;
  app::app::TransportStatus transport;
  app::views::Snapshot snap;
  Sink sink;
  Reads reads;
  Requests requests;
  app::views::SharedViews shared;
  app::views::ViewIo io{snap, sink, reads, requests, shared};
};
using ViewWorld = ViewWorldOf<RequestLog>;

// Clears the run flags that the first frame of an application records for the whole process
// (a screenshot run, the audio-problem override, early usage events), so that the next
// application of the program records its own.
void clear_run_flags();

// The application of a test over `engine` in `ui` (it reads and writes no state files), its
// sender feeding `sent` instead of the command thread.
std::unique_ptr<app::app::App> recorded_app(const std::shared_ptr<engine::Engine>& engine,
                                            const std::shared_ptr<app::shell::Context>& ui,
                                            app::app::CommandChannel::Receiver& sent);

// The application over a fresh engine, its sender recorded; it records its own run flags.
class RecordedApp {
 public:
  RecordedApp();
  ~RecordedApp();
  // Runs an engine command directly (building a project); the snapshot is taken at once.
  nlohmann::json setup(std::string_view name, nlohmann::json args);
  // The commands sent since the last call, in order.
  std::vector<app::app::CommandRequest> sent();
  // Runs `requests` on the engine and takes the new snapshot; false when one failed.
  bool apply(const std::vector<app::app::CommandRequest>& requests);
  // Runs the one command sent since the last look (as apply does, a failure failing the test);
  // its arguments, or none, and a test failure, when what was sent is not that one command.
  std::optional<nlohmann::json> apply_one(const std::string& name);
  // Lets replies of one-shot commands arrive until `done` holds (at most a minute).
  bool settle(const std::function<bool()>& done);

  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<app::shell::Context> ui;
  std::unique_ptr<app::app::App> app;

 private:
  app::app::CommandChannel::Receiver rx_;
};

// The arrangement's geometry with the default view in a 1600 × 900 area: lanes from x 304 and
// y 48 (ruler 30, marker strip 18), rows 68 pt, 100 points per second from 0 s.
inline constexpr float k_lanes_left = 304;
inline constexpr float k_lanes_top = 48;
inline constexpr float k_row = 68;
inline float x_at(double t) { return k_lanes_left + static_cast<float>(t * 100); }
inline float row_mid(int i) { return k_lanes_top + k_row * static_cast<float>(i) + 34; }
// The arrangement as the window hosts it: the application's view of the slot drawn over its
// view io, its headers' controls learnable in the shared learn record.
void draw_arrangement(app::app::App& app, const app::views::Area& area);
// The arrangement's, the mixer's and the inspector's view objects the application holds.
app::arrange::ArrangementView& arrangement_view(app::app::App& app);
app::mixer::MixerView& mixer_view(app::app::App& app);
app::inspector::InspectorView& inspector_view(app::app::App& app);
// The inspector's device panel of `device` over the recorded application, as the inspector
// draws it each frame: at the frame's time, its pending edits that the device now holds dropped.
void draw_device_panel(RecordedApp& rec, panels::Rect rect, std::string_view track,
                       const model::Plugin& device);

// Clicks the row of the menu drawn last whose text is `text`: move, press and release, one
// frame each through `frame`; a test failure when the menu has no such row.
void click_entry(const std::function<void(const app::shell::RawInput&)>& frame, const std::string& text);

}  // namespace test_app
