// The widget kit's buttons, faders, bars and number fields drawn without a display: their
// looks as values, and their clicks, drags and reports from scripted pointer input.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app/palette/palette_window.h"
#include "app/kit/inspector/drag_value.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/context_states.h"
#include "app/kit/views/learn_ring.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/marks.h"
#include "app/kit/widgets/pictures.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/entries.h"
#include "ui/actions/key_codes.h"

namespace {

namespace w = app::widgets;
namespace theme = panels::theme;

// A primary click at (x, y): the pointer moves there, presses and releases, a frame each.
void click(test_app::HeadlessUi& ui, float x, float y,
           const std::function<void(const app::views::Area&)>& draw) {
  ui.frame({{test_app::move(x, y)}}, draw);
  ui.frame({{test_app::down(x, y)}}, draw);
  ui.frame({{test_app::up(x, y)}}, draw);
}

// A key press taken once is gone for the rest of its frame, for the toolkit's own queries too,
// and a key held on after it presses nothing more.
TEST(KitKeys, ATakenKeyPressActsOnce) {
  test_app::HeadlessUi ui{400, 300};
  namespace sh = app::shell;
  const int esc = sh::key_codes::k_escape;
  const sh::RawEvent press{sh::RawEvent::Kind::key_down, 0, 0, esc, 0};
  std::vector<bool> seen;
  ui.frame({{press}}, [&](const app::views::Area&) {
    seen.push_back(sh::take_key_press(esc));
    seen.push_back(sh::take_key_press(esc));
    seen.push_back(ImGui::IsKeyPressed(esc, true));
    seen.push_back(ImGui::IsKeyDown(esc));
  });
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false, true}));
  seen.clear();
  ui.frame({}, [&](const app::views::Area&) { seen.push_back(sh::take_key_press(esc)); });
  ui.frame(
      {}, [&](const app::views::Area&) { seen.push_back(sh::take_key_press(esc)); }, 0.7);
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
  EXPECT_FALSE(sh::take_key_press(-1));
  EXPECT_FALSE(sh::take_key_press(100000));
}

// A view's Escape waits for the layers over the views: an open popup (unless the view is in it)
// and a dialog drawn this frame or the last, which read Escape later in the frame.
TEST(KitKeys, AViewLeavesEscapeToTheLayersOverIt) {
  test_app::HeadlessUi ui{400, 300};
  namespace sh = app::shell;
  const int esc = sh::key_codes::k_escape;
  const sh::RawInput press{{{sh::RawEvent::Kind::key_down, 0, 0, esc, 0}}};
  const sh::RawInput release{{{sh::RawEvent::Kind::key_up, 0, 0, esc, 0}}};
  const auto idle = [](const app::views::Area&) {};
  std::vector<bool> seen;
  // A popup open: the view outside it leaves Escape, a reader inside the popup takes it.
  ui.frame(press, [&](const app::views::Area&) {
    ImGui::OpenPopup("menu");
    seen.push_back(sh::take_view_escape());
    if (ImGui::BeginPopup("menu")) {
      seen.push_back(sh::take_view_escape());
      ImGui::EndPopup();
    }
  });
  ui.frame(release, idle);
  // A dialog drawn last frame: the view leaves Escape to it; once the dialog is gone, it takes it.
  ui.frame({}, [&](const app::views::Area&) { sh::note_escape_layer(); });
  ui.frame(press, [&](const app::views::Area&) { seen.push_back(sh::take_view_escape()); });
  ui.frame(release, idle);
  ui.frame(press, [&](const app::views::Area&) { seen.push_back(sh::take_view_escape()); });
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
}

// Every colour the toolkit draws with comes from the theme: no surface keeps the toolkit's own
// blue (floating windows' title bars, pressed states, tabs, grips, selections).
TEST(KitTheme, NoToolkitColourKeepsItsDefaultBlue) {
  test_app::HeadlessUi ui{800, 600};  // applies the theme
  const ImGuiStyle& style = ImGui::GetStyle();
  for (int i = 0; i < ImGuiCol_COUNT; ++i) {
    const ImVec4& c = style.Colors[i];
    const bool blue = c.w > 0 && c.z > c.x + 0.15f && c.z > c.y + 0.05f;
    EXPECT_FALSE(blue) << ImGui::GetStyleColorName(i) << " " << c.x << " " << c.y << " " << c.z;
  }
}

// Colour texts read into colours, and colours seen through an opacity.
TEST(KitTheme, HexTextsAndOpacity) {
  const theme::Color fallback = theme::rgb(0x5b, 0x8d, 0xef);
  struct Hex {
    const char* text;
    theme::Color colour;
  };
  const Hex texts[] = {{"#e0a04a", theme::rgb(0xe0, 0xa0, 0x4a)},
                       {"E0A04A", theme::rgb(0xe0, 0xa0, 0x4a)},
                       {"##00ff7F", theme::rgb(0x00, 0xff, 0x7f)},
                       {"#e0a04", fallback},
                       {"#e0a04a0", fallback},
                       {"#e0a0g4", fallback},
                       {"", fallback},
                       {"e0a04a#", fallback}};
  for (const Hex& h : texts) EXPECT_EQ(theme::hex(h.text), h.colour) << h.text;

  struct Opacity {
    theme::Color colour;
    float amount;
    std::uint8_t alpha;
  };
  const theme::Color teal = theme::rgb(0x4f, 0xb3, 0xc8);
  const Opacity rows[] = {{teal, 1, 255},
                          {teal, 0.5f, 128},
                          {teal, 0, 0},
                          {teal, 1.5f, 255},
                          {teal, -0.2f, 0},
                          {teal, NAN, 0},
                          {theme::rgb(0x4f, 0xb3, 0xc8, 200), 0.5f, 100}};
  for (const Opacity& o : rows) {
    const theme::Color c = theme::alpha(o.colour, o.amount);
    EXPECT_EQ(c, theme::rgb(0x4f, 0xb3, 0xc8, o.alpha)) << o.amount << " " << int(o.colour.a);
  }
}

