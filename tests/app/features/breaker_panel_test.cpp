// The Breaker panel: its value rules, its gestures over a real engine in a toolkit without a
// window (pads played at two heights and heard at two loudnesses, the start marker and an EQ
// handle dragged, a file dropped on a pad, each with its undo), its bad-input states, and the
// demo kit in screenshot runs of the built program, checked by region and text.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/app/sounds/sound_drag.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/view_sink.h"
#include "app/features/editors/step_grid.h"
#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/param_model.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/sounds/sounds_panel.h"
#include "app/features/takes/take_comp.h"
#include "app/features/ux/ux_state.h"
#include "app/kit/shell/shell.h"
#include "engine/dsp/breaker/fixture.h"
#include "engine/dsp/breaker/params.h"
#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/modules/breaker/breaker_render.h"
#include "engine/setup/engine_setup.h"
#include "engine/sounds/online.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/app/panel_harness.h"
#include "tests/support/serving.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/key_codes.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
namespace bk = app::inspector::breaker;
using Json = nlohmann::json;

// ---- value rules ----

TEST(BreakerRules, PadValueTextsAndKnobPositions) {
  namespace bp = dsp::breaker::pad;
  const struct {
    std::size_t index;
    double value;
    const char* text;
  } texts[] = {
      {bp::decay_ms, 10000, "full"},    {bp::decay_ms, 250, "250 ms"},  {bp::decay_ms, 1234, "1.23 s"},
      {bp::decay_ms, 12.34, "12.3 ms"}, {bp::level_db, 0.04, "0.0 dB"}, {bp::level_db, -3, "-3.0 dB"},
      {bp::level_db, 2.5, "+2.5 dB"},   {bp::pan, -0.5, "L50"},         {bp::pan, 0.004, "C"},
      {bp::choke, -1, "kit"},           {bp::choke, 0, "none"},         {bp::choke, 4, "4"},
      {bp::comp_ratio, 1, "off"},       {bp::comp_ratio, 4, "4.0:1"},   {bp::drive, 0.37, "37 %"},
      {bp::tune_st, 24, "+24 st"},      {bp::tune_st, 4.6, "+4.6 st"},  {bp::lowpass_hz, 20000, "off"},
      {bp::highpass_hz, 20, "off"},     {bp::sat_type, 2, "tube"},      {bp::eq_mid1_q, 1, "Q 1.0"},
      {bp::cents, -7, "-7 ct"},
  };
  for (const auto& t : texts)
    EXPECT_EQ(bk::pad_value_text(t.index, t.value), t.text) << t.index << " " << t.value;
  const dsp::ParamSpec& start = dsp::breaker::PAD_PARAMS[bp::start_ms];
  EXPECT_NEAR(bk::pad_param_norm(start, 125), 0.5, 1e-12);  // square root from 0
  const dsp::ParamSpec& decay = dsp::breaker::PAD_PARAMS[bp::decay_ms];
  EXPECT_NEAR(bk::pad_param_denorm(decay, bk::pad_param_norm(decay, 420)), 420, 1e-9);  // logarithmic
  EXPECT_EQ(bk::note_name(0), "C-1");
  EXPECT_EQ(bk::note_name(127), "G9");
  EXPECT_EQ(bk::note_name(36), "C2");
  // Click heights: the top edge plays 127, the bottom 40, the middle 84; no pointer 110.
  EXPECT_EQ(bk::click_velocity(0.0f, 0, 100), 127);
  EXPECT_EQ(bk::click_velocity(100.0f, 0, 100), 40);
  EXPECT_EQ(bk::click_velocity(50.0f, 0, 100), 84);
  EXPECT_EQ(bk::click_velocity(std::nullopt, 0, 100), 110);
  // The envelope: nothing before the start, full after the attack, 60 dB down after the decay.
  const bk::Envelope env{0.25, 1.0, 1.0, 0.0, 0.0, 0.5};
  EXPECT_EQ(bk::envelope_gain(env, 0.2), 0.0);
  EXPECT_NEAR(bk::envelope_gain(env, 0.25), 1.0, 1e-12);
  EXPECT_NEAR(bk::envelope_gain(env, 0.75), 0.001, 1e-5);
}

// The hit waveform's time ruler: the first step with at most 9 steps in the shown part, ticks
// at its multiples strictly inside it (a part that is a whole number of steps long, summed up
// in floating point, once got a tick on its right edge).
TEST(BreakerRules, HitRulerStepsAndTicks) {
  struct Case {
    double shown, step;
    std::size_t ticks;
    double last;
  };
  const Case cases[] = {
      {0.4, 0.05, 7, 0.35},     {0.15, 0.025, 5, 0.125}, {0.8, 0.1, 7, 0.7}, {0.09, 0.01, 8, 0.08},
      {0.095, 0.025, 3, 0.075}, {18, 2, 8, 16},          {30, 5, 5, 25},     {0, 0.01, 0, 0},
  };
  for (const Case& c : cases) {
    const bk::Ruler r = bk::hit_ruler(c.shown);
    EXPECT_EQ(r.step, c.step) << c.shown;
    ASSERT_EQ(r.ticks.size(), c.ticks) << c.shown;
    if (c.ticks > 0) {
      EXPECT_NEAR(r.ticks.back(), c.last, 1e-12) << c.shown;
    }
  }
  EXPECT_TRUE(bk::hit_ruler(INFINITY).ticks.empty());
}

// A value typed on a knob is read in the scale its text shows (pan "L30", a percent, the
// velocity spread "±12"), as the stored value; the knob's own texts read back to their value.
TEST(BreakerRules, TypedValuesAreReadInTheScaleTheKnobShows) {
  namespace bp = dsp::breaker::pad;
  const struct {
    std::size_t index;
    const char* text;
    std::optional<double> value;
  } pads[] = {
      {bp::pan, "L30", -0.3},
      {bp::pan, "C", 0},
      {bp::pan, "r 100", 1},
      {bp::drive, "37", 0.37},
      {bp::drive, "37 %", 0.37},
      {bp::drive, "0.37 dB", {}},
      {bp::level_db, "-6.5 dB", -6.5},
      {bp::level_db, "+30", 12},
      {bp::level_db, "loud", {}},
      {bp::decay_ms, "full", 10000},
      {bp::decay_ms, "1.5 s", 1500},
      {bp::lowpass_hz, "off", 20000},
      {bp::lowpass_hz, "2.5 kHz", 2500},
      {bp::highpass_hz, "OFF", 20},
      {bp::choke, "kit", -1},
      {bp::choke, "none", 0},
      {bp::choke, "3", 3},
      {bp::comp_ratio, "off", 1},
      {bp::comp_ratio, "4:1", 4},
      {bp::sat_type, "tube", 2},
      {bp::eq_mid1_q, "Q 2.5", 2.5},
      {bp::tune_st, "-3 st", -3},
      {bp::cents, "+12 ct", 12},
      {bp::pan, "L", {}},
  };
  for (const auto& t : pads) {
    const std::optional<double> v = bk::read_pad_value(t.index, t.text);
    ASSERT_EQ(v.has_value(), t.value.has_value()) << t.index << " " << t.text;
    if (v) {
      EXPECT_NEAR(*v, *t.value, 1e-9) << t.index << " " << t.text;
    }
  }
  const struct {
    const char* name;
    const char* text;
    std::optional<double> value;
  } kit[] = {
      {"humanize_vel", "\u00b112", 0.5},
      {"humanize_vel", "12", 0.5},
      {"humanize_vel", "off", 0},
      {"humanize_vel", "12 ms", {}},
      {"room_size", "35 %", 0.35},
      {"room_decay_s", "800 ms", 0.8},
      {"room_decay_s", "1.2", 1.2},
      {"humanize_ms", "4 ms", 4},
      {"layer_xfade", "hard", 0},
      {"layer_xfade", "8 vel", 8},
      {"polyphony", "16", 16},
      {"level_db", "-40 dB", -36},
      {"glue", "30", 0.3},
      {"glue", "off", 0},
  };
  for (const auto& t : kit) {
    const std::optional<double> v = bk::read_kit_value(t.name, t.text);
    ASSERT_EQ(v.has_value(), t.value.has_value()) << t.name << " " << t.text;
    if (v) {
      EXPECT_NEAR(*v, *t.value, 1e-9) << t.name << " " << t.text;
    }
  }
  // Every pad row's text at its default and its ends reads back to the value it shows.
  for (std::size_t i = 0; i < dsp::breaker::kPadRows; ++i) {
    const dsp::ParamSpec& row = dsp::breaker::PAD_PARAMS[i];
    if (row.unit == "bool" || i == bp::hit) continue;  // toggles and the hit choice: no knob
    for (const double v : {row.min, row.default_value, row.max}) {
      const std::string text = bk::pad_value_text(i, v);
      const std::optional<double> back = bk::read_pad_value(i, text);
      ASSERT_TRUE(back) << row.name << " " << text;
      EXPECT_EQ(bk::pad_value_text(i, *back), text) << row.name;
    }
  }
  for (const dsp::ParamSpec& row : dsp::breaker::KIT_PARAMS()) {
    if (row.unit == "enum") continue;  // the round-robin choice: segments
    for (const double v : {row.min, row.default_value, row.max}) {
      const std::string text = bk::kit_value_text(row.name, v);
      const std::optional<double> back = bk::read_kit_value(row.name, text);
      ASSERT_TRUE(back) << row.name << " " << text;
      EXPECT_EQ(bk::kit_value_text(row.name, *back), text) << row.name;
    }
  }
}

