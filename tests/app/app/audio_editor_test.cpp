// The audio clip editor through the raw-input hook over a real engine: the fade handles (one
// clip_set on release, clamped against the other fade and the clip's ends), and the one-click
// processing on rendered audio: Normalize brings the peak to -1 dBFS, Strip silence cuts out
// the planted gap. The stretch strip's reply texts as values.
#include "app/features/editors/audio_editor.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/app/edit_actions.h"
#include "app/app/editors/editor_actions.h"
#include "app/app/layout/main_layout.h"
#include "app/app/view_sink.h"
#include "app/app/views/editor_tab_view.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/peaks_cache.h"
#include "app/features/editors/warp_area.h"
#include "app/features/takes/take_comp.h"
#include "app/kit/widgets/draw.h"
#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/actions.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
namespace ed = app::editors;

// The editor over (0, 0)–(1200, 500): the waveform spans x 10..1190, y 81..490.
constexpr float k_wave_left = 10, k_wave_right = 1190, k_wave_top = 81;
constexpr double k_len = 1.5;
float x_at(double t) { return k_wave_left + static_cast<float>(t / k_len * (k_wave_right - k_wave_left)); }

// 1.5 s at 48 kHz: a 440 Hz tone of peak 0.25 for 0..0.5 s and 1.0..1.5 s, silence between.
std::vector<float> planted_gap() {
  std::vector<float> x(72000, 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / 48000;
    if (t < 0.5 || t >= 1.0) x[i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440 * t));
  }
  return x;
}

float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float m = 0;
  for (std::size_t i = from; i < std::min(to, x.size()); ++i) m = std::max(m, std::abs(x[i]));
  return m;
}

class AudioEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<float> x = planted_gap();
    const std::span<const float> ch[] = {x};
    ASSERT_TRUE(media::write_wav(dir_ / "gap.wav", ch, 24, 48000));
    track_ = a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
    const Json made =
        a_.setup("clip_import", {{"track", track_}, {"path", (dir_ / "gap.wav").string()}, {"start", 0.0}});
    ASSERT_FALSE(made.contains("error")) << made.dump();
    rest();
  }
  const model::Clip& clip() const { return a_.app->project->tracks.at(0).clips.at(0); }
  void draw(const app::views::Area& area) {
    app::views::Area r = area;
    r.rect = {0, 0, 1200, 500};
    app::app::AppViewIo io(*a_.app);
    ed::AudioEditorHooks hooks;
    hooks.warp.snap = false;
    ed::audio_clip_editor(io.io(), state_, hooks, r, a_.app->project->tracks.at(0), clip());
  }
  void frame(RawInput in, double dt = 1.0 / 60) {
    ui_.frame(
        in, [this](const app::views::Area& area) { draw(area); }, dt);
  }
  // The toolkit's texts (hover texts among them) of a frame with the pointer at (x, y).
  std::string texts_at(float x, float y) {
    std::string texts;
    for (int i = 0; i < 2; ++i)
      ui_.frame({{test_app::move(x, y)}},
                [&](const app::views::Area& area) { texts = test_app::toolkit_texts([&] { draw(area); }); });
    return texts;
  }
  void rest() { frame({{test_app::move(600, 300)}}, 0.5); }
  void double_click(float x, float y) {
    frame({{test_app::move(x, y)}});
    frame({{test_app::down(x, y)}});
    frame({{test_app::up(x, y)}});
    frame({{test_app::down(x, y)}});
    frame({{test_app::up(x, y)}});
  }
  void drag(float fx, float fy, float tx, float ty) {
    frame({{test_app::move(fx, fy)}});
    frame({{test_app::down(fx, fy)}});
    for (int i = 1; i <= 4; ++i) {
      const float f = static_cast<float>(i) / 4;
      frame({{test_app::move(fx + (tx - fx) * f, fy + (ty - fy) * f)}});
    }
    frame({{test_app::up(tx, ty)}});
  }
  void click_row(const std::string& label) {
    for (const ed::DrawnButton& b : ed::last_row())
      if (b.label == label) {
        const float x = b.rect.center().x, y = b.rect.center().y;
        frame({{test_app::move(x, y)}});
        frame({{test_app::down(x, y)}});
        frame({{test_app::up(x, y)}});
        return;
      }
    ADD_FAILURE() << "no button " << label;
  }
  std::vector<float> bounce() {
    const auto b = a_.engine->bounce(track_, 0.0, k_len);
    EXPECT_TRUE(b) << (b ? "" : b.error());
    return b ? b->left : std::vector<float>{};
  }
  Json one(const std::string& name) {
    const std::optional<Json> args = a_.apply_one(name);
    if (!args) return Json();
    rest();
    return *args;
  }
  bool status_is(const std::string& text) {
    return a_.settle([&] { return a_.app->status && a_.app->status->text == text; });
  }

  test_support::TempDir dir_{"tembrix-audio-editor"};
  test_app::HeadlessUi ui_{1200, 500};
  test_app::RecordedApp a_;
  ed::AudioEditorState& state_ = app::views::editor_tab_view(a_.app->view_table).records().audio;
  std::string track_;
};