// A mix goes from its first colour towards its second: each channel a + (b - a) × amount,
// rounded half away from zero and held to 0..255; the alpha is the second colour's.
TEST(KitTheme, MixGoesFromTheFirstColourTowardsTheSecond) {
  struct Mix {
    theme::Color a, b;
    float amount;
    theme::Color want;
  };
  const theme::Color dark = theme::rgb(0x10, 0x20, 0x30);
  const theme::Color light = theme::rgb(0xf0, 0xe0, 0xd0, 100);
  const Mix rows[] = {
      {dark, light, 0, theme::rgb(0x10, 0x20, 0x30, 100)},      // nothing of b but its alpha
      {dark, light, 1, light},                                  // all of b
      {dark, light, 0.25f, theme::rgb(0x48, 0x50, 0x58, 100)},  // a quarter of the way
      {light, dark, 0.25f, theme::rgb(0xb8, 0xb0, 0xa8)},       // the other way round
      {theme::rgb(0, 0, 0), theme::rgb(1, 3, 255), 0.5f, theme::rgb(1, 2, 128)},  // halves round up
      {dark, light, 2, theme::rgb(255, 255, 255, 100)},                           // beyond b: held to 255
      {light, dark, 2, theme::rgb(0, 0, 0)},                                      // beyond b: held to 0
  };
  for (const Mix& m : rows) EXPECT_EQ(theme::mix(m.a, m.b, m.amount), m.want) << m.amount;
}

// The drag every parameter control shares, frame by frame with the clock given: a live value at
// most every 0.033 s and only when it moved by more than 1e-12, the release's value as the
// commit, then that value held on screen until the project's value is within 1e-9 of it or more
// than 0.5 s have passed. A drag takes its number from the process's gesture counter.
TEST(KitDrag, LiveCommitAndHoldFollowTheirThresholds) {
  namespace ip = app::inspector::panels;
  test_app::HeadlessUi ui{200, 200};
  // One point of upward travel is one unit of value.
  const ip::DragMapping travel = [](double start, panels::Vec2 press, panels::Vec2 now, bool) {
    return start + (press.y - now.y);
  };
  struct Step {
    bool held;
    float y;        // the pointer; the press is at y 100
    double now;     // seconds
    double stored;  // the value the project shows
    std::optional<double> live, commit;
    double shown;
    bool active, holding;
  };
  const Step steps[] = {
      {true, 100, 0.000, 5, {}, {}, 5, true, false},                    // the press
      {true, 98, 0.032, 5, {}, {}, 7, true, false},                     // moved, too soon after the press
      {true, 97, 0.033, 5, 8.0, {}, 8, true, false},                    // 0.033 s: sent
      {true, 97, 0.050, 8, {}, {}, 8, true, false},                     // not moved since
      {true, 96, 0.060, 8, {}, {}, 9, true, false},                     // moved, too soon after the last
      {false, 96, 0.250, 8, {}, 9.0, 9, false, true},                   // released: the commit
      {false, 96, 0.750, 8, {}, {}, 9, false, true},                    // still held 0.5 s after the release
      {false, 96, 0.7501, 8, {}, {}, 8, false, false},                  // then the project's value
      {true, 100, 20.000, 5, {}, {}, 5, true, false},                   // a second drag
      {false, 100, 20.100, 5, {}, {}, 5, false, false},                 // released unmoved: no commit
      {true, 100, 30.000, 5, {}, {}, 5, true, false},                   // a third drag
      {true, 99, 30.050, 5, 6.0, {}, 6, true, false},                   //
      {false, 99, 30.060, 6, {}, 6.0, 6, false, true},                  // released
      {false, 99, 30.070, 6 + 5e-10, {}, {}, 6 + 5e-10, false, false},  // the project shows it
  };
  std::vector<std::uint64_t> gestures;
  ui.frame({}, [&](const app::views::Area&) {
    std::size_t i = 0;
    for (const Step& st : steps) {
      const std::uint64_t next = panels::widgets::GESTURE.load();
      ip::DragInput in;
      in.id = 77;
      in.held = st.held;
      in.press = {50, 100};
      in.pointer = {50, st.y};
      in.now = st.now;
      const ip::DragOutcome o =
          ip::drag_value(in, app::inspector::units::k_raw, travel, -100, 100, st.stored);
      EXPECT_EQ(o.throttled_value, st.live) << "step " << i;
      EXPECT_EQ(o.final_value, st.commit) << "step " << i;
      EXPECT_DOUBLE_EQ(o.shown, st.shown) << "step " << i;
      EXPECT_EQ(o.active, st.active) << "step " << i;
      EXPECT_EQ(o.holding, st.holding) << "step " << i;
      if (st.held && o.gesture == next) gestures.push_back(o.gesture);  // a new number this step
      ++i;
    }
  });
  ASSERT_EQ(gestures.size(), 3u);  // one per drag, each the counter's next number
  EXPECT_LT(gestures[0], gestures[1]);
  EXPECT_LT(gestures[1], gestures[2]);
}

// A released value the project does not show asks for a frame just after its 0.5 s hold ends,
// so a refused command's value leaves the screen without input; the soonest of several holds
// counts, and a hold that is over asks for nothing even when its control is no longer drawn.
TEST(KitDrag, AHeldValueAsksForAFrameAtTheHoldsEnd) {
  namespace ip = app::inspector::panels;
  test_app::HeadlessUi ui{200, 200};
  const ip::DragMapping travel = [](double start, panels::Vec2 press, panels::Vec2 now, bool) {
    return start + (press.y - now.y);
  };
  struct Step {
    std::uint32_t id;
    bool draw;  // the control is drawn this step (else only the clock moves)
    bool held;
    float y;  // the pointer; the press is at y 100
    double now;
    std::optional<double> due;  // the frame asked for after the step, seconds from now
  };
  const Step steps[] = {
      {1, true, true, 100, 0.0, {}},     // a drag asks for nothing
      {1, true, true, 90, 0.1, {}},      //
      {1, true, false, 90, 0.2, 0.501},  // released and refused: the hold's end
      {1, false, false, 90, 0.5, 0.201}, {2, true, true, 100, 0.5, 0.201},  // a second control's drag
      {2, true, true, 95, 0.6, 0.101},                                      //
      {2, true, false, 95, 0.65, 0.051},  // released: the first hold still ends sooner
      {1, false, false, 90, 0.7, 0.001},  // the first hold's last moment
      {1, true, false, 90, 0.701, 0.45},  // drawn just after it: let go; the second remains
      {2, false, false, 95, 1.2, {}},     // the second is over undrawn: no more frames
  };
  ui.frame({}, [&](const app::views::Area&) {
    std::size_t i = 0;
    for (const Step& st : steps) {
      if (st.draw) {
        ip::DragInput in;
        in.id = st.id;
        in.held = st.held;
        in.press = {50, 100};
        in.pointer = {50, st.y};
        in.now = st.now;
        (void)ip::drag_value(in, app::inspector::units::k_raw, travel, -100, 100, 0);
      }
      const std::optional<double> due = ip::hold_ends_in(st.now);
      EXPECT_EQ(due.has_value(), st.due.has_value()) << "step " << i;
      if (due && st.due) {
        EXPECT_NEAR(*due, *st.due, 1e-9) << "step " << i;
      }
      ++i;
    }
  });
}