// A kit knob's drag moves the value it shows (the kit's own under the stored one) by 1/190 of
// its scale per point; what it stores follows from that value.
TEST(BreakerRules, KitKnobDragsTheValueItShows) {
  dsp::breaker::Base kit;
  kit.bus = {{"glue", 0.4}, {"level_db", -10}};
  dsp::breaker::Base raw = kit;
  raw.raw = true;
  const dsp::ParamMap stored_low{{"level_db", -36}};
  const struct {
    std::optional<dsp::breaker::Base> base;
    const char* name;
    std::size_t index;
    double start, travel;
    bool shift;
    double stored;
  } cases[] = {
      {kit, "glue 0.4 over nothing, up to 0.6", 1, 0, -38, false, 0.2},
      {raw, "raw: what is shown is stored", 1, 0, -38, false, 0.2},
      {kit, "clamped at -36: it moves at once", 0, -36, -10, false, -36 + 42.0 * 10 / 190 + 10 - 3},
      {kit, "no travel keeps the stored value", 0, -36, 0, false, -36},
      {std::nullopt, "190 points: minimum to maximum", 1, 0, -190, false, 1},
      {std::nullopt, "Shift: 0.19 of the range", 1, 0, -190, true, 0.19},
      {std::nullopt, "linear in ms", 5, 0, -47.5, false, 5},
      {std::nullopt, "down past the minimum", 1, 0.5, 190, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(bk::kit_drag_stored(c.base, stored_low, c.index, c.start, c.travel, c.shift), c.stored, 1e-9)
        << c.name;
}

// The gain-reduction meter's 1-px ticks stroke whole pixel rows: a meter 40 tall at the top
// with maximum 12 ticks at 3, 6 and 9 dB on the rows whose centres are 11.5, 20.5 and 30.5.
TEST(BreakerDrawing, MeterTicksLieOnPixelCentres) {
  test_app::HeadlessUi ui(200, 200);
  ui.frame({}, [](const app::views::Area& a) {
    bk::level_meter(a.painter, {20, 0, 30, 40}, ::panels::theme::rgb(0x12, 0x34, 0x56), 6, 12);
  });
  // Each tick's vertices lie symmetrically about its centre line.
  const std::vector<float> centres = test_app::line_rows(::panels::theme::packed(bk::k_grey));
  ASSERT_EQ(centres.size(), 3u);
  const float want[] = {11.5f, 20.5f, 30.5f};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(centres[k], want[k], 0.01f) << k;
}

// A spaced caption's rectangle is one line of its 8.8-point text, as tall as a text painted at
// that size, and each anchor puts that rectangle's top, centre or bottom at the given height.
TEST(BreakerDrawing, SpacedCaptionAnchorsOnItsLineHeight) {
  test_app::HeadlessUi ui(200, 200);
  ui.frame({}, [](const app::views::Area&) {
    const float line =
        ::panels::widgets::paint_text(nullptr, ::panels::widgets::k_left_top, "EQ", bk::k_grey, {0, 0}, 8.8f)
            .height();
    const struct {
      std::uint16_t align;
      float top;
    } cases[] = {
        {::panels::widgets::k_left_top, 50},
        {::panels::widgets::k_left_center, 50 - line / 2},
        {std::uint16_t{0x200}, 50 - line},  // left, bottom
    };
    for (const auto& c : cases) {
      const ::panels::Rect r = bk::spaced_caption(nullptr, c.align, {10, 50}, "EQ", bk::k_grey);
      EXPECT_NEAR(r.height(), line, 1e-3f) << c.align;
      EXPECT_NEAR(r.top, c.top, 1e-3f) << c.align;
      EXPECT_FLOAT_EQ(r.left, 10) << c.align;
    }
  });
}

// A card's 1-px outline fills one pixel column and row at each edge wherever the card lies: a
// card on a fractional place strokes the same pixels as one on the nearest whole place.
TEST(BreakerDrawing, CardOutlinesLieOnWholePixels) {
  const ImU32 line = ::panels::theme::packed(::panels::theme::rgb(0x1e, 0x21, 0x26)) & 0x00ffffffu;
  // The outline's outermost vertices, left and top.
  const auto outer = [line](::panels::Rect card) {
    test_app::HeadlessUi ui(200, 200);
    ui.frame({}, [&](const app::views::Area& a) { bk::section_card(a.painter, card, ""); });
    float left = 1e9f, top = 1e9f;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if ((v.col & 0x00ffffffu) == line) {
          left = std::min(left, v.pos.x);
          top = std::min(top, v.pos.y);
        }
    return std::pair(left, top);
  };
  const auto [left0, top0] = outer({20, 10, 120, 80});
  const ::panels::Rect cards[] = {{20.4f, 10.4f, 120.3f, 80.4f}, {19.6f, 9.5f, 119.75f, 79.6f}};
  for (const ::panels::Rect& card : cards) {
    const auto [left, top] = outer(card);
    EXPECT_NEAR(left, left0, 1e-3f) << card.left;
    EXPECT_NEAR(top, top0, 1e-3f) << card.top;
  }
}

// The waveform's fill covers at alpha 89 whatever the given colour's alpha; a translucent
// colour (the hit's faint copy) lends its channels scaled by its alpha.
TEST(BreakerDrawing, WaveformFillIsTheColourAtAlpha89) {
  const std::pair<float, float> peaks[] = {{-0.5f, 0.5f}, {-0.8f, 0.9f}, {-0.2f, 0.3f}};
  const struct {
    ::panels::theme::Color colour;
    ImU32 fill;  // red, green, blue, alpha
  } cases[] = {
      {::panels::theme::rgb(0xf2, 0xb5, 0x44), IM_COL32(0xf2, 0xb5, 0x44, 89)},
      {::panels::theme::rgb(0xf2, 0xb5, 0x44, 40), IM_COL32(38, 28, 11, 89)},
  };
  for (const auto& c : cases) {
    test_app::HeadlessUi ui(200, 200);
    ui.frame({}, [&](const app::views::Area& a) {
      bk::pad_waveform(a.painter, {10, 10, 110, 60}, peaks, false, bk::unit_gain, c.colour, 1);
    });
    std::size_t filled = 0, other = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if ((v.col >> IM_COL32_A_SHIFT & 0xff) == 89) (v.col == c.fill ? filled : other) += 1;
    EXPECT_GT(filled, 0u) << static_cast<int>(c.colour.a);
    EXPECT_EQ(other, 0u) << static_cast<int>(c.colour.a);
  }
}

}  // namespace

namespace {

// The kits folder of this program, set before any engine starts.
const fs::path& kits_dir() {
  static const ts::TempDir dir("tembrix-breaker-kits");
  return dir.path();
}
const bool k_kits_env = [] { return ::setenv("TEMBRIX_KITS_DIR", kits_dir().c_str(), 1) == 0; }();

// The demo kit in this program's kits folder. Writing it synthesises and encodes its 52 hits
// (about 2 s); every case of one build of this program gets the same kit, so it is written
// once into the build's tests folder, under a name taken from this program's file (its size
// and time: a rebuilt program writes it afresh), and copied into each case's own kits folder.
// Where that folder cannot be used, the kit is written into the case's own.
util::Result<fs::path> demo_kit() {
  std::error_code ec;
  const fs::path own = kits_dir() / "breaker-workbench";
  if (fs::is_regular_file(own / "kit.json", ec)) return own;
  struct stat exe {};
  if (::stat("/proc/self/exe", &exe) != 0) return dsp::breaker::fixture::write_demo_kit(kits_dir());
  const fs::path cache = TEMBRIX_TEST_KIT_CACHE;
  const std::string key = fmt::format("{}-{}.{}", exe.st_size, exe.st_mtim.tv_sec, exe.st_mtim.tv_nsec);
  const auto shared = dsp::breaker::fixture::write_demo_kit(cache / key);
  if (!shared) return dsp::breaker::fixture::write_demo_kit(kits_dir());
  for (const auto& old : fs::directory_iterator(cache, ec))  // kits of earlier builds
    if (old.path().filename() != key) fs::remove_all(old.path(), ec);
  fs::copy(*shared, own, fs::copy_options::recursive, ec);
  if (!ec) return own;
  fs::remove_all(own, ec);
  return dsp::breaker::fixture::write_demo_kit(kits_dir());
}

// The pack server on 127.0.0.1: an index of one pack, "far-kit", whose archive sends half of
// its 4000 bytes and then waits until `release` before it sends the rest (not a real archive:
// the install then fails, which is all the browser needs to have shown its progress).
class PackServer {
 public:
  PackServer() {
    server_.Get("/packs/index.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"([{"id": "far-kit", "name": "Far Kit", "category": "Electronic", "tags": ["808"],
                          "about": "A kit from far away", "credit": "A. Drummer", "license": "CC0",
                          "bytes": 4000}])",
                      "application/json");
    });
    server_.Get("/packs/far-kit.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          4000, "application/zip", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset >= 2000) {
              std::unique_lock hold(lock_);
              woken_.wait_for(hold, std::chrono::seconds(10), [this] { return released_; });
            }
            const std::string half(2000, 'x');
            return sink.write(half.data(), half.size());
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_.start(server_);
  }
  ~PackServer() {
    release();
    serving_.stop();
  }
  void release() {
    std::lock_guard hold(lock_);
    released_ = true;
    woken_.notify_all();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/packs/"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::mutex lock_;
  std::condition_variable woken_;
  bool released_ = false;
  test_support::Serving serving_;
};
PackServer& pack_server() {
  static PackServer s;
  return s;
}
const bool k_packs_env = [] { return ::setenv("TEMBRIX_PACKS_URL", pack_server().url().c_str(), 1) == 0; }();

using test_app::down;
using test_app::move;
using test_app::up;

// The demo kit on a Breaker track of a real engine, its panel drawn by the dispatcher in a
// window-less toolkit; commands the panel sends are recorded.
class BreakerPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(k_kits_env);
    const auto kit = demo_kit();
    ASSERT_TRUE(kit) << kit.error();
    const Json loaded = rec.setup("breaker_kit_load", {{"kit", "breaker-workbench"}, {"wait", true}});
    ASSERT_TRUE(loaded.contains("track_id")) << loaded.dump();
    track = loaded["track_id"].get<std::string>();
  }
  const model::Plugin& device() const { return *rec.app->project->track(track)->instrument; }
  bk::BreakerView& view() {
    return app::inspector::panels::fx_panels(test_app::inspector_view(*rec.app).record()).breaker->view();
  }
  void frame(std::vector<app::shell::RawEvent> events = {}) {
    ui.frame({std::move(events)},
             [&](const app::views::Area&) { test_app::draw_device_panel(rec, rect, track, device()); });
  }
  // Frames until the kit list and the loaded kit are in; drops what was sent meanwhile.
  void settle_panel() {
    for (int i = 0; i < 3; ++i) frame();
    (void)rec.apply(rec.sent());
    for (int i = 0; i < 2; ++i) frame();
  }
  // The commands sent since the last call, but the kit list's.
  std::vector<app::app::CommandRequest> edits() {
    std::vector<app::app::CommandRequest> out;
    for (auto& r : rec.sent())
      if (r.name != "breaker_kits") out.push_back(std::move(r));
    return out;
  }
  void drag(::panels::Vec2 from, ::panels::Vec2 to, int steps = 6) {
    frame({move(from.x, from.y)});
    frame({down(from.x, from.y)});
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      frame({move(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t)});
    }
    frame({up(to.x, to.y)});
  }
  // The cell of the bank's slot m (0 bottom left), from the grid the bank stored.
  ::panels::Rect cell(int m) {
    const ::panels::Rect g = view().pads_rect->first;
    const float cw = (g.width() - 18) / 4, ch = (g.height() - 18) / 4;
    const float col = static_cast<float>(m % 4), row = static_cast<float>(3 - m / 4);
    return {g.left + col * (cw + 6), g.top + row * (ch + 6), g.left + col * (cw + 6) + cw,
            g.top + row * (ch + 6) + ch};
  }
  void click(float x, float y) {
    frame({move(x, y)});
    frame({down(x, y)});
    frame({up(x, y)});
  }
  void double_click(float x, float y) {
    frame({move(x, y)});
    for (int i = 0; i < 2; ++i) {
      frame({down(x, y)});
      frame({up(x, y)});
    }
  }
  // The kit browser opened in the wide panel's right column, the list settled; its rectangle.
  ::panels::Rect open_browser() {
    settle_panel();
    view().browser_open = true;
    frame();
    (void)rec.sent();
    const float L = rect.left + 8, T = rect.top + 8, R = rect.right - 8, B = rect.bottom - 8, W = R - L;
    return {L + std::clamp(0.4f * W, 380.0f, 600.0f) + 8, T + 36, R, B};
  }
  double pad_value(std::uint8_t note, std::size_t row) {
    const auto st = dsp::breaker::state::State::parse(device().state);
    const auto it = st.pads.find(note);
    if (it == st.pads.end()) return NAN;
    const auto v = it->second.find(std::string(dsp::breaker::PAD_PARAMS[row].name));
    return v == it->second.end() ? NAN : v->second;
  }

  test_app::HeadlessUi ui{1400, 900};
  test_app::RecordedApp rec;
  std::string track;
  ::panels::Rect rect{0, 0, 1400, 900};
};

