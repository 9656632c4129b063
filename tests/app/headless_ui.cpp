/*
 * Builds toolkit frames in memory and measures what they drew. HeadlessUi::frame runs one complete
 * frame over scripted input, and the probes after it read the draw data or the window list which
 * that frame left in the current toolkit context, so they need a rendered frame and a live
 * context. RecordedApp sets an application over a real engine and holds the receiving end of its
 * command channel. A command the application sends waits there until sent() drains it; apply()
 * then runs it on the engine, swaps the snapshot and calls the reply stored under the request's
 * id.
 */
#include "tests/app/headless_ui.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/app/view_sink.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/param_model.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_drag.h"
#include "app/kit/app/usage_state.h"
#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "engine/usage/usage_state.h"
#include "panels/fonts.h"
#include "panels/theme.h"
#include "tests/support/temp_dir.h"

namespace test_app {

namespace {

// Under ctest the library is a folder of the build (XDG_MUSIC_DIR). Run straight from a shell,
// a window test program would read and fill the user's own library (~/Music/Tembrix), which
// the program's runs fill with kits and chops: a new drum track there takes an installed kit
// instead of the drum machine. The program then keeps its library in a temporary folder of its
// own, set before main starts any thread and removed at its end.
struct OwnLibrary {
  OwnLibrary() {
    // With either variable set the library is already chosen: the environment stays as it is and
    // folder stays empty.
    if (std::getenv("XDG_MUSIC_DIR") != nullptr || std::getenv("TEMBRIX_LIBRARY_DIR") != nullptr) return;
    folder.emplace("window-test-music");
    ::setenv("XDG_MUSIC_DIR", folder->path().c_str(), 1);
  }
  std::optional<test_support::TempDir> folder;  // only when the program made its own
};
// Constructed during static initialisation. Its order against globals of other source files is
// unspecified, so such a global cannot count on the variable being set in its own constructor.
const OwnLibrary own_library;

}  // namespace

// Keep one object alive at a time: CreateContext leaves an already current context current, so a
// second object would set up the first one's context, and the destructor destroys whichever is
// current.
HeadlessUi::HeadlessUi(float width, float height) : width_(width), height_(height) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // No settings file is loaded or saved, so window positions do not pass from one test to the
  // next.
  io.IniFilename = nullptr;
  panels::theme::apply();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which NewFrame requires. The pixels themselves go
  // unused, as no texture is uploaded.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.DisplaySize = ImVec2(width, height);
}

HeadlessUi::~HeadlessUi() { ImGui::DestroyContext(); }

void HeadlessUi::frame(const app::shell::RawInput& input,
                       const std::function<void(const app::views::Area&)>& draw, double dt) {
  ImGuiIO& io = ImGui::GetIO();
  // The toolkit's clock advances by this value and not by real time, so double clicks and hover
  // delays are counted in frames: at 1/60, 30 frames are half a second. It must be above zero,
  // which NewFrame asserts after the first frame.
  io.DeltaTime = static_cast<float>(dt);
  io.DisplaySize = ImVec2(width_, height_);
  // Before NewFrame, which turns the input state into this frame's clicks and hovers; given later,
  // the input would show up a frame late.
  app::shell::apply_raw_input(input);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width_, height_));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // Without a background the root adds no fill of its own to the vertices the probes count, and
  // without coming to front on focus it stays beneath the popups a view opens.
  ImGui::Begin("root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImDrawList* p = ImGui::GetWindowDrawList();
  draw(app::views::Area{{0, 0, width_, height_}, {0, 0, width_, height_}, p});
  ImGui::End();
  ImGui::PopStyleVar();
  // Render completes the draw data; before it GetDrawData has nothing valid for this frame.
  ImGui::Render();
}

std::size_t painted(std::uint32_t rgb, float left, float top, float right, float bottom) {
  return painted_packed(IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 0xff), left, top, right,
                        bottom);
}

// Counts vertices, not pixels: a plain square-cornered filled rectangle gives four however large
// it is. The bounds are inclusive, the alpha must match exactly, and clip rectangles are ignored,
// so a vertex that would be clipped away still counts. Before any frame is rendered the result is
// 0.
std::size_t painted_packed(std::uint32_t want, float left, float top, float right, float bottom) {
  const ImDrawData* data = ImGui::GetDrawData();
  std::size_t n = 0;
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == want && v.pos.x >= left && v.pos.x <= right && v.pos.y >= top && v.pos.y <= bottom) ++n;
  return n;
}