TEST_F(AudioEditor, FadeHandlesSendOneEditAndStopAtTheOtherFade) {
  // The fade-in handle sits 5 points inside the left edge; dragged to 0.3 s.
  drag(k_wave_left + 5, k_wave_top + 7, x_at(0.3), k_wave_top + 7);
  const Json args = one("clip_set");
  EXPECT_NEAR(args["fade_in"].get<double>(), 0.3, 0.002);
  EXPECT_NEAR(clip().fade_in, 0.3, 0.002);
  // With a 1 s fade-out the fade-in stops where they meet, even dragged past the clip's end.
  a_.setup("clip_set", {{"clip", clip().id}, {"fade_out", 1.0}});
  rest();
  drag(x_at(clip().fade_in), k_wave_top + 7, 1400, k_wave_top + 7);
  one("clip_set");
  EXPECT_NEAR(clip().fade_in, 0.5, 1e-9);
  // A press without a drag sends nothing.
  frame({{test_app::move(x_at(0.5), k_wave_top + 7)}});
  frame({{test_app::down(x_at(0.5), k_wave_top + 7)}});
  frame({{test_app::up(x_at(0.5), k_wave_top + 7)}});
  rest();
  EXPECT_TRUE(a_.sent().empty());
  EXPECT_DOUBLE_EQ(ed::dragged_fade(false, -1, 2.0, 0.5), 1.5);
  EXPECT_DOUBLE_EQ(ed::dragged_fade(true, 1.0, 0.0, 0.0), 0.0) << "an empty clip has no room";
}

TEST_F(AudioEditor, NormalizeBringsThePeakToMinusOneDbfs) {
  const float before = peak(bounce(), 0, 72000);
  ASSERT_GT(before, 0.05f);
  click_row("Normalize");
  ASSERT_TRUE(status_is("Normalized to -1 dB peak")) << (a_.app->status ? a_.app->status->text : "");
  const float after = peak(bounce(), 0, 72000);
  EXPECT_NEAR(20 * std::log10(after / before), 20 * std::log10(std::pow(10.0, -1.0 / 20) / 0.25), 0.1);
  EXPECT_NEAR(clip().gain_db, 20 * std::log10(std::pow(10.0, -1.0 / 20) / 0.25), 0.05);
}

TEST_F(AudioEditor, StripSilenceCutsThePlantedGap) {
  click_row("Strip silence");
  ASSERT_TRUE(status_is("Silence stripped")) << (a_.app->status ? a_.app->status->text : "");
  ASSERT_EQ(a_.app->project->tracks[0].clips.size(), 2u);
  const std::vector<float> out = bounce();
  EXPECT_LT(peak(out, 0.62 * 48000, 0.88 * 48000), 1e-5f) << "the gap stays silent";
  EXPECT_GT(peak(out, 0.1 * 48000, 0.4 * 48000), 0.1f);
  EXPECT_GT(peak(out, 1.1 * 48000, 1.4 * 48000), 0.1f);
}