// The peak of the pad at `velocity`, rendered offline through a Breaker made from the device.
float rendered_peak(const model::Plugin& device, int note, int velocity) {
  auto breaker = commands::breaker::fresh_breaker(device.state, device.params, 48000);
  EXPECT_TRUE(breaker->wait_loaded(30));
  const std::vector<commands::Timed> events{{0, 0x90, std::uint8_t(note), std::uint8_t(velocity)}};
  const commands::Rendered out = commands::play_offline(*breaker, events, 24000, 48000, 120, 0);
  float peak = 0;
  for (float s : out.left) peak = std::max(peak, std::abs(s));
  return peak;
}

TEST_F(BreakerPanelTest, APadClickedHighAndLowPlaysTwoVelocitiesThatSoundApart) {
  settle_panel();
  ASSERT_TRUE(view().pads_rect && view().effective_kit);
  const std::uint8_t note = view().effective_kit->pads.at(0).note;
  const ::panels::Rect c = cell(0);
  std::vector<int> velocities;
  for (const float y : {c.top + 2, c.bottom - 2}) {
    frame({move(c.center().x, y)});
    frame({down(c.center().x, y)});
    frame({up(c.center().x, y)});
    for (const auto& r : edits()) {
      ASSERT_EQ(r.name, "breaker_audition") << r.args.dump();
      EXPECT_EQ(r.args["track"], track);
      EXPECT_EQ(r.args["pad"], note);
      velocities.push_back(static_cast<int>(r.args["velocity"].get<double>()));
    }
  }
  ASSERT_EQ(velocities.size(), 2u);
  EXPECT_GE(velocities[0], 125);
  EXPECT_LE(velocities[1], 42);
  EXPECT_EQ(view().selected_pad, note);
  EXPECT_GT(view().pad_glow[note], 0.5f);  // the click lights the pad
  const float hard = rendered_peak(device(), note, velocities[0]),
              soft = rendered_peak(device(), note, velocities[1]);
  EXPECT_GT(hard, soft * 1.3f) << hard << " " << soft;
}

// The wide layout's pad detail, from the panel's layout rules for the 1400 × 900 rectangle.
struct DetailGeometry {
  float left, right, wave_top, wave_bottom, eq_left, eq_right, eq_top, eq_bottom;
};
DetailGeometry detail_geometry(::panels::Rect r) {
  const float L = r.left + 8, T = r.top + 8, R = r.right - 8, B = r.bottom - 8, W = R - L;
  const float M = L + std::clamp(0.4f * W, 380.0f, 600.0f), top = T + 36;
  const float hb = top + 26, wh = std::clamp((B - hb) * 0.26f, 140.0f, 240.0f);
  const float wave_top = hb + 6, wave_bottom = wave_top + wh, box_top = wave_bottom + 8 + 72 + 8;
  const float X0 = M + 8 + 8, R8 = R - 8, Y1 = box_top + 8, H = std::max((B - 6 - Y1 - 16) / 3, 78.0f);
  const float Y3 = Y1 + 2 * (H + 4);
  return {M + 8,   R,     wave_top, wave_bottom, X0 + 2, X0 + std::clamp((R8 - X0) * 0.28f, 180.0f, 300.0f),
          Y3 + 16, B - 10};
}

TEST_F(BreakerPanelTest, DraggingTheStartMarkerIsOneUndoStep) {
  settle_panel();
  ASSERT_TRUE(view().selected_pad);
  const std::uint8_t note = *view().selected_pad;
  ASSERT_TRUE(std::isnan(pad_value(note, dsp::breaker::pad::start_ms)));
  const DetailGeometry g = detail_geometry(rect);
  const float x = g.left + 10, y = (g.wave_top + g.wave_bottom) / 2;  // start 0: the plot's left edge
  drag({x, y}, {x + 120, y});
  const auto sent = edits();
  ASSERT_FALSE(sent.empty());
  std::string gesture;
  for (const auto& r : sent) {
    ASSERT_EQ(r.name, "breaker_pad_set") << r.args.dump();
    ASSERT_TRUE(r.args["set"].contains("start_ms")) << r.args.dump();
    const double v = r.args["set"]["start_ms"].get<double>();
    EXPECT_GT(v, 0);
    EXPECT_LE(v, 500);
    if (gesture.empty()) gesture = r.args["gesture"].get<std::string>();
    EXPECT_EQ(r.args["gesture"], gesture);  // one drag, one gesture
  }
  EXPECT_EQ(gesture.rfind("ui-", 0), 0u);
  ASSERT_TRUE(rec.apply(sent));
  EXPECT_NEAR(pad_value(note, dsp::breaker::pad::start_ms), sent.back().args["set"]["start_ms"].get<double>(),
              1e-6);
  rec.setup("undo", Json::object());
  EXPECT_TRUE(std::isnan(pad_value(note, dsp::breaker::pad::start_ms)));
}

// The hit-mode picker explains itself while the pointer is over either of its options.
TEST_F(BreakerPanelTest, TheHitModePickerShowsItsHoverTextOverItsOptions) {
  settle_panel();
  ASSERT_TRUE(view().effective_kit);
  std::optional<std::uint8_t> note;
  for (const auto& pad : view().effective_kit->pads)
    for (const auto& layer : pad.layers)
      if (!note && layer.rr.size() >= 2) note = pad.note;
  if (!note) GTEST_SKIP() << "the demo kit has no pad with two hits";
  view().selected_pad = *note;
  frame();
  const DetailGeometry g = detail_geometry(rect);
  const float top = g.wave_bottom + 8, y = top + 12;
  for (const float x : {g.right - 178 + 42, g.right - 8 - 42}) {
    frame({move(x, y)});
    std::string texts;
    ui.frame({{move(x, y)}}, [&](const app::views::Area&) {
      texts = test_app::toolkit_texts([&] { test_app::draw_device_panel(rec, rect, track, device()); });
    });
    EXPECT_NE(texts.find("Cycle hits: the pad plays its round robins in turn, like a drummer."),
              std::string::npos)
        << x << ": " << texts;
  }
}

// Playing the kit raw veils the pad processing row: the card's fill at alpha 0xb7 over the
// row, which the toolkit's straight alpha weighs down to #0b0d0f.
TEST_F(BreakerPanelTest, TheRawVeilOverThePadProcessingIsTheCardFillAtAlphaB7) {
  settle_panel();
  ASSERT_TRUE(view().selected_pad);
  rec.setup("breaker_mix", {{"track", track}, {"raw", true}});
  for (int i = 0; i < 2; ++i) frame();
  ASSERT_TRUE(view().breaker_state.raw);
  std::size_t veil = 0, darker = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      veil += v.col == IM_COL32(0x10, 0x12, 0x15, 0xb7) ? 1 : 0;
      darker += v.col == IM_COL32(0x0b, 0x0d, 0x0f, 0xb7) ? 1 : 0;
    }
  EXPECT_GT(veil, 0u);
  EXPECT_EQ(darker, 0u);
}

// A drop-down's shown option may only stand for the stored value: a choke group of 12 shows
// "Group 8", a character of 2.6 shows "Hard", and the Raw mode shows the mix it would play.
// Picking that option writes it (and picking the mix in Raw mode plays it again).
TEST_F(BreakerPanelTest, PickingTheShownOptionOfADropDownWritesIt) {
  settle_panel();
  ASSERT_TRUE(view().selected_pad);
  const std::uint8_t note = *view().selected_pad;
  // The sound controls' geometry of the wide panel (rows 2 and 3).
  const DetailGeometry g = detail_geometry(rect);
  const float X0 = g.eq_left - 2, R8 = g.right - 8, B = rect.bottom - 8;
  const float Y1 = g.wave_bottom + 8 + 72 + 8 + 8, H = std::max((B - 6 - Y1 - 16) / 3, 78.0f);
  const float K = std::clamp(H - 52, 24.0f, 40.0f), U = std::max(H - K - 44, 0.0f) * 0.4f;
  const float C = (R8 - X0 - 36) / 9, Y2 = Y1 + H + 4, Y3 = Y2 + H + 4;
  const float P = X0 + 5 * C + 18, w = (std::min(R8 - P, 420.0f) - 8) * 0.5f;
  const float G = std::max(0.9f * K, 24.0f), T = (R8 - (g.eq_right + 16) - 44) / 9;
  const float sat_x = g.eq_right + 16 + 5 * T + 30 + 2 * T + 14, sat_y = Y3 + 14 + U + G / 2;
  // The header's mix choice: after the name box (84 + 260) and the Mixed/Raw switch.
  const float T0 = rect.top + 8, mix_x = rect.left + 8 + 84 + 260 + 10 + 118 + 6 + 59;
  struct Case {
    const char* setup;
    Json args;
    ::panels::Vec2 box;
    int row;
    const char* sent;
    Json expected;
  };
  const Case cases[] = {
      {"breaker_pad_set",
       {{"pad", note}, {"set", {{"choke", 12}}}},
       {(P + 86 + P + 1.4f * w) / 2, Y2 + 58},
       9,
       "breaker_pad_set",
       {{"track", track}, {"pad", note}, {"set", {{"choke", 8}}}}},
      {"breaker_pad_set",
       {{"pad", note}, {"set", {{"sat_type", 2.6}}}},
       {sat_x + T + 4 + 30, sat_y},
       3,
       "breaker_pad_set",
       {{"track", track}, {"pad", note}, {"set", {{"sat_type", 3}}}}},
      {"breaker_mix",
       {{"raw", true}},
       {mix_x, T0 + 15},
       0,
       "breaker_mix",
       {{"track", track}, {"mix", "Punchy"}}},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["track"] = track;
    rec.setup(c.setup, args);
    for (int i = 0; i < 2; ++i) frame();
    // The demo kit has no mixes; the header is given two (the cache holds while the state stays).
    view().effective_kit->mixes = {{"Punchy", "", {}, {}, {}}, {"Soft", "", {}, {}, {}}};
    frame();
    click(c.box.x, c.box.y);
    std::optional<ImVec2> at;
    ui.frame({}, [&](const app::views::Area&) {
      test_app::draw_device_panel(rec, rect, track, device());
      at = test_app::popup_row(c.row);
    });
    ASSERT_TRUE(at) << c.sent << ": the list opens";
    (void)edits();
    click(at->x, at->y);
    const auto sent = edits();
    ASSERT_EQ(sent.size(), 1u) << c.expected.dump();
    EXPECT_EQ(sent[0].name, c.sent);
    EXPECT_EQ(sent[0].args, c.expected);
  }
}