// An anti-aliased line has its vertices evenly on both sides of its middle, so their mean is the
// middle: x at 9.5, 10.5 and 11.5 gives 10.5. The soft outer vertices differ in alpha, so a mask
// that drops alpha takes them in too.
std::optional<double> side_middle(const SideBand& band) {
  double sum = 0;
  int n = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      const float across = band.vertical ? v.pos.x : v.pos.y, along = band.vertical ? v.pos.y : v.pos.x;
      if ((v.col & band.mask) == (band.packed & band.mask) && across > band.from && across < band.to &&
          along >= band.lo && along <= band.hi)
        sum += across, ++n;
    }
  if (n == 0) return std::nullopt;
  return sum / n;
}

std::array<std::optional<double>, 4> box_side_middles(std::uint32_t packed, float left, float top,
                                                      float right, float bottom, float radius) {
  // The straight stretch starts where the corner ends, on the pixel-aligned or the raw edge.
  const auto along = [radius](float from, float to) {
    // For an edge pair 10 and 50 with radius 4 the stretch runs from 14.2 to 45.8. The 0.3 of
    // slack at each end takes in the vertices where the corner arcs meet the straight side, at
    // 14.5 and 45.5.
    return std::pair{std::round(from) + 0.5f + radius - 0.3f, std::round(to) - 0.5f - radius + 0.3f};
  };
  const auto [y0, y1] = along(top, bottom);
  const auto [x0, x1] = along(left, right);
  const auto side = [&](bool vertical, float at, float lo, float hi) {
    // For an edge at 10 the band is 6.7 to 13.7. Anything else of the same colour in it shifts the
    // mean, so the opposite side and the box's content must lie further away.
    return side_middle({packed, 0x00ffffffu, vertical, at - 3.3f, at + 3.7f, lo, hi});
  };
  return {side(true, left, y0, y1), side(true, right, y0, y1), side(false, top, x0, x1),
          side(false, bottom, x0, x1)};
}

void expect_outlines(std::span<const OutlineCase> cases) {
  for (const OutlineCase& c : cases) {
    const auto middles = box_side_middles(c.packed, c.left, c.top, c.right, c.bottom, c.radius);
    for (std::size_t k = 0; k < 4; ++k) {
      // A missing side returns from this function, so the remaining cases go unchecked, while a
      // wrong middle lets the loop go on. The number printed counts left, right, top, bottom from
      // 0.
      ASSERT_TRUE(middles[k]) << c.what << " " << k;
      EXPECT_NEAR(*middles[k], c.want[k], 0.01) << c.what << " " << k;
    }
  }
}

std::vector<float> line_rows(std::uint32_t packed, float lo, float hi) {
  std::vector<float> ys;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if ((v.col & 0x00ffffffu) == (packed & 0x00ffffffu) && v.pos.y > lo && v.pos.y < hi)
        ys.push_back(v.pos.y);
  std::sort(ys.begin(), ys.end());
  std::vector<float> rows;
  // The distance is taken from the run's first height, not from its neighbour: 9.5, 10.5, 11.5,
  // 29.5, 30.5, 31.5 gives the rows 10.5 and 30.5. Lines closer together than that limit merge
  // into one row. Each run holds at least its first height, so the loop always moves on.
  for (std::size_t i = 0; i < ys.size();) {
    std::size_t j = i;
    double sum = 0;
    while (j < ys.size() && ys[j] - ys[i] < 4) sum += ys[j++];
    rows.push_back(static_cast<float>(sum / static_cast<double>(j - i)));
    i = j;
  }
  return rows;
}

std::optional<ImVec2> popup_row(int row, int rows) {
  // The front-most one: a list opened from a modal dialog lies over the dialog's own popup.
  const ImVector<ImGuiWindow*>& windows = ImGui::GetCurrentContext()->Windows;
  // The toolkit keeps its windows from back to front, hence the walk from the end. Active marks a
  // window submitted in the latest frame, which leaves out popups already closed.
  for (int i = windows.Size - 1; i >= 0; --i)
    if (ImGuiWindow* w = windows[i];
        (w->Flags & ImGuiWindowFlags_Popup) != 0 && (w->Flags & ImGuiWindowFlags_Tooltip) == 0 && w->Active) {
      // Rows have one spacing fewer than their count, so one is added before dividing: four rows
      // of 20 with spacing 4 are 92 high, and 96 / 4 gives a pitch of 24. ContentSize is measured
      // from the previous frame's content, so the list must have been drawn for more than one
      // frame.
      const float h = rows > 0
                          ? (w->ContentSize.y + ImGui::GetStyle().ItemSpacing.y) / static_cast<float>(rows)
                          : ImGui::GetTextLineHeightWithSpacing();
      return ImVec2(w->Pos.x + w->Size.x / 2,
                    w->Pos.y + ImGui::GetStyle().WindowPadding.y + h * (row + 0.5f));
    }
  return std::nullopt;
}