TEST(KitButtons, LooksFollowStyleFadeAndState) {
  using S = w::ButtonStyle;
  EXPECT_EQ(w::button_style(0), S::primary);
  EXPECT_EQ(w::button_style(2), S::ghost);
  EXPECT_EQ(w::button_style(3), S::danger);
  EXPECT_EQ(w::button_style(200), S::danger);

  const w::ButtonLook primary = w::button_look(S::primary, 0, true, false);
  EXPECT_EQ(primary.fill, theme::k_accent);
  EXPECT_EQ(primary.text, w::k_on_accent);
  EXPECT_FALSE(primary.outline);
  const w::ButtonLook secondary = w::button_look(S::secondary, 1, true, false);
  EXPECT_EQ(secondary.fill, w::k_hover);
  EXPECT_EQ(secondary.text, w::k_white);
  EXPECT_TRUE(secondary.outline);
  // A ghost at rest paints only its label; its fade starts at #202327 and ends at the hover fill.
  EXPECT_FALSE(w::button_look(S::ghost, 0, true, false).fill);
  EXPECT_EQ(w::button_look(S::ghost, 0.001f, true, false).fill, theme::rgb(32, 35, 39));
  EXPECT_EQ(w::button_look(S::ghost, 1, true, false).fill, w::k_hover);
  EXPECT_FALSE(w::button_look(S::ghost, 0, true, true).fill);  // held, still nothing to darken
  EXPECT_EQ(w::button_look(S::secondary, 0, true, true).fill, theme::darken(w::k_dark, 0.18f));
  // Disabled: the disabled fill (none for ghost) and text; outlines stay.
  for (S s : {S::primary, S::secondary, S::ghost, S::danger}) {
    const w::ButtonLook off = w::button_look(s, 1, false, true);
    EXPECT_EQ(off.text, w::k_text_disabled);
    EXPECT_EQ(off.fill.has_value(), s != S::ghost);
    if (off.fill) {
      EXPECT_EQ(*off.fill, w::k_fill_disabled);
    }
    EXPECT_EQ(off.outline, s == S::secondary || s == S::danger);
  }
  EXPECT_EQ(w::button_look(S::danger, 0, true, false).text, w::k_danger_text);

  EXPECT_FLOAT_EQ(w::button_text_size(34), 12.5f);
  EXPECT_FLOAT_EQ(w::button_text_size(33.9f), 11.5f);
  // An icon without a label: the 20-point slot is centred, the icon 7 points into it.
  EXPECT_FLOAT_EQ(w::button_content_left({100, 0, 200, 30}, 0, true) + 7, 150 - 3);
  EXPECT_FLOAT_EQ(w::button_content_left({100, 0, 200, 30}, 40, false), 130);
}

// A disabled button or icon button never reports a click; an active icon button is filled
// toward its tint.
TEST(KitButtons, DisabledButtonsNeverClick) {
  test_app::HeadlessUi ui(400, 300);
  using Control = std::function<w::Response(bool enabled)>;
  const Control controls[] = {
      [](bool on) {
        return w::btn("save", {50, 50, 150, 80}, "Save", w::k_no_icon, w::ButtonStyle::secondary, on);
      },
      [](bool on) {
        return w::icon("play", {50, 50, 74, 74}, static_cast<int>(w::Icon::Play), true, theme::k_accent, on);
      },
  };
  for (const Control& control : controls) {
    for (bool enabled : {true, false}) {
      bool clicked = false;
      auto draw = [&](const app::views::Area&) { clicked = control(enabled).clicked || clicked; };
      click(ui, 60, 65, draw);
      EXPECT_EQ(clicked, enabled);
    }
  }
  const theme::Color fill = theme::mix(w::k_dark, theme::k_accent, 0.26f);
  EXPECT_GT(test_app::painted((fill.r << 16) | (fill.g << 8) | fill.b, 50, 50, 74, 74), 0u);
}

// The focus ring lies wholly outside the control: a 1.5-point stroke outside its rectangle grown
// by 1.5, so along a side the stroke's middle runs 2.25 points out (its solid vertices a quarter
// point either side of it, the toolkit's smoothing making up the rest of the width).
TEST(KitButtons, FocusRingStrokesOutsideTheGrownRectangle) {
  test_app::HeadlessUi ui(400, 300);
  const panels::Rect rect{100, 100, 200, 140};
  w::Response r;
  r.rect = rect;
  ui.frame({}, [&](const app::views::Area&) { w::paint_focus_ring(r); });
  EXPECT_EQ(test_app::painted(0xe3a545, 90, 90, 210, 150), 0u);  // not focused: nothing
  r.focused = true;
  ui.frame({}, [&](const app::views::Area&) { w::paint_focus_ring(r); });
  float left_min = 1e9f, left_max = -1e9f, right_max = -1e9f, top_min = 1e9f;
  int solid = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      if ((v.col & 0x00ffffffu) != 0x0045a5e3u || (v.col >> 24) != 191) continue;
      ++solid;
      top_min = std::min(top_min, v.pos.y);
      right_max = std::max(right_max, v.pos.x);
      if (v.pos.x < 150 && v.pos.y > 102 && v.pos.y < 138) {  // the straight part of the left side
        left_min = std::min(left_min, v.pos.x);
        left_max = std::max(left_max, v.pos.x);
      }
    }
  ASSERT_GT(solid, 0);
  EXPECT_NEAR(left_min, rect.left - 2.5f, 0.01);
  EXPECT_NEAR(left_max, rect.left - 2.0f, 0.01);
  EXPECT_NEAR(right_max, rect.right + 2.5f, 0.01);
  EXPECT_NEAR(top_min, rect.top - 2.5f, 0.01);
}