TEST_F(BreakerPanelTest, DraggingAnEqHandleMovesItsFrequencyAndGainAsOneStep) {
  settle_panel();
  const std::uint8_t note = *view().selected_pad;
  namespace bp = dsp::breaker::pad;
  const dsp::breaker::PadValues before = bk::pad_values(view(), note);
  const DetailGeometry g = detail_geometry(rect);
  const float A0 = g.eq_left + 2, A1 = g.eq_right - 2, cy = (g.eq_top + g.eq_bottom) / 2;
  const float half = (g.eq_bottom - g.eq_top) / 2 - 6;
  const float hx = A0 + (A1 - A0) * static_cast<float>(std::log(std::round(before[bp::eq_mid1_hz]) / 16) /
                                                       std::log(24000.0 / 16));
  const float hy = cy - static_cast<float>(before[bp::eq_mid1_db] / 18) * half;
  drag({hx, hy}, {hx + 30, hy - half / 3});  // right and up: higher and louder
  const auto sent = edits();
  ASSERT_FALSE(sent.empty());
  for (const auto& r : sent) {
    ASSERT_EQ(r.name, "breaker_pad_set") << r.args.dump();
    EXPECT_TRUE(r.args.contains("gesture"));
  }
  const Json last = sent.back().args["set"];
  EXPECT_GT(last["eq_mid1_hz"].get<double>(), before[bp::eq_mid1_hz]);
  EXPECT_EQ(last["eq_mid1_hz"].get<double>(), std::round(last["eq_mid1_hz"].get<double>()));
  EXPECT_NEAR(last["eq_mid1_db"].get<double>(), std::min(before[bp::eq_mid1_db] + 6, 18.0), 0.2);
  ASSERT_TRUE(rec.apply(sent));
  EXPECT_EQ(pad_value(note, bp::eq_mid1_hz), last["eq_mid1_hz"].get<double>());
  rec.setup("undo", Json::object());
  EXPECT_TRUE(std::isnan(pad_value(note, bp::eq_mid1_hz)));
}

TEST_F(BreakerPanelTest, AFileDroppedOnAPadGoesOnThatPad) {
  settle_panel();
  const fs::path wav = kits_dir() / "dropped.wav";
  std::vector<float> hit(4800);
  for (std::size_t i = 0; i < hit.size(); ++i) hit[i] = 0.5f * std::exp(-static_cast<float>(i) / 600.0f);
  const std::span<const float> chans[1] = {hit};
  ASSERT_TRUE(media::write_wav(wav, chans, 16, 48000));
  const std::uint8_t note = view().effective_kit->pads.at(1).note;
  const ::panels::Rect c = cell(1);
  frame({move(c.center().x, c.center().y)});
  app::shell::add_dropped_files({wav.string()});
  frame({move(c.center().x, c.center().y)});
  const auto sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_sample_assign");
  EXPECT_EQ(sent[0].args["pad"], note);
  EXPECT_EQ(sent[0].args["file"], wav.string());
  EXPECT_FALSE(app::shell::has_dropped_files());
  EXPECT_EQ(view().selected_pad, note);
  ASSERT_TRUE(rec.apply(sent));
  const auto has_sample = [&] {
    const auto st = dsp::breaker::state::State::parse(device().state);
    return std::any_of(st.samples.begin(), st.samples.end(),
                       [note](const auto& a) { return a.note == note; });
  };
  EXPECT_TRUE(has_sample());
  rec.setup("undo", Json::object());
  EXPECT_FALSE(has_sample());
}

TEST_F(BreakerPanelTest, BadStatesDrawClampedOrMissingAndSendNothingUntilTheUserActs) {
  settle_panel();
  (void)rec.sent();
  model::Plugin odd = device();
  // A state from elsewhere: values past the table's range on the selected pad.
  odd.state =
      R"({"kit_id": "breaker-workbench", "pads": {"36": {"tune_st": 99, "start_ms": -5, "choke": 40}}})";
  const auto draw = [&](const model::Plugin& d, int frames) {
    for (int i = 0; i < frames; ++i)
      ui.frame({}, [&](const app::views::Area&) { test_app::draw_device_panel(rec, rect, track, d); });
  };
  draw(odd, 3);
  EXPECT_TRUE(edits().empty());
  const dsp::breaker::PadValues pv = bk::pad_values(view(), 36);
  EXPECT_EQ(pv[dsp::breaker::pad::tune_st], 24);
  EXPECT_EQ(pv[dsp::breaker::pad::start_ms], 0);
  EXPECT_EQ(pv[dsp::breaker::pad::choke], 16);
  // A kit that is nowhere: no kit cache, the missing-kit card, nothing sent.
  odd.state = R"({"kit_id": "a-kit-from-another-computer"})";
  draw(odd, 3);
  EXPECT_FALSE(view().effective_kit);
  EXPECT_TRUE(dsp::breaker::missing_kit(view().breaker_state));
  EXPECT_TRUE(edits().empty());
  // No state at all: the kit list is the body (a request for it is all that goes out).
  odd.state.reset();
  draw(odd, 2);
  EXPECT_FALSE(view().effective_kit);
  EXPECT_TRUE(edits().empty());
}

TEST_F(BreakerPanelTest, AFailedCommandShowsItsTextOnThePads) {
  settle_panel();
  (void)rec.sent();
  const ::panels::Rect c = cell(0);
  std::string gone = "no-such-track";
  std::swap(track, gone);  // the panel now names a track the project lacks
  const model::Plugin d = *rec.app->project->track(gone)->instrument;
  const auto draw = [&](std::vector<app::shell::RawEvent> events) {
    ui.frame({std::move(events)},
             [&](const app::views::Area&) { test_app::draw_device_panel(rec, rect, track, d); });
  };
  draw({move(c.center().x, c.center().y)});
  draw({down(c.center().x, c.center().y)});
  draw({up(c.center().x, c.center().y)});
  const auto sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(rec.apply(sent));
  ASSERT_TRUE(view().action_error);
  EXPECT_EQ(view().action_error->where, "pads");
  EXPECT_FALSE(view().action_error->text.empty());
  draw({});
  const ::panels::Rect g = view().pads_rect->first;
  EXPECT_GT(test_app::painted(0xe06a5e, g.left, g.top - 24, g.right, g.top), 0u);  // in the card's title row
}