std::optional<ImVec2> submenu_content() {
  const ImVector<ImGuiWindow*>& windows = ImGui::GetCurrentContext()->Windows;
  for (int i = windows.Size - 1; i >= 0; --i)
    if (ImGuiWindow* w = windows[i]; (w->Flags & ImGuiWindowFlags_ChildMenu) != 0 && w->Active)
      return ImVec2(w->Pos.x + ImGui::GetStyle().WindowPadding.x,
                    w->Pos.y + ImGui::GetStyle().WindowPadding.y);
  return std::nullopt;
}

// False also when no popup is open, so a test has to make sure that one is.
bool popup_keeps_font_texture() {
  const ImVector<ImGuiWindow*>& windows = ImGui::GetCurrentContext()->Windows;
  for (int i = windows.Size - 1; i >= 0; --i)
    if (ImGuiWindow* w = windows[i];
        (w->Flags & ImGuiWindowFlags_Popup) != 0 && (w->Flags & ImGuiWindowFlags_Tooltip) == 0 && w->Active)
      return w->DrawList->_TextureIdStack.Size > 0;
  return false;
}

bool inter_faces_loaded() {
  return panels::theme::weighted_font(400) != panels::theme::font(panels::theme::Face::regular);
}

std::string toolkit_texts(const std::function<void()>& draw) {
  // The toolkit ends its log at the end of the first window that is not a child (a hover text
  // or a popup) and gives it to the clipboard: the texts are taken from there.
  std::string out;
  ImGuiIO& io = ImGui::GetIO();
  const auto set_fn = io.SetClipboardTextFn;
  void* const user = io.ClipboardUserData;
  io.ClipboardUserData = &out;
  io.SetClipboardTextFn = [](void* to, const char* text) { *static_cast<std::string*>(to) += text; };
  ImGui::LogToClipboard();
  draw();
  // If no window end has closed the log, the texts are still buffered; they must be flushed while
  // the handler that writes to out is installed.
  if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogFinish();
  io.SetClipboardTextFn = set_fn;
  io.ClipboardUserData = user;
  return out;
}

app::shell::RawEvent move(float x, float y) { return {app::shell::RawEvent::Kind::pointer_move, x, y, 0, 0}; }
app::shell::RawEvent down(float x, float y, int button) {
  return {app::shell::RawEvent::Kind::button_down, x, y, button, 0};
}
app::shell::RawEvent up(float x, float y, int button) {
  return {app::shell::RawEvent::Kind::button_up, x, y, button, 0};
}
app::shell::RawEvent mods(int bits) { return {app::shell::RawEvent::Kind::modifiers, 0, 0, 0, bits}; }

void clear_run_flags() {
  app::app::usage_state(app::app::lock_usage_state()) = {};
  usage::set_buffering(false);
}

std::unique_ptr<app::app::App> recorded_app(const std::shared_ptr<engine::Engine>& engine,
                                            const std::shared_ptr<app::shell::Context>& ui,
                                            app::app::CommandChannel::Receiver& sent) {
  app::main::Options options;
  options.bench = 30;  // no state files are read or written
  std::unique_ptr<app::app::App> app = app::app::App::create(engine, ui, options, {});
  // The sender now feeds the test instead of the command thread (which ends without senders).
  auto [tx, rx] = app::app::CommandChannel::make();
  // Commands sent while the application was being created went to the old channel, so they do not
  // appear in the recorded ones.
  app->command_tx = std::move(tx);
  sent = std::move(rx);
  return app;
}

RecordedApp::RecordedApp() {
  clear_run_flags();
  engine = setup::new_engine(48000);
  ui = std::make_shared<app::shell::Context>();
  app = recorded_app(engine, ui, rx_);
}

RecordedApp::~RecordedApp() {
  // A sound list asked for on a thread of its own (opening the device picker does) is awaited,
  // so that no command still runs when the engine goes.
  if (app) (void)settle([&] { return !app->shared_views.sounds.list_requested; });
  // Done here because rx_ is declared last and would be destroyed before app, leaving the
  // application with a sender whose receiver is gone.
  app.reset();
}

// Bypasses the recorded channel, so sent() does not show these commands. A failure does not fail
// the test; it comes back as an object with an "error" key.
nlohmann::json RecordedApp::setup(std::string_view name, nlohmann::json args) {
  const commands::CmdResult r = engine->command(name, std::move(args));
  app->swap_snapshot();
  return r ? *r : nlohmann::json{{"error", r.error()}};
}