TEST_F(AudioEditor, RulerDragAddsAPinnedWarpMarkerAndDeleteOrADoubleClickRemovesIt) {
  // From 0.6 s in the ruler strip (y 66) to 0.7 s: a new marker moved 100 ms later.
  drag(x_at(0.6), 66, x_at(0.7), 66);
  ASSERT_TRUE(a_.settle([&] { return state_.jobs.busy_count == 0; }));
  ASSERT_TRUE(a_.app->status);
  EXPECT_EQ(a_.app->status->text.rfind("Warped", 0), 0u) << a_.app->status->text;
  ASSERT_TRUE(a_.settle([&] { return clip().stretch && !clip().stretch->markers.empty(); }));
  const auto& markers = clip().stretch->markers;
  const auto moved = std::find_if(markers.begin(), markers.end(),
                                  [](const stretch::WarpMarker& m) { return std::abs(m.src - 0.6) < 0.01; });
  ASSERT_NE(moved, markers.end());
  EXPECT_NEAR(moved->dst, 0.7, 0.01);
  EXPECT_EQ(state_.warp.selection.size(), 1u);
  // The Delete key removes the selected marker.
  a_.app->selection.selected_clip = clip().id;
  a_.app->panels.lower_tab = app::layout::LowerTab::editor;
  app::app::delete_selection(*a_.app);
  EXPECT_TRUE(state_.warp.selection.empty());
  ASSERT_TRUE(a_.settle([&] { return state_.jobs.busy_count == 0; }));
  const auto none_at = [&] {
    return clip().stretch &&
           std::none_of(clip().stretch->markers.begin(), clip().stretch->markers.end(),
                        [](const stretch::WarpMarker& m) { return std::abs(m.src - 0.6) < 0.01; });
  };
  ASSERT_TRUE(a_.settle(none_at)) << "its pins stay";
  // Made again, a double-click on the marker's line removes it.
  rest();
  drag(x_at(0.6), 66, x_at(0.7), 66);
  ASSERT_TRUE(a_.settle([&] { return state_.jobs.busy_count == 0 && !none_at(); }));
  rest();
  double_click(x_at(0.7), 300);
  ASSERT_TRUE(a_.settle(none_at));
}

// A double click on the bare waveform adds a marker there and leaves it selected: the release
// that ends the double click is no click of its own (which would clear the selection).
TEST_F(AudioEditor, ADoubleClickAddsASelectedMarker) {
  rest();
  double_click(x_at(0.3), 300);
  ASSERT_TRUE(a_.settle([&] { return state_.jobs.busy_count == 0 && clip().stretch; }));
  const auto& markers = clip().stretch->markers;
  ASSERT_EQ(std::count_if(markers.begin(), markers.end(),
                          [](const stretch::WarpMarker& m) { return std::abs(m.src - 0.3) < 0.01; }),
            1);
  ASSERT_EQ(state_.warp.selection.size(), 1u);
  EXPECT_NEAR(state_.warp.selection[0], 0.3, 0.01);
}

// The nudge keys move a selected marker by one grid step of the arrangement (1/16 at 120 bpm:
// 125 ms) and, with no marker selected, leave it to the clip.
TEST_F(AudioEditor, NudgeKeysMoveTheSelectedMarkerByAGridStep) {
  drag(x_at(0.6), 66, x_at(0.7), 66);
  ASSERT_TRUE(a_.settle([&] { return state_.jobs.busy_count == 0 && clip().stretch; }));
  ASSERT_EQ(state_.warp.selection.size(), 1u);
  a_.app->selection.selected_clip = clip().id;
  a_.app->panels.lower_tab = app::layout::LowerTab::editor;
  a_.app->shared_views.arrange.grid = app::tempo_ui::Grid::note(16);
  const auto dst_of_marker = [&] {
    for (const stretch::WarpMarker& m : clip().stretch->markers)
      if (std::abs(m.src - 0.6) < 0.01) return m.dst;
    return -1.0;
  };
  const double before = dst_of_marker();
  ASSERT_TRUE(app::shortcuts::run_action(*a_.app, "nudge_right"));
  ASSERT_TRUE(a_.settle([&] {
    return state_.jobs.busy_count == 0 && std::abs(dst_of_marker() - before - 0.125) < 0.002;
  })) << dst_of_marker();
  state_.warp.selection.clear();
  ASSERT_TRUE(app::shortcuts::run_action(*a_.app, "nudge_right"));
  const auto sent = a_.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().name, "clip_move") << "the clip moves instead";
}