TEST_F(BreakerPanelTest, ThePadListCacheGivesTheKitsPadsTrimmedToTheLanesShown) {
  const std::uint8_t none[1] = {0};
  const auto all = bk::cached_pads(device().state, std::span<const std::uint8_t>(none, 0), 20);
  ASSERT_EQ(all.size(), 16u);  // the demo kit, in kit order
  EXPECT_EQ(all, dsp::breaker::pads_of(device().state));
  EXPECT_TRUE(bk::cached_pads(std::string(R"({"kit_id": "not-installed"})"), {}, 20).empty());
  // 24 pads, 20 lanes, notes 50 and 51 kept: those two and the first 18 others, by note.
  std::vector<std::pair<std::uint8_t, std::string>> many;
  for (int i = 0; i < 24; ++i) many.emplace_back(static_cast<std::uint8_t>(60 - i), "p" + std::to_string(i));
  const std::uint8_t keep[2] = {50, 51};
  const auto trimmed = bk::trim_pads(many, keep, 20);
  ASSERT_EQ(trimmed.size(), 20u);
  EXPECT_TRUE(std::is_sorted(trimmed.begin(), trimmed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  for (std::uint8_t n : keep)
    EXPECT_TRUE(std::any_of(trimmed.begin(), trimmed.end(), [n](const auto& p) { return p.first == n; }))
        << int(n);
  EXPECT_EQ(trimmed.front().first, 41);  // the 18 others: notes 60 to 52 and 49 to 41
}

TEST_F(BreakerPanelTest, AKitKnobDragIsOneParameterEditStep) {
  settle_panel();
  // GLUE, the second knob of the kit bus card's first row under the pads (two mics).
  const float L = rect.left + 8, B = rect.bottom - 8, W = rect.width() - 16;
  const float M = L + std::clamp(0.4f * W, 380.0f, 600.0f), top = B - 250 - 132 - 16 + 8;
  const float u = (M - L - 16 - 24) / 7;
  const ::panels::Vec2 glue{L + 8 + u * 1.5f, top + 24 + 17};
  const auto glue_now = [&] {
    const auto it = device().params.find("glue");
    return it == device().params.end() ? 0.0 : it->second;
  };
  const double before = glue_now();
  drag(glue, {glue.x, glue.y - 60});
  const auto sent = edits();
  ASSERT_FALSE(sent.empty());
  for (const auto& r : sent) {
    ASSERT_EQ(r.name, "fx_set") << r.args.dump();
    EXPECT_TRUE(r.args["params"].contains("glue"));
    EXPECT_EQ(r.args["gesture"], sent.front().args["gesture"]);
  }
  ASSERT_TRUE(rec.apply(sent));
  // 60 points up move the shown value by 60 / 190 of the range, unrounded.
  const double after = glue_now();
  EXPECT_NEAR(after, before + 60.0 / 190, 1e-9);
  rec.setup("undo", Json::object());
  EXPECT_NEAR(glue_now(), before, 1e-9);
}

// Ctrl+click on a knob opens a field with its text; Return sends the value typed in the scale
// the knob shows as one edit of its own (one undo step); a text that is no value and Escape
// send nothing. A kit knob's typed value is the sum it shows (the kit's own value under it).
TEST_F(BreakerPanelTest, KnobsTakeAValueTypedInTheScaleTheyShow) {
  settle_panel();
  ASSERT_TRUE(view().selected_pad && view().kit_base);
  const std::uint8_t note = *view().selected_pad;
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = app::shell::key_codes::k_enter;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
  const int enter = app::shell::key_codes::k_enter, escape = app::shell::key_codes::k_escape;
  const auto key = [&](int code) {
    frame({{app::shell::RawEvent::Kind::key_down, 0, 0, code, 0}});
    frame({{app::shell::RawEvent::Kind::key_up, 0, 0, code, 0}});
  };
  const auto type_into = [&](::panels::Vec2 at, const char* text, int end) {
    frame({test_app::mods(app::shell::k_mod_command), move(at.x, at.y), down(at.x, at.y)});
    frame({up(at.x, at.y)});
    frame({test_app::mods(0)});
    frame();
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
    key(end);
    frame({move(rect.right - 4, rect.top + 4)});
    return edits();
  };
  // PAN in the pad's AMP group, from the pad detail's layout rules.
  const DetailGeometry g = detail_geometry(rect);
  const float X0 = g.left + 8, R8 = g.right - 8, Y1 = g.wave_bottom + 8 + 72 + 8 + 8, B = rect.bottom - 8;
  const float H = std::max((B - 6 - Y1 - 16) / 3, 78.0f), K = std::clamp(H - 52, 24.0f, 40.0f);
  const float C = (R8 - X0 - 36) / 9, U = std::max(H - K - 44, 0.0f) * 0.4f, w = std::min(C, K + 40);
  const ::panels::Vec2 pan{X0 + 2 * C + 12 + (3 * C - 3 * w) / 2 + 1.5f * w, Y1 + 14 + U + 2 + K / 2};
  ASSERT_TRUE(std::isnan(pad_value(note, dsp::breaker::pad::pan)));
  EXPECT_TRUE(type_into(pan, "loud", enter).empty());
  key(escape);
  EXPECT_TRUE(type_into(pan, "L30", escape).empty());
  const auto sent = type_into(pan, "L30", enter);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_pad_set");
  EXPECT_NEAR(sent[0].args["set"]["pan"].get<double>(), -0.3, 1e-9) << sent[0].args.dump();
  EXPECT_EQ(sent[0].args["gesture"].get<std::string>().rfind("ui-", 0), 0u);
  ASSERT_TRUE(rec.apply(sent));
  EXPECT_NEAR(pad_value(note, dsp::breaker::pad::pan), -0.3, 1e-9);
  rec.setup("undo", Json::object());
  EXPECT_TRUE(std::isnan(pad_value(note, dsp::breaker::pad::pan)));
  // VARY VEL, the kit bus card's third row: "±12" of its ±24.
  const float L = rect.left + 8, M = L + std::clamp(0.4f * (rect.width() - 16), 380.0f, 600.0f);
  const float top = B - 250 - 132 - 16 + 8;
  const ::panels::Vec2 vary{L + 8 + (M - L - 16) / 4 * 1.5f, top + 24 + 70 + 66 + 17};
  const auto shown = [&] {
    return view().kit_base->param(device().params, dsp::breaker::kitp::humanize_vel);
  };
  const double before = shown();
  const auto kit = type_into(vary, "\u00b112", enter);
  ASSERT_EQ(kit.size(), 1u);
  EXPECT_EQ(kit[0].name, "fx_set");
  ASSERT_TRUE(rec.apply(kit));
  EXPECT_NEAR(shown(), 0.5, 1e-9) << kit[0].args.dump();
  rec.setup("undo", Json::object());
  EXPECT_NEAR(shown(), before, 1e-9);
}

// The file the stand-in chooser answers with (none: the dialog was cancelled).
std::optional<std::string> g_chosen;
util::Result<std::optional<std::string>> chosen_file(const std::string&) { return g_chosen; }
// A desktop without a file chooser.
util::Result<std::optional<std::string>> no_chooser(const std::string&) {
  return util::fail("No file chooser is installed");
}

TEST_F(BreakerPanelTest, KitMakingStartsFromTheHeaderPollsAndStops) {
  settle_panel();
  (void)rec.sent();
  bk::set_file_chooser(&chosen_file);
  const fs::path wav = kits_dir() / "break loop.wav";
  std::vector<float> audio(48000 * 8);
  for (std::size_t i = 0; i < audio.size(); ++i)  // a hit every quarter second
    audio[i] =
        0.8f * std::exp(-static_cast<float>(i % 12000) / 500.0f) * (((i * 7919) % 200) / 100.0f - 1.0f);
  const std::span<const float> chans[1] = {audio};
  ASSERT_TRUE(media::write_wav(wav, chans, 16, 48000));
  // "Break a song…" sits left of the Hits choice at the header's right.
  const float R = rect.right - 8, T = rect.top + 8;
  const ::panels::Vec2 button{R - 66 - 112 - 128 + 61, T + 15}, stop{R - 66 - 26, T + 15};
  const auto click = [&](::panels::Vec2 at) {
    frame({move(at.x, at.y)});
    frame({down(at.x, at.y)});
    frame({up(at.x, at.y)});
  };
  g_chosen.reset();  // a cancelled dialog sends nothing
  click(button);
  EXPECT_TRUE(edits().empty());
  EXPECT_FALSE(view().extract_status);
  // A chooser that cannot be shown says so in the status line and sends nothing.
  bk::set_file_chooser(&no_chooser);
  click(button);
  EXPECT_TRUE(edits().empty());
  EXPECT_FALSE(view().extract_status);
  ASSERT_TRUE(rec.app->status);
  EXPECT_EQ(rec.app->status->text, "No file chooser is installed");
  EXPECT_TRUE(rec.app->status->error);
  bk::set_file_chooser(&chosen_file);
  g_chosen = wav.string();
  click(button);
  auto sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_extract");
  EXPECT_EQ(sent[0].args["file"], wav.string());
  EXPECT_EQ(sent[0].args["hits"], "auto");
  EXPECT_EQ(sent[0].args["wait"], false);
  ASSERT_TRUE(bk::job_running(view()));
  EXPECT_EQ((*view().extract_status)["job"]["source"], "break loop");
  // The card with "Stop" shows at once, before the engine answers.
  click(stop);
  auto cancel = edits();
  ASSERT_EQ(cancel.size(), 1u);
  EXPECT_EQ(cancel[0].name, "breaker_extract_cancel");
  ASSERT_TRUE(rec.apply(sent));
  ASSERT_TRUE(rec.apply(cancel));
  // Polled once the status is 0.35 s old, one request at a time, until the job has ended.
  int polls = 0;
  for (int round = 0; round < 40 && bk::job_running(view()); ++round) {
    for (int i = 0; i < 25; ++i) frame();
    sent = edits();
    ASSERT_LE(sent.size(), 1u);
    for (const auto& r : sent) EXPECT_EQ(r.name, "breaker_extract_status");
    polls += static_cast<int>(sent.size());
    ASSERT_TRUE(rec.apply(sent));
  }
  EXPECT_GE(polls, 1);
  EXPECT_FALSE(bk::job_running(view()));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(edits().empty());  // no job, no polling
  bk::set_file_chooser(nullptr);
}

// A picked name that is not valid UTF-8 still goes out as JSON text, its stray byte replaced.
TEST_F(BreakerPanelTest, KitMakingSendsAPickedNameThatIsNotUtf8AsText) {
  settle_panel();
  (void)rec.sent();
  bk::set_file_chooser(&chosen_file);
  g_chosen = (kits_dir() / "caf\xe9 loop.wav").string();
  const float R = rect.right - 8, T = rect.top + 8;
  const ::panels::Vec2 button{R - 66 - 112 - 128 + 61, T + 15};
  frame({move(button.x, button.y)});
  frame({down(button.x, button.y)});
  frame({up(button.x, button.y)});
  bk::set_file_chooser(nullptr);
  const auto sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["file"], (kits_dir() / "caf\xef\xbf\xbd loop.wav").string());
  EXPECT_NO_THROW((void)sent[0].args.dump());
  EXPECT_EQ((*view().extract_status)["job"]["source"], "caf\xef\xbf\xbd loop");
}

TEST(BreakerRules, TheFileOfADraggedAudioItem) {
  model::Project project;
  project.assets["a1"] = model::Asset{"a1", "Take", "/audio/take.wav"};
  const struct {
    const char* id;
    const char* path;
  } cases[] = {
      {"asset:a1", "/audio/take.wav"}, {"asset:a2", ""}, {"asset:", ""},
      {"file:/x/y.wav", "/x/y.wav"},   {"file:", ""},    {"/plain/z.wav", "/plain/z.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(bk::dragged_audio_path(project, c.id), c.path) << c.id;
}

TEST(BreakerRules, KitBrowserFiltersAndTexts) {
  const std::vector<Json> kits = {
      {{"id", "a"}, {"name", "Snare Room"}, {"category", "Acoustic"}, {"tags", {"808", 3}}, {"about", "dry"}},
      {{"id", "b"}, {"name", "Dust"}, {"category", "LOFI"}, {"about", "808 snare crackle"}},
      {{"id", "c"}, {"name", "Tape"}, {"category", "Lo-Fi"}, {"user", true}},
      "not an object",
  };
  const auto ids = [&](std::size_t category, std::string_view search) {
    std::string out;
    for (const Json& e : bk::filter_kits(kits, category, bk::search_words(search)))
      out += e.is_object() ? e.value("id", "?") : "-";
    return out;
  };
  EXPECT_EQ(bk::search_words("  808 \t Snare  "), (std::vector<std::string>{"808", "snare"}));
  const struct {
    std::size_t category;
    const char* search;
    const char* ids;
  } cases[] = {
      {0, "", "abc-"},              // all kits, even one that is not an object
      {0, "  808   Snare ", "ab"},  // both words, any order, any field, any case
      {0, "lofi", "b"},             // the category is searched too
      {4, "", "b"},                 // "Lo-fi": exactly lofi once lower-cased, not lo-fi
      {6, "", "c"},                 // "Yours": the user's own only
      {1, "crackle", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.category, c.search), c.ids) << c.category << " " << c.search;
  EXPECT_EQ(bk::kit_size_text({{"pads", 1}, {"disk_mb", 12.5}}, false), "1 pad  \xc2\xb7  12 MB");
  EXPECT_EQ(bk::kit_size_text({{"pads", 16}, {"download_mb", 13.5}}, true), "16 pads  \xc2\xb7  14 MB");
  EXPECT_EQ(bk::kit_size_text({{"pads", 2.5}, {"disk_mb", 12.3}}, false), "12 MB");
  EXPECT_EQ(bk::kit_size_text({{"pads", -1}}, true), "0 MB");
  EXPECT_EQ(bk::kit_credit_line({{"credit", "A"}, {"license", "CC0"}}), "A  \xc2\xb7  Licence CC0");
  EXPECT_EQ(bk::kit_credit_line({{"credit", "A"}}), "A");
  EXPECT_EQ(bk::kit_credit_line({{"license", "CC0"}}), "Licence CC0  \xc2\xb7  made for Tembrix");
  EXPECT_EQ(bk::kit_credit_line(Json::object()), "Made for Tembrix");
}

TEST_F(BreakerPanelTest, AFirstDownloadVisitWhileAListIsOnItsWayAsksForTheIndexAfter) {
  const ::panels::Rect b = open_browser();
  view().kits_in_flight = true;
  click(b.left + 323, b.top + 35);  // "Download"
  EXPECT_TRUE(rec.sent().empty());
  view().kits_in_flight = false;  // the earlier list is back
  frame();
  const auto sent = rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_kits");
  EXPECT_EQ(sent[0].args["online"], true);
}

TEST_F(BreakerPanelTest, TheDownloadTabListsThePacksOfTheServerAndShowsAnInstallsProgress) {
  const ::panels::Rect b = open_browser();
  click(b.left + 323, b.top + 35);  // "Download"
  EXPECT_TRUE(view().browser_tab);
  auto sent = rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_kits");
  EXPECT_EQ(sent[0].args["online"], true);  // the first visit fetches the pack index
  ASSERT_TRUE(rec.apply(sent));
  ASSERT_TRUE(view().kits_reply);
  ASSERT_EQ((*view().kits_reply)["downloadable"].size(), 1u) << view().kits_reply->dump();
  click(b.left + 213, b.top + 35);  // back and forth: asked online only once
  click(b.left + 323, b.top + 35);
  EXPECT_TRUE(rec.sent().empty());
  // A double click on the row asks for the install and for the list at once.
  const float row_y = b.top + 54 + 22;
  double_click(b.left + 300, row_y);
  EXPECT_EQ(view().selected_kit, "far-kit");
  sent = rec.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "breaker_pack_install");
  EXPECT_EQ(sent[0].args, (Json{{"id", "far-kit"}, {"wait", false}}));
  EXPECT_EQ(sent[1].name, "breaker_kits");
  EXPECT_EQ(sent[1].args["online"], false);
  ASSERT_TRUE(rec.apply(sent));
  // Polled every half second while the pack installs; the row's bar fills to half.
  double bytes = 0;
  for (int round = 0; round < 40 && bytes < 2000; ++round) {
    for (int i = 0; i < 32; ++i) frame();
    sent = rec.sent();
    ASSERT_LE(sent.size(), 1u);
    ASSERT_TRUE(rec.apply(sent));
    for (const Json& e : (*view().kits_reply)["installing"])
      if (e.value("id", "") == "far-kit") bytes = e.value("bytes", 0.0);
  }
  ASSERT_GE(bytes, 2000);
  frame();
  const float r = b.right - 8 - 1, T = b.top + 54;
  EXPECT_GT(test_app::painted(0xf2b544, r - 122, T + 25, r - 12 - 50, T + 32), 0u);  // the filled half
  EXPECT_EQ(test_app::painted(0xf2b544, r - 12 - 50, T + 25, r - 12, T + 32), 0u);
  // Its card's button is disabled while it installs.
  click(b.right - 71, b.bottom - 44);
  for (const auto& q : rec.sent()) EXPECT_NE(q.name, "breaker_pack_install");
  pack_server().release();
}

TEST_F(BreakerPanelTest, BrowseSoundsAimsTheSoundBrowserAtThePadAndOpensItOnce) {
  settle_panel();
  const ts::TempDir dir("tembrix-breaker-ux");
  app::ux::state(*rec.app).ux_path = dir / "ux.json";
  rec.app->panels.sounds_open = false;
  // The panel as the window draws it: with the application's requests.
  app::app::AppRequestSink requests(*rec.app);
  const auto draw = [&](std::vector<app::shell::RawEvent> events) {
    ui.frame({std::move(events)}, [&](const app::views::Area&) {
      rec.app->frame_time = ImGui::GetTime();
      app::app::AppSink sink(*rec.app);
      app::inspector::panels::device_panel(
          app::app::snapshot_of(*rec.app), sink, app::app::AppEngineReads(*rec.app),
          test_app::inspector_view(*rec.app).record(), rect, track, device(), &requests);
    });
  };
  draw({});
  const std::uint8_t note = *view().selected_pad;
  const float right = rect.right - 8, top = rect.top + 8 + 36;
  const float play = ::panels::widgets::text_width("Play", 11) + 18,
              browse = ::panels::widgets::text_width("Browse sounds\xe2\x80\xa6", 11) + 18;
  const float x = right - play - 6 - browse / 2, y = top + 13;
  for (int round = 0; round < 2; ++round) {
    draw({move(x, y)});
    draw({down(x, y)});
    draw({up(x, y)});
    const auto& aim = rec.app->shared_views.sounds.pad_aim;
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->track, track);
    EXPECT_EQ(aim->pad, note);
    const auto& s = app::sounds_ui::sounds_view(rec.app->view_table).record();
    EXPECT_EQ(s.search, "kick");  // the demo kit's kick pad, a searched group
    EXPECT_EQ(app::sounds_ui::sound_filters()[static_cast<std::size_t>(s.filter)].label, "Samples");
    EXPECT_TRUE(rec.app->panels.sounds_open);
    EXPECT_EQ(rec.app->selection.selected_track, track);
    // Saved when it opened the browser only.
    EXPECT_EQ(fs::exists(dir / "ux.json"), round == 0);
    fs::remove(dir / "ux.json");
  }
  EXPECT_TRUE(edits().empty());
}

// The panel offers its selected pad to the sound browser's one-shots while it is drawn, and for
// half a second after it no longer is.
TEST_F(BreakerPanelTest, TheSelectedPadIsAimedAtWhileThePanelIsDrawn) {
  settle_panel();
  rec.app->selection.selected_track = track;
  app::app::AppRequestSink requests(*rec.app);
  const auto draw = [&](double now, std::vector<app::shell::RawEvent> events) {
    rec.app->frame_time = now;
    ui.frame({std::move(events)}, [&](const app::views::Area&) {
      app::app::AppSink sink(*rec.app);
      app::inspector::panels::device_panel(
          app::app::snapshot_of(*rec.app), sink, app::app::AppEngineReads(*rec.app),
          test_app::inspector_view(*rec.app).record(), rect, track, device(), &requests);
    });
  };
  draw(10, {});
  ASSERT_TRUE(view().pads_rect && view().effective_kit && view().selected_pad);
  const auto aim_of = [&](const dsp::breaker::kit::PadDef& pad) {
    return app::sounds_ui::PadAim{track, pad.note, pad.name + " pad"};
  };
  const auto& pads = view().effective_kit->pads;
  const auto selected =
      std::find_if(pads.begin(), pads.end(), [&](const auto& pd) { return pd.note == *view().selected_pad; });
  ASSERT_NE(selected, pads.end());
  EXPECT_EQ(app::sounds_ui::aimed_pad(*rec.app), aim_of(*selected));
  // Hovering another pad leaves the selected one aimed at; clicking it selects and aims at it.
  const dsp::breaker::kit::PadDef& other = pads.at(pads.front().note == selected->note ? 1 : 0);
  const std::size_t other_slot = static_cast<std::size_t>(&other - pads.data());
  const ::panels::Vec2 at = cell(static_cast<int>(other_slot)).center();
  draw(10.1, {move(at.x, at.y)});
  draw(10.2, {move(at.x + 1, at.y)});
  EXPECT_EQ(app::sounds_ui::aimed_pad(*rec.app), aim_of(*selected));
  draw(10.3, {down(at.x, at.y)});
  draw(10.4, {up(at.x, at.y)});
  draw(10.5, {});
  EXPECT_EQ(app::sounds_ui::aimed_pad(*rec.app), aim_of(other));
  // No longer drawn: the offer lapses half a second after the last frame that drew it.
  rec.app->frame_time = 10.95;
  EXPECT_EQ(app::sounds_ui::aimed_pad(*rec.app), aim_of(other));
  rec.app->frame_time = 11.05;
  EXPECT_FALSE(app::sounds_ui::aimed_pad(*rec.app));
  (void)rec.sent();
}

// The output meter follows each Breaker's own peaks, kept in that device's panel record: the
// peaks are taken from the tap once and fall by 0.88 a frame, whatever other Breaker is drawn
// in between.
TEST_F(BreakerPanelTest, EachBreakerMeterHoldsItsOwnOutputPeaks) {
  settle_panel();
  auto& states = test_app::inspector_view(*rec.app).record().panel_states;
  const std::shared_ptr<app::inspector::panels::DevicePanelState> mine = states.at(device().id);
  ASSERT_TRUE(mine->tap);
  mine->tap->set_bin(1, 0.8f);
  mine->tap->set_bin(2, 0.5f);
  frame();
  EXPECT_FLOAT_EQ(mine->scratch[0], 0.8f);
  EXPECT_FLOAT_EQ(mine->scratch[1], 0.5f);
  EXPECT_EQ(mine->tap->bin(1), 0.0f);
  EXPECT_EQ(mine->tap->bin(2), 0.0f);
  model::Plugin other = device();
  other.id = "fx_other";
  ui.frame({}, [&](const app::views::Area&) { test_app::draw_device_panel(rec, rect, track, other); });
  EXPECT_EQ(states.at("fx_other")->scratch[0], 0.0f);
  frame();
  EXPECT_FLOAT_EQ(mine->scratch[0], 0.8f * 0.88f);
  EXPECT_FLOAT_EQ(mine->scratch[1], 0.5f * 0.88f);
  (void)rec.sent();
}

// The sound library the sounds browser drags from: one kick one-shot ("sample" in the browser)
// in a folder the online library reads through file://, set before the fixture's engine starts.
class PadDropLibraryEnv {
 protected:
  PadDropLibraryEnv() {
    const fs::path server = dir_ / "server";
    fs::create_directories(server / "sounds" / "files");
    std::ofstream(server / "sounds" / "catalog.json")
        << R"({"packs": [{"id": "core-drums", "name": "Core Drums"}],
               "items": [{"t": "oneshot", "p": "core-drums", "n": "Kick 1", "i": "kick",
                          "f": [["hard", "sounds/files/kick.wav"]]}]})";
    std::vector<float> hit(4800);
    for (std::size_t i = 0; i < hit.size(); ++i) hit[i] = 0.6f * std::exp(-static_cast<float>(i) / 500.0f);
    const std::span<const float> chans[1] = {hit};
    written_ =
        static_cast<bool>(media::write_wav(server / "sounds" / "files" / "kick.wav", chans, 16, 48000));
    ::setenv("TEMBRIX_SOUNDS_URL", ("file://" + server.string()).c_str(), 1);
    ::setenv("TEMBRIX_LIBRARY_DIR", (dir_ / "library").c_str(), 1);
  }
  ts::TempDir dir_{"tembrix-breaker-sounds"};
  bool written_ = false;
};