std::vector<app::app::CommandRequest> RecordedApp::sent() {
  std::vector<app::app::CommandRequest> out;
  while (auto r = rx_.try_recv()) out.push_back(std::move(*r));
  return out;
}

bool RecordedApp::apply(const std::vector<app::app::CommandRequest>& requests) {
  bool ok = true;
  for (const app::app::CommandRequest& r : requests) {
    const commands::CmdResult result = engine->command(r.name, r.args);
    // A failure is remembered but does not stop the loop: later requests still run, and the failed
    // one's reply gets the error.
    ok = static_cast<bool>(result) && ok;
    // Swapped before the reply runs, so that the reply sees the state its command left.
    app->swap_snapshot();
    // The reply runs as the frame loop would run it.
    if (auto it = app->reply_fns.find(r.id); it != app->reply_fns.end()) {
      // Moved out and erased before the call, since a reply may send again and change the map,
      // which could invalidate the iterator.
      app::app::ReplyFn fn = std::move(it->second);
      app->reply_fns.erase(it);
      if (fn) fn(*app, result);
    }
  }
  return ok;
}

std::optional<nlohmann::json> RecordedApp::apply_one(const std::string& name) {
  // This empties the channel, so on a mismatch the commands found are neither run nor kept for a
  // later call.
  const auto requests = sent();
  if (requests.size() != 1 || requests[0].name != name) {
    ADD_FAILURE() << "expected one " << name << ", got " << requests.size()
                  << (requests.empty() ? std::string()
                                       : " " + requests[0].name + " " + requests[0].args.dump());
    return std::nullopt;
  }
  EXPECT_TRUE(apply(requests)) << requests[0].args.dump();
  return requests[0].args;
}

// Recorded commands are not run here: a condition that depends on one needs apply() first, or the
// wait goes to its bound.
bool RecordedApp::settle(const std::function<bool()>& done) {
  // It returns as soon as the condition holds; the bound only ends a wait that never would,
  // and a job of a second on a quiet machine can take many on a loaded two-core one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    app->drain_replies();
    app->swap_snapshot();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void draw_arrangement(app::app::App& app, const app::views::Area& area) {
  app.view_table.at(app::views::Slot::arrangement).draw(app::app::AppViewIo(app).io(), area);
}

app::arrange::ArrangementView& arrangement_view(app::app::App& app) {
  auto* view = app.view_table.find<app::arrange::ArrangementView>(app::views::Slot::arrangement);
  EXPECT_NE(view, nullptr) << "the application holds no arrangement view";
  return *view;
}

app::mixer::MixerView& mixer_view(app::app::App& app) {
  auto* view = app.view_table.find<app::mixer::MixerView>(app::views::Slot::lower_mixer);
  EXPECT_NE(view, nullptr) << "the application holds no mixer view";
  return *view;
}

app::inspector::InspectorView& inspector_view(app::app::App& app) {
  auto* view = app.view_table.find<app::inspector::InspectorView>(app::views::Slot::inspector);
  EXPECT_NE(view, nullptr) << "the application holds no inspector view";
  return *view;
}

void draw_device_panel(RecordedApp& rec, panels::Rect rect, std::string_view track,
                       const model::Plugin& device) {
  // Set first, because the pruning of pending edits below takes this time, and that pruning has to
  // precede the drawing for the panel to show the device's own values.
  rec.app->frame_time = ImGui::GetTime();
  app::inspector::InspectorState& inspector = inspector_view(*rec.app).record();
  app::inspector::prune_param_edits(inspector, device, rec.app->frame_time);
  app::app::AppSink sink(*rec.app);
  app::inspector::panels::device_panel(app::app::snapshot_of(*rec.app), sink,
                                       app::app::AppEngineReads(*rec.app), inspector, rect, track, device);
}

void click_entry(const std::function<void(const app::shell::RawInput&)>& frame, const std::string& text) {
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu())
    if (e.text == text) {
      // The centre is worked out before the first frame, because drawing the menu again may
      // replace the entries that e refers to.
      const float x = (e.left + e.right) / 2, y = (e.top + e.bottom) / 2;
      frame({{move(x, y)}});
      frame({{down(x, y)}});
      frame({{up(x, y)}});
      return;
    }
  ADD_FAILURE() << "no entry " << text;
}

// Copies the names and leaves the entries in place, so their replies can still be answered
// afterwards.
std::vector<std::string> RequestLog::sent_names() const {
  std::vector<std::string> names;
  for (const auto& [name, reply] : sent) names.push_back(name);
  return names;
}

}  // namespace test_app