// Over the area the arrow keys nudge the selected marker by 1 ms, with Shift by 10; a chord with
// Alt (the application's grid-step nudge) or the command key sends nothing from the area.
TEST_F(AudioEditor, ArrowKeysNudgeBySomeMillisecondsAndLeaveOtherChords) {
  drag(x_at(0.6), 66, x_at(0.7), 66);
  ASSERT_TRUE(a_.settle([&] { return state_.jobs.busy_count == 0 && clip().stretch; }));
  ASSERT_EQ(state_.warp.selection.size(), 1u);
  const auto dst_of_marker = [&] {
    for (const stretch::WarpMarker& m : clip().stretch->markers)
      if (std::abs(m.src - 0.6) < 0.01) return m.dst;
    return -1.0;
  };
  // The arrow keys as the desktop backend maps them.
  ImGui::GetIO().KeyMap[ImGuiKey_LeftArrow] = 263;
  ImGui::GetIO().KeyMap[ImGuiKey_RightArrow] = 262;
  using app::shell::RawEvent;
  struct Case {
    int key, mods;
    double ms;  // 0: no nudge
  };
  const Case cases[] = {{263, 0, -1},
                        {262, 0, 1},
                        {263, app::shell::k_mod_shift, -10},
                        {262, app::shell::k_mod_shift, 10},
                        {263, app::shell::k_mod_alt, 0},
                        {262, app::shell::k_mod_alt | app::shell::k_mod_shift, 0},
                        {262, app::shell::k_mod_command, 0}};
  for (const Case& c : cases) {
    rest();
    const double before = dst_of_marker();
    const std::uint64_t jobs = state_.warp.job_counter;
    frame({{test_app::move(x_at(1.2), 300), RawEvent{RawEvent::Kind::modifiers, 0, 0, 0, c.mods},
            RawEvent{RawEvent::Kind::key_down, 0, 0, c.key, 0}}});
    frame({{RawEvent{RawEvent::Kind::key_up, 0, 0, c.key, 0},
            RawEvent{RawEvent::Kind::modifiers, 0, 0, 0, 0}}});
    EXPECT_EQ(state_.warp.job_counter - jobs, c.ms != 0 ? 1u : 0u) << "key " << c.key << " mods " << c.mods;
    ASSERT_TRUE(a_.settle([&] { return state_.jobs.busy_count == 0; }));
    rest();
    EXPECT_NEAR(dst_of_marker() - before, c.ms / 1000, 1e-4) << "key " << c.key << " mods " << c.mods;
  }
}

// A free transient under the pointer shows, in the ruler strip (y 57 to 81), the head a marker
// would have there, in the hovered transient's colours (premultiplied (195, 165, 54, 229), so
// #d9b73c at that alpha in the toolkit's straight alpha).
TEST_F(AudioEditor, AHoveredTransientShowsAMarkerHead) {
  const auto found = [&]() -> const std::vector<double>* {
    for (const auto& [key, list] : state_.warp.transients)
      if (list && !list->empty()) return &*list;
    return nullptr;
  };
  ASSERT_TRUE(a_.settle([&] {
    rest();
    return found() != nullptr;
  }));
  const double t = found()->back();
  const float x = x_at(t);
  frame({{test_app::move(x, 300)}});
  frame({{test_app::move(x, 300)}});
  EXPECT_GT(test_app::painted_packed(app::widgets::unmultiplied(195, 165, 54, 229), x - 8, 57, x + 8, 81), 0u)
      << t;
  EXPECT_EQ(test_app::painted_packed(IM_COL32(195, 165, 54, 229), x - 8, 57, x + 8, 81), 0u)
      << "premultiplied channels given as straight ones paint the head too dark";
}

// The header's bottom rule sits on the header's own last pixel row (y 29), where the stretch
// strip filled below it from y 30 cannot paint over it.
TEST_F(AudioEditor, TheHeaderRuleStaysVisibleAboveTheStretchStrip) {
  rest();
  const auto middle = test_app::side_middle(
      {IM_COL32(0x0a, 0x0b, 0x0c, 255), 0x00ffffffu, false, 27.0f, 32.0f, -5.0f, 1205.0f});
  ASSERT_TRUE(middle);
  EXPECT_NEAR(*middle, 29.5, 0.01);
}

// A comp of takes has no audio of its own: the editor paints the comp (each playing take in
// its colour, a strip along the top) beside its note.
TEST_F(AudioEditor, AClipOfTakesShowsItsComp) {
  ASSERT_FALSE(
      a_.setup("clip_import", {{"track", track_}, {"path", (dir_ / "gap.wav").string()}, {"start", 0.0}})
          .contains("error"));
  const Json made = a_.setup("takes_from_clips", {{"track", track_}});
  ASSERT_FALSE(made.contains("error")) << made.dump();
  ASSERT_EQ(a_.app->project->tracks.at(0).clips.size(), 1u);
  ASSERT_TRUE(clip().takes && !clip().asset);
  rest();
  rest();
  const auto rgb = [](panels::theme::Color c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  };
  std::size_t strip = 0, resting = 0, selected = 0;
  for (const auto& colour : app::takes_ui::k_take_palette) {
    strip += test_app::painted(rgb(colour), 0, 80, 1200, 95);
    // The editor shows its one clip at the lanes' resting tint, not the selected one.
    const panels::theme::Color body = panels::theme::rgb(0x12, 0x13, 0x15);
    resting += test_app::painted(rgb(panels::theme::mix(body, colour, 0.27f)), 0, 80, 1200, 495);
    selected += test_app::painted(rgb(panels::theme::mix(body, colour, 0.36f)), 0, 80, 1200, 495);
  }
  EXPECT_GT(strip, 0u);
  EXPECT_GT(resting, 0u);
  EXPECT_EQ(selected, 0u);
}