// A chip keeps an identity of its own: a sensed area drawn after it under the same key still
// gets its click, and the chip shows no press from it.
TEST(KitButtons, ChipsDoNotShareTheirKeyWithOtherControls) {
  test_app::HeadlessUi ui(400, 300);
  using Chip = std::function<w::Response()>;
  const Chip chips[] = {
      [] {
        return w::chip("pick", {50, 50, 150, 74}, "Chip", false);
      },
      [] {
        return w::chip("pick", {50, 50, 150, 74}, "Chip", false, theme::k_accent);
      },
  };
  for (const Chip& chip : chips) {
    bool area_clicked = false, chip_held = false, chip_clicked = false;
    auto draw = [&](const app::views::Area&) {
      const w::Response c = chip();
      chip_held = chip_held || c.held;
      chip_clicked = chip_clicked || c.clicked;
      area_clicked = w::sense("pick", {50, 100, 150, 124}).clicked || area_clicked;
    };
    click(ui, 60, 110, draw);
    EXPECT_TRUE(area_clicked);
    EXPECT_FALSE(chip_held);
    EXPECT_FALSE(chip_clicked);
  }
}

// A choice pill's colours and label size, and its clicks: an unselected pill lights up under
// the pointer, a selected one does not change; the two id forms give distinct pills.
TEST(KitButtons, ChoicePillLooksAndClicks) {
  const struct {
    theme::Color accent, fill, outline, label;
  } selected[] = {
      {theme::rgb(0xe3, 0xa5, 0x45), theme::rgb(0x62, 0x52, 0x38), theme::rgb(0x97, 0x6f, 0x31),
       theme::rgb(0xed, 0xc5, 0x86)},
      {theme::rgb(0x4f, 0xb3, 0xc8), theme::rgb(0x35, 0x56, 0x60), theme::rgb(0x37, 0x78, 0x86),
       theme::rgb(0x8d, 0xce, 0xdb)},
  };
  for (const auto& c : selected) {
    for (const bool hovered : {false, true}) {
      const theme::Color half_clear{c.accent.r, c.accent.g, c.accent.b, 128};
      const w::PillLook look = w::choice_pill_look(true, hovered, half_clear);
      EXPECT_EQ(look.fill, c.fill);
      EXPECT_EQ(look.outline, c.outline);
      EXPECT_EQ(look.label, c.label);
    }
  }
  const w::PillLook rest = w::choice_pill_look(false, false, theme::k_accent);
  const w::PillLook hot = w::choice_pill_look(false, true, theme::k_accent);
  EXPECT_EQ(rest.fill, theme::rgb(0x2a, 0x2e, 0x33));
  EXPECT_EQ(hot.fill, theme::rgb(0x36, 0x3b, 0x42));
  EXPECT_EQ(rest.outline, theme::rgb(0x0a, 0x0b, 0x0c));
  EXPECT_EQ(hot.outline, rest.outline);
  EXPECT_EQ(rest.label, theme::rgb(0x9a, 0xa0, 0xa9));
  EXPECT_EQ(hot.label, theme::rgb(0xd9, 0xdc, 0xe1));
  for (const auto& [height, size] : {std::pair{24.0f, 11.0f}, {14.0f, 9.0f}, {18.0f, 10.08f}})
    EXPECT_NEAR(w::choice_pill_text_size(height), size, 1e-4f) << height;

  test_app::HeadlessUi ui(400, 300);
  int first = 0, second = 0;
  auto draw = [&](const app::views::Area&) {
    if (w::choice_pill({50, 50, 114, 78}, "lib_auto", "On", true, theme::k_accent).clicked) ++first;
    if (w::choice_pill({50, 100, 114, 128}, "lib_auto", 1, "Off", false, theme::k_accent).clicked) ++second;
  };
  click(ui, 60, 110, draw);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  click(ui, 60, 60, draw);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST(KitRows, MenuRowsAndKeyCaps) {
  test_app::HeadlessUi ui(600, 400);
  struct Row {
    const char* detail;
    std::vector<std::string> tags;
    bool enabled;
    float height;
  };
  const Row rows[] = {
      {"", {}, true, 26},
      {"A kit, a beat and the step grid", {"Ctrl", "Alt", "T"}, true, 40},
      {"", {}, false, 26},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.detail);
    float width = 0, top = 0, next = 0;
    bool clicked = false;
    auto draw = [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(50, 50));
      ImGui::BeginChild("narrow", ImVec2(150, 200));
      top = ImGui::GetCursorScreenPos().y;
      clicked = w::menu_item("row", static_cast<int>(w::Icon::DrumKit), "Drum Track", r.detail, r.tags,
                             r.enabled) ||
                clicked;
      width = ImGui::GetItemRectSize().x;
      next = ImGui::GetCursorScreenPos().y;
      ImGui::EndChild();
    };
    click(ui, 100, 60, draw);
    EXPECT_GE(width, 220);
    EXPECT_NEAR(next - top, r.height + 1 + ImGui::GetStyle().ItemSpacing.y, 0.01);
    EXPECT_EQ(clicked, r.enabled);
  }
  panels::Rect empty, hung;
  ui.frame({}, [&](const app::views::Area&) {
    empty = w::tag_pill({100, 100}, "", false);
    hung = w::tag_pill({300, 100}, "Shift", true, true);
  });
  EXPECT_FLOAT_EQ(empty.width(), 18);
  EXPECT_FLOAT_EQ(empty.height(), 17);
  EXPECT_FLOAT_EQ(hung.right, 300);
  EXPECT_GT(test_app::painted(0x363b42, hung.left, hung.top, hung.right, hung.bottom),
            0u);  // highlighted fill
  // The cap's 1-point foot strokes one whole pixel row, the one above the bottom edge's
  // (bottom - 1.5), even when the pill is centred between rows: its vertices lie about that
  // row's centre.
  ui.frame({}, [&](const app::views::Area&) { (void)w::tag_pill({100, 100.5f}, "K", false); });
  double sum = 0;
  int n = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if ((v.col & 0x00ffffffu) == 0 && v.pos.x > 90 && v.pos.x < 125 && v.pos.y > 90 && v.pos.y < 112)
        sum += v.pos.y, ++n;
  ASSERT_GT(n, 0);
  EXPECT_NEAR(sum / n, 107.5, 0.01);
}