// The panel as the window draws it, with the application's requests, and after it the
// application's own sound-drop handling, as every frame runs them.
class BreakerSoundDropTest : protected PadDropLibraryEnv, public BreakerPanelTest {
 protected:
  // What a frame draws before the application's drop handling: the panel, nothing (the panel
  // closed), or the pads bank alone over the first 14 pads of the kit (two empty slots).
  enum class Drawn { panel, nothing, short_kit };
  void drop_frame(std::vector<app::shell::RawEvent> events, Drawn drawn = Drawn::panel,
                  double dt = 1.0 / 60) {
    app::app::AppRequestSink requests(*rec.app);
    ui.frame(
        {std::move(events)},
        [&](const app::views::Area&) {
          rec.app->frame_time = ImGui::GetTime();
          app::app::AppSink sink(*rec.app);
          const app::views::Snapshot snap = app::app::snapshot_of(*rec.app);
          if (drawn == Drawn::panel)
            app::inspector::panels::device_panel(snap, sink, app::app::AppEngineReads(*rec.app),
                                                 test_app::inspector_view(*rec.app).record(), rect, track,
                                                 device(), &requests);
          if (drawn == Drawn::short_kit) {
            std::vector<dsp::breaker::kit::PadDef> pads = view().effective_kit->pads;
            pads.resize(14);
            const app::inspector::panels::PanelCtx ctx{
                snap, sink, test_app::inspector_view(*rec.app).record(), track, device(), nullptr, &requests};
            bk::Frame f{ctx, view(), ImGui::GetWindowDrawList(), track, rec.app->frame_time, {}, nullptr};
            bk::pads_bank(f, {8, 44, 568, 500}, pads, pads.front().note);
          }
          app::sounds_ui::drag_step(*rec.app);
        },
        dt);
  }
  std::optional<app::sounds_ui::SoundEntry>& dragged() { return rec.app->shared_views.sounds.dragged; }
  bool has_sample(std::uint8_t note) {
    const auto st = dsp::breaker::state::State::parse(device().state);
    return std::any_of(st.samples.begin(), st.samples.end(),
                       [note](const auto& a) { return a.note == note; });
  }
  // Opaque amber painted on the cell's top edge (the drop outline) and around its middle
  // ("DROP TO REPLACE"), in the last frame.
  std::pair<std::size_t, std::size_t> drop_marks(::panels::Rect c) {
    return {test_app::painted(0xf2b544, c.left, c.top, c.right, c.top + 2.5f),
            test_app::painted(0xf2b544, c.left, c.center().y - 2, c.right, c.center().y + 9)};
  }
};