// The stretch strip's quantize strength field names itself when hovered (the strip's fields
// run from y 34 to 53).
TEST_F(AudioEditor, TheQuantizeStrengthFieldHasItsHoverText) {
  bool found = false;
  for (float x = 10; x < 1190 && !found; x += 8)
    found = texts_at(x, 43).find("Quantize strength") != std::string::npos;
  EXPECT_TRUE(found);
}

// The waveform mesh over a 100-point-high rectangle (centre 50, reach 49): two vertices per
// column, silence a 1-point line on the centre, levels past full scale at the edges, and a
// block wholly below full scale read at its own level before the gain.
TEST(WaveformMesh, ColumnsFollowTheirBlocks) {
  struct Case {
    const char* what;
    std::vector<float> min, max;
    double gain;
    float top, bottom;  // every column's two vertices
  };
  const Case cases[] = {
      {"silence", {0, 0}, {0, 0}, 1, 49.5f, 50.5f},
      {"driven past full scale", {-0.8f, -0.8f}, {0.8f, 0.8f}, 2, 1, 99},
      {"below full scale, halved", {-2, -2}, {-1.5f, -1.5f}, 0.5, 86.75f, 99},
      {"no gain", {-1, -1}, {1, 1}, 0, 49.5f, 50.5f},
  };
  test_app::HeadlessUi ui(200, 120);
  for (const Case& c : cases) {
    std::vector<ImDrawVert> verts;
    ui.frame({}, [&](const app::views::Area&) {
      ImDrawList* p = ImGui::GetWindowDrawList();
      const int before = p->VtxBuffer.Size;
      // 4 points across one second of source: each column lies inside one block.
      app::warp_ui::draw_waveform_mesh(
          p, {10, 0, 14, 100}, {0, 0, 200, 120}, {c.min, c.max}, panels::theme::rgb(255, 0, 0),
          [](float x) { return (x - 10) / 1000; }, 1, c.gain);
      verts.assign(p->VtxBuffer.begin() + before, p->VtxBuffer.end());
    });
    ASSERT_EQ(verts.size(), 10u) << c.what;  // columns 10..14, both ends
    for (std::size_t i = 0; i < verts.size(); i += 2) {
      EXPECT_FLOAT_EQ(verts[i].pos.x, 10 + static_cast<float>(i / 2)) << c.what;
      EXPECT_FLOAT_EQ(verts[i].pos.y, c.top) << c.what;
      EXPECT_FLOAT_EQ(verts[i + 1].pos.y, c.bottom) << c.what;
    }
  }
}

TEST(GridNudge, OneStepOfTheGridOrOfTheBarsAtThatPlace) {
  const ::tempo::TempoMap common(120, 4, 4), six_eight(120, 6, 8);
  EXPECT_NEAR(ed::grid_nudge_ms(common, app::tempo_ui::Grid::note(16), 58, 1.0, true), 125, 1e-6);
  EXPECT_NEAR(ed::grid_nudge_ms(common, app::tempo_ui::Grid::note(16), 58, 1.0, false), -125, 1e-6);
  EXPECT_NEAR(ed::grid_nudge_ms(common, app::tempo_ui::Grid::bar(), 58, 1.0, true), 2000, 1e-6);
  EXPECT_NEAR(ed::grid_nudge_ms(six_eight, app::tempo_ui::Grid::bar(), 58, 1.0, true), 1500, 1e-6);
}

TEST(StretchStrip, ReplyTexts) {
  EXPECT_EQ(ed::stretch_done_text(Json::object()), "Done");
  EXPECT_EQ(ed::stretch_done_text({{"mode", "poly"}, {"render_speed_x_realtime", 37.6}}),
            "Done  \u00b7  poly engine  \u00b7  rendered 38\u00d7 realtime");
  EXPECT_EQ(ed::stretch_done_text({{"mode", "rhythmic"}, {"render_speed_x_realtime", 36.5}}),
            "Done  \u00b7  rhythmic engine  \u00b7  rendered 37\u00d7 realtime");
  EXPECT_EQ(ed::stretch_done_text({{"clips", Json::array({{{"result", {{"mode", "mono"}}}}})}}),
            "Done  \u00b7  mono engine");
}

}  // namespace