TEST(KitFaders, LawsStepsAndTravel) {
  EXPECT_NEAR(w::k_gain_law.position(0), std::pow(60.0 / 72.0, 1.8), 1e-12);
  EXPECT_EQ(w::k_gain_law.position(-60), 0);
  EXPECT_EQ(w::k_gain_law.position(20), 1);  // above +12 dB draws as +12
  // The full track from -60 dB ends at +12.0; Shift moves the position a sixth as far.
  EXPECT_NEAR(w::fader_drag_value(w::k_gain_law, -60, 200, 200, false), 12.0, 1e-9);
  const double fine = w::fader_drag_value(w::k_gain_law, -60, 200, 200, true);
  EXPECT_NEAR(w::k_gain_law.position(fine), 1.0 / 6, 0.01);
  EXPECT_NEAR(std::fmod(std::fabs(fine) * 10, 1.0), 0.0, 1e-6);  // 0.1 dB steps
  EXPECT_EQ(w::fader_drag_value(w::k_percent_law, 0, 23, 100, false), 25);
  EXPECT_EQ(w::fader_drag_value(w::k_percent_law, 50, -200, 100, false), 0);
  EXPECT_NEAR(w::fader_drag_value(w::k_unit_law, 0, 12.345f, 100, false), 0.123, 1e-12);
  // A track narrower than a point still divides travel by one.
  EXPECT_EQ(w::fader_drag_value(w::k_unit_law, 0, 0.25f, 0.5f, false), 0.25);
}

TEST(KitFaders, DragsCommitOnReleaseAndDoubleClickResets) {
  test_app::HeadlessUi ui(400, 300);
  w::FaderEdit last;
  bool committed = false, live = false;
  double value = 0.2;
  auto draw = [&](const app::views::Area&) {
    last = w::unit_slider({100, 100, 300, 110}, "amount", theme::k_accent, value, 0.5);
    committed = committed || last.commit;
    live = live || last.live;
    if (last.commit) value = last.value;
  };
  ui.frame({{test_app::move(140, 105)}}, draw);
  ui.frame({{test_app::down(140, 105)}}, draw);
  for (float x = 150; x <= 200; x += 10) ui.frame({{test_app::move(x, 105)}}, draw, 0.05);
  EXPECT_TRUE(last.dragging);
  EXPECT_TRUE(live);
  EXPECT_FALSE(committed);
  ui.frame({{test_app::up(200, 105)}}, draw);
  EXPECT_TRUE(committed);
  EXPECT_NEAR(value, 0.5, 1e-9);  // 60 of 200 points from 0.2
  // A double-click on a fader at its default commits nothing.
  committed = false;
  for (int i = 0; i < 2; ++i) {
    ui.frame({{test_app::down(150, 105)}}, draw, 0.05);
    ui.frame({{test_app::up(150, 105)}}, draw, 0.05);
  }
  EXPECT_FALSE(committed);
}

TEST(KitBars, BipolarBarsFillFromTheCentre) {
  test_app::HeadlessUi ui(400, 300);
  const std::uint32_t neg = 0xe06a5e, pos = 0x58b98a;
  auto bar = [&](double v) {
    ui.frame({}, [&](const app::views::Area& a) {
      w::bipolar_bar(a.painter, {100, 100, 200, 110}, theme::hex("#e06a5e"), theme::hex("#58b98a"), v);
    });
  };
  bar(-1);
  EXPECT_GT(test_app::painted(neg, 101, 100, 101, 110), 0u);  // from 1 point inside the left edge
  EXPECT_EQ(test_app::painted(pos, 100, 100, 200, 110), 0u);
  bar(0);
  EXPECT_EQ(test_app::painted(neg, 100, 100, 200, 110) + test_app::painted(pos, 100, 100, 200, 110), 0u);
  // The dotted form draws its value dot only in rectangles at least 8 points tall.
  for (float h : {7.0f, 8.0f}) {
    ui.frame({}, [&](const app::views::Area& a) {
      w::bipolar_bar_with_dot(a.painter, {100, 100, 200, 100 + h}, theme::k_accent, true, false, 0.5, 0);
    });
    EXPECT_EQ(test_app::painted(0xd6e6ff, 100, 90, 200, 120) > 0, h >= 8) << h;
  }
  // An inactive bar is its colour at 75 % opacity: the same red, green and blue under alpha 191
  // (an active one stays opaque), not a darkened colour made transparent as well.
  for (bool active : {true, false}) {
    ui.frame({}, [&](const app::views::Area& a) {
      w::bipolar_bar_with_dot(a.painter, {100, 100, 200, 104}, theme::k_accent, active, false, 0.8, 0);
    });
    EXPECT_GT(test_app::painted_packed(IM_COL32(0xe3, 0xa5, 0x45, active ? 255 : 191), 150, 100, 200, 104),
              0u)
        << active;
  }
  // The 1-point centre lines stroke one whole pixel column even when the centre falls between
  // columns (a bar 101 points wide centres on 150.5): they fill column 151, about x = 151.5.
  const auto centre_line_x = [&](std::uint32_t rgb) {
    double sum = 0;
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if ((v.col & 0x00ffffffu) == (((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16)) && v.pos.x > 140 &&
            v.pos.x < 160)
          sum += v.pos.x, ++n;
    return n > 0 ? sum / n : 0.0;
  };
  ui.frame({}, [&](const app::views::Area& a) {
    w::bipolar_bar(a.painter, {100, 100, 201, 110}, theme::hex("#e06a5e"), theme::hex("#58b98a"), 0);
  });
  EXPECT_NEAR(centre_line_x(0x6e757f), 151.5, 0.01);
  ui.frame({}, [&](const app::views::Area& a) {
    w::bipolar_bar_with_dot(a.painter, {100, 100, 201, 110}, theme::k_accent, true, false, 0, 0);
  });
  EXPECT_NEAR(centre_line_x(0x517077), 151.5, 0.01);
  // The plain bar's outline lies on whole pixels: a bar at fractional points strokes the same
  // pixel columns as the bar at the nearest whole points.
  const auto outline_left = [&](panels::Rect r) {
    ui.frame({}, [&](const app::views::Area& a) {
      w::bipolar_bar(a.painter, r, theme::hex("#e06a5e"), theme::hex("#58b98a"), 0);
    });
    float left = 1e9f;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if ((v.col & 0x00ffffffu) == 0x0c0b0au) left = std::min(left, v.pos.x);
    return left;
  };
  EXPECT_FLOAT_EQ(outline_left({100.4f, 100.4f, 200.4f, 110.4f}), outline_left({100, 100, 200, 110}));
}

TEST(KitFields, NumberFieldsReportWhenTheirEditEnds) {
  test_app::HeadlessUi ui(400, 300);
  std::optional<double> committed;
  std::vector<std::string> gestures;
  const double value = 120;
  auto draw = [&](const app::views::Area&) {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    ImGui::SetNextItemWidth(100);
    const auto [done, v] = w::num_drag("tempo", {20, 999}, 1, " bpm", value, 1.0f);
    if (done) committed = v;
    ImGui::SetCursorScreenPos(ImVec2(100, 200));
    ImGui::SetNextItemWidth(100);
    if (auto g = w::num_drag_live("gain", {-60, 12}, 1, " dB", 0, 0.5f).second) gestures.push_back(*g);
  };
  auto drag = [&](float y, float to) {
    ui.frame({{test_app::move(150, y)}}, draw);
    ui.frame({{test_app::down(150, y)}}, draw);
    for (float x = 155; x <= to; x += 5) ui.frame({{test_app::move(x, y)}}, draw, 0.05);
    ui.frame({{test_app::up(to, y)}}, draw);
    ui.frame({}, draw);
  };
  drag(108, 180);
  ASSERT_TRUE(committed);
  EXPECT_GT(*committed, value);
  // Dragged away and back: nothing changed, nothing committed.
  committed.reset();
  ui.frame({{test_app::move(150, 108)}}, draw);
  ui.frame({{test_app::down(150, 108)}}, draw);
  ui.frame({{test_app::move(180, 108)}}, draw, 0.05);
  ui.frame({{test_app::move(150, 108)}}, draw, 0.05);
  ui.frame({{test_app::up(150, 108)}}, draw);
  ui.frame({}, draw);
  EXPECT_FALSE(committed);
  // The live field reports while dragging, one gesture per drag.
  drag(208, 200);
  ASSERT_GE(gestures.size(), 2u);
  const std::string first = gestures.front();
  EXPECT_EQ(first.rfind("ui-", 0), 0u);
  for (const std::string& g : gestures) EXPECT_EQ(g, first);
  gestures.clear();
  drag(208, 200);
  ASSERT_FALSE(gestures.empty());
  EXPECT_NE(gestures.front(), first);
}

}  // namespace