// A row of the sounds browser as its drag carries it.
app::sounds_ui::SoundEntry pad_drop_item(std::string id, std::string kind) {
  app::sounds_ui::SoundEntry e;
  e.id = std::move(id);
  e.name = "Dragged";
  e.kind = std::move(kind);
  return e;
}

TEST_F(BreakerSoundDropTest, ASoundDraggedOutOfTheBrowserGoesOnThePadItIsReleasedOver) {
  ASSERT_TRUE(written_);
  setup::start_sound_library();
  ASSERT_TRUE(sounds::online::wait_idle(20));
  settle_panel();
  // Over the whole window, so that a drop the pads leave alone would land on a lane.
  rec.app->regions.arrangement = rect;
  const fs::path wav = kits_dir() / "dragged.wav";
  std::vector<float> hit(4800, 0.25f);
  const std::span<const float> chans[1] = {hit};
  ASSERT_TRUE(media::write_wav(wav, chans, 16, 48000));
  const app::sounds_ui::SoundEntry kick = pad_drop_item("lib:oneshot:core-drums:Kick 1", "sample");
  const struct {
    const char* what;
    app::sounds_ui::SoundEntry entry;
    int slot;  // released over this pad's cell; -1 the gap right of the first pad
    bool outlined;
    const char* sent;  // the one edit sent, or nothing
    Drawn drawn = Drawn::panel;
  } cases[] = {
      {"a library sample on a pad", kick, 2, true, "sound_preview_stop"},
      {"a file on a pad", pad_drop_item("file:" + wav.string(), "audio"), 3, true, "breaker_sample_assign"},
      {"an asset the project lacks", pad_drop_item("asset:no-such-asset", "audio"), 4, true, nullptr},
      {"a library sample over a gap", kick, -1, false, nullptr},
      {"a loop, which no pad takes", pad_drop_item("lib:loop:x:Beat", "loop"), 5, false, nullptr},
      {"a library sample over an empty slot", kick, 15, false, nullptr, Drawn::short_kit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t tracks = rec.app->project->tracks.size();
    const std::optional<std::uint8_t> selected_before = view().selected_pad;
    drop_frame({}, c.drawn);  // the grid of what is drawn
    const ::panels::Rect first = cell(0);
    const ::panels::Vec2 gap{first.right + 3, first.center().y};
    const ::panels::Rect over = c.slot >= 0 ? cell(c.slot) : first;
    const ::panels::Vec2 to = c.slot >= 0 ? over.center() : gap;
    drop_frame({move(gap.x, gap.y)}, c.drawn);
    drop_frame({down(gap.x, gap.y)}, c.drawn);
    dragged() = c.entry;  // the browser's row starts its drag under the held button
    drop_frame({move((gap.x + to.x) / 2, to.y)}, c.drawn);
    drop_frame({move(to.x, to.y)}, c.drawn);
    const auto [outline, caption] = drop_marks(over);
    EXPECT_EQ(outline > 0, c.outlined) << outline;
    EXPECT_EQ(caption > 0, c.outlined) << caption;
    drop_frame({up(to.x, to.y)}, c.drawn);
    EXPECT_FALSE(dragged());  // taken by the pads, or ended where nothing takes it
    const auto sent = edits();
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << (sent.empty() ? "" : sent[0].name);
    if (c.sent == nullptr) {
      EXPECT_EQ(view().selected_pad, selected_before);
      continue;
    }
    const std::uint8_t note = view().effective_kit->pads.at(static_cast<std::size_t>(c.slot)).note;
    EXPECT_EQ(sent[0].name, c.sent);
    EXPECT_EQ(view().selected_pad, note);
    ASSERT_TRUE(rec.apply(sent));
    // The library's add runs on a thread of its own and puts the kick on that pad.
    EXPECT_TRUE(rec.settle([&] { return has_sample(note); }));
    EXPECT_EQ(rec.app->project->tracks.size(), tracks);
  }
  // Once the pads have not been drawn for a quarter second, the same release over the gap is
  // the application's again: the sound goes to the lanes.
  drop_frame({});
  const ::panels::Rect first = cell(0);
  const ::panels::Vec2 gap{first.right + 3, first.center().y};
  drop_frame({move(gap.x, gap.y)});
  drop_frame({down(gap.x, gap.y)});
  dragged() = kick;
  drop_frame({}, Drawn::nothing, 0.3);
  const std::size_t tracks = rec.app->project->tracks.size();
  drop_frame({up(gap.x, gap.y)}, Drawn::nothing);
  EXPECT_FALSE(dragged());
  const auto sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "sound_preview_stop");
  EXPECT_TRUE(rec.settle([&] { return rec.app->project->tracks.size() > tracks; }));
}

std::optional<std::string> g_browser_chosen;
int g_browser_asked = 0;
util::Result<std::optional<std::string>> browser_chooser(const std::string&) {
  ++g_browser_asked;
  return g_browser_chosen;
}

TEST_F(BreakerPanelTest, TheInstalledTabFiltersSavesTheKitAndLoadsARowWithUndo) {
  const ::panels::Rect b = open_browser();
  click(b.left + 78, b.top + 66 + 26 * 6);  // "Yours": the demo kit is not the user's
  EXPECT_EQ(view().kit_category, 6u);
  click(b.left + 78, b.top + 66);  // "All kits"
  EXPECT_EQ(view().kit_category, 0u);
  // "Break a song…" starts kit making: the file dialog comes up.
  bk::set_file_chooser(&browser_chooser);
  click(b.left + 78, b.bottom - 99);
  EXPECT_EQ(g_browser_asked, 1);
  bk::set_file_chooser(nullptr);
  // "Save kit" is off for a blank name, and sends a typed one without its blanks.
  view().new_kit_name = "   ";
  click(b.left + 78, b.bottom - 21);
  EXPECT_TRUE(edits().empty());
  // A save the engine refuses shows its text in the status line and leaves the panel as it was.
  const std::optional<Json> list_before = view().kits_reply;
  view().new_kit_name = "Lost Kit";
  click(b.left + 78, b.bottom - 21);
  auto refused = edits();
  ASSERT_EQ(refused.size(), 1u);
  refused[0].args["track"] = "no-such-track";
  EXPECT_FALSE(rec.apply(refused));
  ASSERT_TRUE(rec.app->status);
  EXPECT_TRUE(rec.app->status->error);
  EXPECT_FALSE(view().action_error);
  EXPECT_EQ(view().kits_reply, list_before);
  view().new_kit_name = "  My Kit ";
  click(b.left + 78, b.bottom - 21);
  auto sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_kit_save");
  EXPECT_EQ(sent[0].args["name"], "My Kit");
  EXPECT_EQ(sent[0].args["track"], track);
  EXPECT_TRUE(view().new_kit_name.empty());
  ASSERT_TRUE(rec.apply(sent));
  ASSERT_TRUE(rec.app->status);
  EXPECT_FALSE(rec.app->status->error);
  EXPECT_EQ(rec.app->status->text.rfind("Saved kit ", 0), 0u) << rec.app->status->text;
  EXPECT_FALSE(view().kits_reply);  // asked for again
  for (int i = 0; i < 2; ++i) frame();
  ASSERT_TRUE(rec.apply(rec.sent()));
  // Saving put the saved kit on the track; "Yours" lists it alone.
  EXPECT_NE(device().state.value_or("").find("my-kit"), std::string::npos);
  std::vector<Json> installed;
  for (const Json& e : (*view().kits_reply)["installed"]) installed.push_back(e);
  ASSERT_EQ(bk::filter_kits(installed, 6, {}).size(), 1u) << view().kits_reply->dump();
  // A double click on the first row of all kits (the demo kit) loads it.
  const std::string before = device().state.value_or("");
  const float row_y = b.top + 54 + 22;
  double_click(b.left + 300, row_y);
  sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_kit_load");
  EXPECT_FALSE(sent[0].args["kit"].get<std::string>().empty());
  EXPECT_FALSE(view().browser_open);  // loading closes the browser
  ASSERT_TRUE(rec.apply(sent));
  EXPECT_NE(device().state.value_or(""), before);
  rec.setup("undo", Json::object());
  EXPECT_EQ(device().state.value_or(""), before);
  // Close: only with a kit loaded.
  view().browser_open = true;
  frame();
  click(b.right - 36, b.top + 13);
  EXPECT_FALSE(view().browser_open);
}