namespace {

// The box around the vertices of the last frame in colour `rgb` (opaque).
panels::Rect kit_painted_bounds(std::uint32_t rgb) {
  const ImU32 want = IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 0xff);
  panels::Rect b{1e9f, 1e9f, -1e9f, -1e9f};
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == want)
        b = {std::min(b.left, v.pos.x), std::min(b.top, v.pos.y), std::max(b.right, v.pos.x),
             std::max(b.bottom, v.pos.y)};
  return b;
}

TEST(KitIcons, ScaleKindsAndDrawing) {
  struct Case {
    panels::Rect box;
    float unit, stroke;
  };
  for (const Case& c : {Case{{0, 0, 16, 16}, 0.8f, 1.2f}, Case{{0, 0, 40, 40}, 1.5f, 2.2f},
                        Case{{0, 0, 16, 40}, 0.8f, 1.2f}, Case{{0, 0, 4, 4}, 0.75f, 1.2f}}) {
    const w::IconScale s = w::icon_scale(c.box);
    EXPECT_FLOAT_EQ(s.unit, c.unit);
    EXPECT_FLOAT_EQ(s.stroke, c.stroke);
  }
  using I = w::Icon;
  EXPECT_EQ(w::icon_of_kind("drums"), I::DrumKit);
  EXPECT_EQ(w::icon_of_kind("sample"), I::Waveform);
  EXPECT_EQ(w::icon_of_kind("effect_preset"), I::Faders);
  EXPECT_EQ(w::icon_of_kind("Loop"), I::Sound);  // words are case-sensitive
  EXPECT_EQ(w::icon_for_item("loop", "fx:tonecast"), I::Tonecast);
  EXPECT_EQ(w::icon_for_item("instrument", "inst:tide"), I::Tide);
  EXPECT_EQ(w::icon_for_item("instrument", "inst:sampled"), I::CoreMark);
  EXPECT_EQ(w::icon_for_item("loop", "sound:abc"), I::Loop);

  // Every kind draws inside its box (strokes may reach a little over it).
  test_app::HeadlessUi ui(400, 300);
  for (int kind = 0; kind < w::k_icon_count; ++kind) {
    ui.frame({}, [&](const app::views::Area& a) {
      w::paint_icon(a.painter, kind, {100, 100, 140, 140}, theme::k_accent);
    });
    const panels::Rect b = kit_painted_bounds(0xe3a545);
    EXPECT_LT(b.left, b.right) << kind;
    EXPECT_GE(b.left, 97) << kind;
    EXPECT_LE(b.right, 143) << kind;
    EXPECT_GE(b.top, 97) << kind;
    EXPECT_LE(b.bottom, 143) << kind;
  }
  // Undo and Redo are mirror images about the vertical axis.
  auto bounds = [&](w::Icon kind) {
    ui.frame({}, [&](const app::views::Area& a) {
      w::paint_icon(a.painter, static_cast<int>(kind), {100, 100, 140, 140}, theme::k_accent);
    });
    return kit_painted_bounds(0xe3a545);
  };
  const panels::Rect undo = bounds(I::Undo), redo = bounds(I::Redo);
  EXPECT_NEAR(undo.left - 120, 120 - redo.right, 0.05);
  EXPECT_NEAR(undo.right - 120, 120 - redo.left, 0.05);
  EXPECT_NEAR(undo.top, redo.top, 0.05);
  // The pattern's dim cells are the colour at 35 %, rounded: 10, 30, 154 become 4, 11, 54.
  ui.frame({}, [&](const app::views::Area& a) {
    w::paint_icon(a.painter, static_cast<int>(I::Pattern), {100, 100, 140, 140}, theme::rgb(10, 30, 154));
  });
  const panels::Rect dim = kit_painted_bounds(0x040b36), truncated = kit_painted_bounds(0x030a35);
  EXPECT_LT(dim.left, dim.right);
  EXPECT_GT(truncated.left, truncated.right);
}

// A fill under a sloped curve follows the slope: its vertices at the curve lie on the curve,
// the others on the base line, and nothing is painted above the curve's own heights.
TEST(KitFills, FillUnderCurveFollowsTheCurve) {
  test_app::HeadlessUi ui(400, 300);
  const std::vector<ImVec2> curve{{100, 150}, {200, 110}, {200, 130}, {300, 130}};
  ui.frame({}, [&](const app::views::Area& a) {
    w::fill_under_curve(a.painter, curve, 200, IM_COL32(0x12, 0x34, 0x56, 0xff),
                        IM_COL32(0x65, 0x43, 0x21, 0xff));
  });
  std::vector<ImVec2> top, bottom;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      if (v.col == IM_COL32(0x12, 0x34, 0x56, 0xff)) top.push_back(v.pos);
      if (v.col == IM_COL32(0x65, 0x43, 0x21, 0xff)) bottom.push_back(v.pos);
    }
  ASSERT_EQ(top.size(), curve.size());
  ASSERT_EQ(bottom.size(), curve.size());
  for (std::size_t k = 0; k < curve.size(); ++k) {
    EXPECT_FLOAT_EQ(top[k].x, curve[k].x) << k;
    EXPECT_FLOAT_EQ(top[k].y, curve[k].y) << k;
    EXPECT_FLOAT_EQ(bottom[k].x, curve[k].x) << k;
    EXPECT_FLOAT_EQ(bottom[k].y, 200) << k;
  }
  // One point is no curve.
  ui.frame({}, [&](const app::views::Area& a) {
    w::fill_under_curve(a.painter, std::span(curve).first(1), 200, IM_COL32(0x12, 0x34, 0x56, 0xff),
                        IM_COL32(0x65, 0x43, 0x21, 0xff));
  });
  const panels::Rect none = kit_painted_bounds(0x123456);
  EXPECT_GT(none.left, none.right);
}

// A popup card centred between pixels keeps its 1-point outline on one pixel row or column
// inside each edge.
TEST(KitFills, PopupCardOutlineOnWholePixels) {
  test_app::HeadlessUi ui(400, 300);
  const panels::theme::Color outline = panels::theme::rgb(0x12, 0x34, 0x56);
  ui.frame({}, [&](const app::views::Area& a) {
    w::popup_card(a.painter, 100.5f, 50.5f, 300.5f, 120, panels::theme::k_panel, outline);
  });
  const test_app::OutlineCase card[] = {{"card",
                                         panels::theme::packed(outline),
                                         100.5f,
                                         50.5f,
                                         300.5f,
                                         170.5f,
                                         9,
                                         {101.5, 300.5, 51.5, 170.5}}};
  test_app::expect_outlines(card);
}

// The palette's rows: a sound shows the icon of its kind and id, every other row the icon it names.
TEST(KitIcons, PaletteRowsShowTheirItemsIcon) {
  using I = w::Icon;
  using K = app::palette::PaletteTarget::Kind;
  struct Case {
    K kind;
    std::string icon, id;
    I want;
  };
  for (const Case& c :
       {Case{K::sound, "instrument", "inst:tide", I::Tide},
        Case{K::sound, "effect", "fx:tonecast", I::Tonecast}, Case{K::sound, "loop", "lib:groove", I::Loop},
        Case{K::action, "Dial", "", I::Dial}, Case{K::track, "drums", "trk_a", I::DrumKit}}) {
    app::palette::PaletteEntry e;
    e.icon = c.icon;
    e.target.kind = c.kind;
    e.target.id = c.id;
    EXPECT_EQ(app::palette::entry_icon(e), c.want) << c.icon << " " << c.id;
  }
}

}  // namespace