TEST(BreakerRules, PhraseReasonsReadEachTakeCell) {
  const Json cells = Json::parse(R"([
      {"reasons": ["clean"], "score": 3},
      {"reasons": ["clean", "late"], "score": 2.5},
      {"reasons": [1, "late"]},
      {"reasons": [1, "clean"], "score": "3"},
      {"reasons": "clean"},
      "a text"])");
  std::vector<app::takes_ui::PhraseReasons> rows;
  app::takes_ui::phrase_reasons(cells, rows);
  const std::vector<app::takes_ui::PhraseReasons> want = {
      {"clean", 3.0, true}, {"clean\nlate", 2.5, false},
      {"late", 0, false},   {"clean", 0, true},
      {"", 0, false},       {"", 0, false},
  };
  EXPECT_EQ(rows, want);
  app::takes_ui::phrase_reasons(Json::object(), rows);  // not a list: nothing appended
  EXPECT_EQ(rows.size(), want.size());
}

// The mark is its picture only in amber and at 48 points or wider; else it is drawn.
TEST(BreakerRules, TheMarkIsAPictureOnlyAmberAndLarge) {
  const auto amber = ::panels::theme::rgb(0xf2, 0xb5, 0x44);
  EXPECT_TRUE(bk::breaker_mark_picture(amber, {0, 0, 48, 48}));
  EXPECT_FALSE(bk::breaker_mark_picture(amber, {0, 0, 40, 40}));
  EXPECT_FALSE(bk::breaker_mark_picture(::panels::theme::rgb(0x6e, 0x75, 0x7f), {0, 0, 64, 64}));
}

TEST(BreakerRules, KitMakingTextsAndStatus) {
  EXPECT_EQ(bk::file_stem("/a/b/break loop.wav"), "break loop");
  EXPECT_EQ(bk::file_stem("/a/.hidden"), ".hidden");
  EXPECT_EQ(bk::file_stem("/a/noext"), "noext");
  const Json pads = Json::array({{{"plays", "one"}}, {{"plays", "one"}}, {{"plays", "cycle"}}});
  EXPECT_EQ(bk::made_notice({{"name", "Amen"}, {"pads", pads}}),
            "Made Amen: 3 pads, 2 play one hit, 1 cycle");
  EXPECT_EQ(bk::made_notice({{"pads", Json::array()}}), "Made the kit: 0 pads, each cycles its hits");
  EXPECT_EQ(bk::made_notice({{"name", "X"}, {"pads", Json::array({{{"plays", "one"}}})}}),
            "Made X: 1 pads, each plays its best hit");
  // A reply of another shape is read, never thrown on.
  EXPECT_EQ(bk::made_notice({{"name", 5}, {"pads", Json::array({{{"plays", 1}}, 7})}}),
            "Made the kit: 2 pads, each cycles its hits");
  bk::BreakerView v;
  EXPECT_FALSE(bk::job_running(v));
  v.extract_status = Json{{"job", {{"finished", false}}}};
  EXPECT_TRUE(bk::job_running(v));
  v.extract_status = Json{{"job", {{"stage", "x"}}}};  // no "finished": not running
  EXPECT_FALSE(bk::job_running(v));
}

// Docked (470 × 314, the inspector's width): the kit name box ends before "Break a song…",
// and a click on it opens the kit browser in the panel's body, where a double-click loads a kit.
TEST_F(BreakerPanelTest, TheDockedPanelKeepsItsNameBoxClearAndOpensTheBrowser) {
  rect = {0, 0, 470, 314};
  settle_panel();
  const ::panels::Rect inner{8, 8, 462, 306};
  const float name_right = bk::kit_name_right(view(), inner, false);
  EXPECT_LE(name_right, bk::kit_making_left(view(), inner.right - 66, false) - 10);
  // Room for a kit name of about ten letters ("Workbench"), not only its first.
  EXPECT_GE(name_right - (inner.left + 84), 100.0f);
  // Wide, the box keeps its own width.
  EXPECT_FLOAT_EQ(bk::kit_name_right(view(), {0, 0, 1200, 800}, true), 84 + 260);
  EXPECT_TRUE(bk::browser_layout({0, 0, 454, 270}).narrow);
  EXPECT_FALSE(bk::browser_layout({0, 0, 700, 270}).narrow);
  click((inner.left + 84 + name_right) / 2, inner.top + 15);
  ASSERT_TRUE(view().browser_open);
  frame();
  (void)rec.apply(rec.sent());  // the kit list
  frame();
  // The list runs across the body under the tabs and the search: its first row is the kit.
  const bk::BrowserLayout lay =
      bk::browser_layout({inner.left, inner.top + 36, inner.right, inner.bottom}, true);
  ASSERT_TRUE(lay.narrow);
  // Under the card, the loaded kit is saved as one of the user's own under the trimmed name.
  ASSERT_TRUE(lay.save);
  EXPECT_GE(lay.save->top, lay.list.bottom + 8 + 37);
  view().new_kit_name = "  My kit ";
  click(lay.save->right - 42, (lay.save->top + lay.save->bottom) / 2);
  const auto saved = edits();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "breaker_kit_save");
  EXPECT_EQ(saved[0].args, (Json{{"track", track}, {"name", "My kit"}}));
  EXPECT_TRUE(view().new_kit_name.empty());
  double_click(lay.list.left + 60, lay.list.top + 22);
  const auto sent = edits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "breaker_kit_load");
  EXPECT_FALSE(view().browser_open);
}

// Docked with no kit named: the hint points at the kit name, whose click opens the browser in
// the body (8..462 × 44..306) instead.
TEST_F(BreakerPanelTest, DockedWithoutAKitTheHintPointsAtTheName) {
  rect = {0, 0, 470, 314};
  model::Plugin none = device();
  none.state = "{}";
  const auto draw = [&] {
    for (int i = 0; i < 2; ++i)
      ui.frame({}, [&](const app::views::Area&) { test_app::draw_device_panel(rec, rect, track, none); });
  };
  draw();
  EXPECT_GT(test_app::painted(0x9aa0a9, 100, 160, 370, 190), 0u) << "the hint";
  EXPECT_EQ(test_app::painted(0x101215, 8, 44, 462, 306), 0u) << "no browser";
  view().browser_open = true;
  draw();
  EXPECT_GT(test_app::painted(0x101215, 8, 44, 462, 306), 0u) << "the browser";
}

// The step grid of a clip on the Breaker track: a row per pad of the kit in kit order (the
// demo kit's 16, "Side Stick" where the drum machine has its snare), each cell sending that
// pad's note; a Breaker whose kit is not installed keeps the drum machine's rows.
TEST_F(BreakerPanelTest, TheStepGridShowsTheKitsPadsAsRows) {
  const Json made = rec.setup("midi_clip_create", {{"track", track}, {"start", 0.0}, {"length", 2.0}});
  ASSERT_TRUE(made.contains("id")) << made.dump();
  const std::string clip = made["id"];
  const model::Track& t = *rec.app->project->track(track);
  const auto rows = app::editors::breaker_rows(t, {});
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0].label, "Kick");
  EXPECT_EQ(rows[1].label, "Side Stick");
  EXPECT_EQ(rows[1].note, 37);
  EXPECT_EQ(rows[15].label, "Tambourine");
  model::Track missing = t;
  missing.instrument->state = R"({"kit_id": "not-installed"})";
  EXPECT_EQ(app::editors::breaker_rows(missing, {}).size(), app::pattern_ui::DRUM_ROWS.size());
  // A click on the first step of the last row (16 rows of 24.5625 points from y 83) sets the
  // Tambourine's note.
  app::editors::StepGridState grid;
  const auto draw = [&](std::vector<app::shell::RawEvent> events) {
    ui.frame({std::move(events)}, [&](const app::views::Area& area) {
      rec.app->frame_time += 1.0 / 60;
      app::views::Area r = area;
      r.rect = {0, 0, 1200, 500};
      app::app::AppViewIo io(*rec.app);
      const model::Track& shown = *rec.app->project->track(track);
      for (const model::Clip& c : shown.clips)
        if (c.id == clip) app::pattern_ui::step_grid(io.io(), grid, r, shown, c);
    });
  };
  const float x = 112 + 23, y = 83 + (500.0f - 59 - 48) / 16 * 15.5f;
  (void)rec.sent();
  draw({move(x, y)});
  draw({down(x, y)});
  draw({up(x, y)});
  const auto sent = rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "pattern_set");
  ASSERT_EQ(sent[0].args["lanes"].size(), 1u) << sent[0].args.dump();
  EXPECT_EQ(sent[0].args["lanes"][0]["pitch"], 62);
  EXPECT_EQ(sent[0].args["lanes"][0]["steps"][0], 100);
}

}  // namespace

namespace {

constexpr unsigned k_amber = 0xf2b544;

struct BreakerShot {
  const char* select;
  std::vector<const char*> texts;  // the panel's own texts, read in its region
};

// The demo kit with its beat, in the wide panel of its own window and docked in the inspector
// (the narrow body), and a Breaker without a kit.
TEST(BreakerPanelRun, TheDemoKitInTheWideAndNarrowPanelAndABreakerWithoutAKit) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  const BreakerShot shots[] = {
      {"fxwin-breaker:pad=38", {"pads", "velocity layers", "kit bus", "compressor", "envelope"}},
      {"fx-breaker", {"pads", "tune", "decay"}},
      {"fxwin-breaker:new", {"no kit loaded"}},
      {"fxwin-breaker:browser",
       {"kits", "download", "all kits", "acoustic", "yours", "from a recording", "break a song",
        "save as a kit", "save kit", "workbench", "loaded"}},
  };
  test_support::TempDir dir("tembrix-breaker-panel");
  std::vector<ts::ShotRun> runs;
  for (std::size_t i = 0; i < std::size(shots); ++i)
    runs.push_back({"--demo " + ts::shell_quote((dir / ("song" + std::to_string(i))).string()) +
                        " --select " + shots[i].select,
                    "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3));

  ts::for_each_shot(std::size(shots), [&](std::size_t i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << i << ts::read_file(d / "err");
    for (const char* failed : {"tembrix: demo breaker", "tembrix: demo kit", "tembrix: demo pattern"})
      EXPECT_EQ(ts::read_file(d / "err").find(failed), std::string::npos) << ts::read_file(d / "err");
    const auto rect = ts::panel_rect(ts::read_file(d / "out"));
    ASSERT_TRUE(rect) << ts::read_file(d / "out");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty());
    // The amber of the mark, the knobs' arcs and the bottom strips of the pads.
    EXPECT_GE(ts::count_colour(px, *rect, k_amber), i == 2 ? 5 : 60) << i;
    const std::string text = ts::text_in(px, *rect);
    for (const char* t : shots[i].texts)
      EXPECT_NE(text.find(t), std::string::npos) << i << " " << t << ":\n" << text;
  });
}

}  // namespace