namespace {

// The device marks are pictures the build drew: each decodes to 512 × 512 (the Tonecast and
// Breaker marks 256 × 256) with shapes in it,
// each its own picture (not one stand-in for all), in its own colours; without the window's
// renderer nothing is painted, so the caller draws its vector stand-in.
TEST(KitMarks, EachMarkIsAPictureOfItsOwn) {
  using M = app::widgets::Mark;
  std::set<std::vector<std::uint8_t>> seen;
  // The least opaque and clear pixels of each: a shape, not a filled square. The Tonecast
  // phantom and the Breaker marks are 256 × 256, in their accents.
  struct Case {
    M mark;
    int size;
    std::size_t covered, clear;
  };
  for (const Case& c : {Case{M::videz, 512, 2000, 1000}, Case{M::current, 512, 2000, 1000},
                        Case{M::core, 512, 2000, 1000}, Case{M::tide, 512, 2000, 1000},
                        Case{M::record_disc, 512, 2000, 1000}, Case{M::record_label, 512, 2000, 1000},
                        Case{M::phantom, 256, 500, 250}, Case{M::breaker, 256, 500, 250}}) {
    const app::widgets::Picture* pic = app::widgets::mark_picture(c.mark);
    ASSERT_NE(pic, nullptr) << int(c.mark);
    EXPECT_EQ(pic->width, c.size) << int(c.mark);
    EXPECT_EQ(pic->height, c.size) << int(c.mark);
    std::size_t covered = 0, clear = 0;
    for (std::size_t i = 3; i < pic->rgba.size(); i += 4) {
      covered += pic->rgba[i] > 200 ? 1 : 0;
      clear += pic->rgba[i] == 0 ? 1 : 0;
    }
    EXPECT_GT(covered, c.covered) << int(c.mark);
    EXPECT_GT(clear, c.clear) << int(c.mark);
    seen.insert(pic->rgba);
  }
  EXPECT_EQ(seen.size(), 8u);
  // The colour at the middle of the flowing line's glow is warm on the Videz mark, the Tide
  // disc's middle teal; the Vero mark is white for its panel's tint.
  const auto at = [](M m, int x, int y) {
    const auto& px = app::widgets::mark_picture(m)->rgba;
    const std::size_t i = (static_cast<std::size_t>(y) * 512 + x) * 4;
    return std::array<int, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]};
  };
  const auto v = at(M::videz, 250, 270);
  EXPECT_GT(v[0], v[2] + 40);
  const auto t = at(M::tide, 256, 256);
  EXPECT_GT(t[1], t[0] + 30);
  const auto c = at(M::core, 256, 30);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[2], 255);
  test_app::HeadlessUi ui(200, 200);
  bool painted = true;
  ui.frame({}, [&](const app::views::Area&) {
    painted = app::widgets::paint_mark_picture(ImGui::GetWindowDrawList(), M::videz, {0, 0, 32, 32});
  });
  EXPECT_FALSE(painted);
  // Without a picture on screen the Videz mark draws its white emblem inside the box; the
  // Current and Vero marks draw nothing.
  ui.frame({}, [&](const app::views::Area& a) {
    app::widgets::videz_mark_texture(a.painter, {40, 40, 80, 80});
  });
  const panels::Rect emblem = kit_painted_bounds(0xffffff);
  EXPECT_LT(emblem.left, emblem.right);
  EXPECT_GE(emblem.left, 37);
  EXPECT_LE(emblem.right, 83);
  const auto vertices = [] {
    const ImDrawData* data = ImGui::GetDrawData();
    std::size_t n = 0;
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) n += data->CmdLists[i]->VtxBuffer.size();
    return n;
  };
  ui.frame({}, [](const app::views::Area&) {});
  const std::size_t empty = vertices();
  for (auto* mark : {&app::widgets::current_mark_texture, &app::widgets::core_mark_texture}) {
    ui.frame({}, [&](const app::views::Area& a) { (*mark)(a.painter, {40, 40, 80, 80}); });
    EXPECT_EQ(vertices(), empty);
  }
}

// A control's parameter menu in each state of MIDI learn: its texts in order, the hover text
// of the learn entry, and the code each entry answers with (the popup closing on a pick).
TEST(KitLearnMenu, EntriesTextsAndCodesByState) {
  struct Case {
    bool learning;
    std::optional<std::string> learned;
    bool reset;
    std::vector<std::string> texts;   // in order
    std::vector<std::uint8_t> codes;  // of the rows, the greyed line and separator skipped
  };
  const Case cases[] = {
      {false, std::nullopt, false, {"MIDI Learn"}, {0}},
      {false, "CC 74", true, {"MIDI Learn again", "Forget MIDI (CC 74)", "Reset to default"}, {0, 2, 3}},
      {true,
       std::nullopt,
       true,
       {"Move a knob or fader on your controller\u2026", "Cancel MIDI Learn", "Reset to default"},
       {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front());
    for (std::size_t entry = 0; entry < c.codes.size(); ++entry) {
      test_app::HeadlessUi ui(600, 400);
      bool open = true;
      std::optional<std::uint8_t> chosen;
      std::string texts;
      ImVec2 row, last;
      auto draw = [&](const app::views::Area&) {
        if (open) ImGui::OpenPopup("learn menu");
        open = false;
        texts = test_app::toolkit_texts([&] {
          ImGui::SetNextWindowPos(ImVec2(100, 100));
          if (!w::begin_popup("learn menu")) return;
          if (const auto code = app::inspector::panels::param::menu_items(c.learning, c.learned, c.reset))
            chosen = code;
          const ImGuiWindow* popup = ImGui::GetCurrentWindow();
          last = ImVec2(popup->Pos.x + popup->Size.x / 2,
                        ImGui::GetItemRectMin().y + ImGui::GetItemRectSize().y / 2);
          ImGui::EndPopup();
        });
        // The rows above the separator are one line each; the last row is the last item.
        const int first = c.learning ? 1 : 0;
        if (const auto at = test_app::popup_row(first + static_cast<int>(entry))) row = *at;
      };
      ui.frame({}, draw);
      ui.frame({}, draw);
      std::size_t from = 0;
      for (const std::string& t : c.texts) {
        const std::size_t at = texts.find(t, from);
        EXPECT_NE(at, std::string::npos) << t << " in " << texts;
        from = at == std::string::npos ? from : at + t.size();
      }
      const ImVec2 q = entry + 1 == c.codes.size() && c.reset ? last : row;
      ui.frame({{test_app::move(q.x, q.y)}}, draw);
      ui.frame({{test_app::move(q.x, q.y)}}, draw);
      if (!c.learning && entry == 0) {
        EXPECT_NE(texts.find("Then move a knob, fader or button on your MIDI controller"), std::string::npos)
            << texts;
      }
      ui.frame({{test_app::down(q.x, q.y)}}, draw);
      ui.frame({{test_app::up(q.x, q.y)}}, draw);
      EXPECT_EQ(chosen, c.codes[entry]) << entry;
      chosen.reset();
      ui.frame({}, draw);
      EXPECT_FALSE(test_app::popup_row(0)) << "the menu stays open after a pick";
    }
  }
}

// What the widgets keep between frames belongs to the window's toolkit context: another
// context starts with records of its own, and destroying a context frees its records.
TEST(KitViews, ContextRecordsBelongToTheirWindow) {
  struct Counted {
    int value = 0;
    int* freed = nullptr;
    ~Counted() {
      if (freed != nullptr) ++*freed;
    }
  };
  int freed = 0;
  ImGuiContext* first = ImGui::CreateContext();
  ImGui::SetCurrentContext(first);
  Counted& kept = app::views::context_states().of<Counted>();
  kept.value = 7;
  kept.freed = &freed;
  ImGuiContext* second = ImGui::CreateContext();
  ImGui::SetCurrentContext(second);
  EXPECT_EQ(app::views::context_states().of<Counted>().value, 0);
  ImGui::DestroyContext(second);
  ImGui::SetCurrentContext(first);
  EXPECT_EQ(app::views::context_states().of<Counted>().value, 7);
  EXPECT_EQ(freed, 0);
  ImGui::DestroyContext(first);
  EXPECT_EQ(freed, 1);
}

}  // namespace
