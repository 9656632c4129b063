// The dark field bodies in a toolkit frame without a display: each fills exactly the
// rectangle it is given, its look stays on its own area, and a drag changes the value within
// its range.
#include "app/kit/views/dark_field.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tests/app/headless_ui.h"

namespace {

using test_app::down;
using test_app::mods;
using test_app::move;
using test_app::up;

TEST(DarkFieldTest, BodiesFillTheirRectangleAndLeaveTheStyleAlone) {
  test_app::HeadlessUi ui{800, 600};
  double number = 12345678.9;
  std::string name = "A rather long export name that cannot fit";
  struct Seen {
    ImVec2 min, max;
  } seen[3];
  ImVec4 frame_bg_after{};
  float rounding_after = -1;
  ImVec4 frame_bg_before{};
  float rounding_before = -1, font_scale_before = -1, font_scale_after = -2;
  ui.frame({{mods(0), move(1, 1)}}, [&](const app::views::Area&) {
    frame_bg_before = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
    rounding_before = ImGui::GetStyle().FrameRounding;
    font_scale_before = ImGui::GetFont()->Scale;
    app::pattern_ui::kit_field_body("kit", {10, 10, 40, 28}, number, 0, 1e9, 1, "Hz");
    seen[0] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    app::views::number_field_body("num", {10, 40, 30, 62}, number, 0, 1e9, 1, "%");
    seen[1] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    app::views::text_field_body("name", {10, 80, 60, 101.5f}, name);
    seen[2] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    frame_bg_after = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
    rounding_after = ImGui::GetStyle().FrameRounding;
    font_scale_after = ImGui::GetFont()->Scale;
  });
  const float want[3][4] = {{10, 10, 40, 28}, {10, 40, 30, 62}, {10, 80, 60, 101.5f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(seen[i].min.x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(seen[i].min.y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(seen[i].max.x, want[i][2]) << i;
    EXPECT_NEAR(seen[i].max.y, want[i][3], 0.01) << i;
  }
  EXPECT_EQ(std::memcmp(&frame_bg_after, &frame_bg_before, sizeof(ImVec4)), 0);
  EXPECT_FLOAT_EQ(rounding_after, rounding_before);
  EXPECT_FLOAT_EQ(font_scale_after, font_scale_before);
  EXPECT_DOUBLE_EQ(number, 12345678.9);  // nothing changes without input
}

TEST(DarkFieldTest, DraggingChangesTheValueWithinItsRange) {
  test_app::HeadlessUi ui{800, 600};
  double value = 5;
  app::views::FieldResponse last;
  bool changed = false, finished = false;
  auto frame = [&](const app::shell::RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      last = app::pattern_ui::kit_field_body("kit", {100, 100, 160, 118}, value, 0, 10, 1, "st");
      changed = changed || last.changed;
      finished = finished || last.finished;
    });
  };
  frame({{mods(0), move(130, 109)}});
  frame({{down(130, 109)}});
  for (float x = 140; x <= 200; x += 10) frame({{move(x, 109)}});
  frame({{up(200, 109)}});
  frame({{move(200, 109)}});
  EXPECT_TRUE(changed);
  EXPECT_TRUE(finished);
  EXPECT_DOUBLE_EQ(value, 10);  // clamped at the maximum
}

TEST(DarkFieldTest, AKitFieldWithDecimalsKeepsThatManyPlaces) {
  // The reference panel's offset and section fields show two places and a drag lands on
  // them; the step grid's fields, without decimals, keep every digit the drag gives.
  struct Case {
    std::optional<int> decimals;
    bool whole_hundredths;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{2, true}}) {
    test_app::HeadlessUi ui{800, 600};
    double value = 5;
    auto frame = [&](const app::shell::RawInput& in) {
      ui.frame(in, [&](const app::views::Area&) {
        app::pattern_ui::kit_field_body("kit", {100, 100, 160, 118}, value, 0, 10, 0.00137f, "", c.decimals);
      });
    };
    frame({{mods(0), move(130, 109)}});
    frame({{down(130, 109)}});
    for (float x = 132; x <= 230; x += 2) frame({{move(x, 109)}});
    frame({{up(230, 109)}});
    EXPECT_GT(value, 5.05) << c.decimals.value_or(-1);
    EXPECT_EQ(std::fabs(value * 100 - std::round(value * 100)) < 1e-9, c.whole_hundredths)
        << c.decimals.value_or(-1) << " " << value;
  }
}

TEST(DarkFieldTest, ANumberShowsItsSuffixExactlyAsGiven) {
  // The suffix follows the number as the caller wrote it: " s" reads "1.5 s", never with a
  // second space, and a percent sign stays one.
  struct Case {
    std::optional<int> decimals;
    const char* suffix;
    double value;
    const char* shown;
  };
  for (const Case& c : {Case{std::nullopt, " s", 1.5, "1.5 s"}, Case{1, " LUFS", -14, "-14.0 LUFS"},
                        Case{0, "%", 50, "50%"}, Case{2, "", 0.25, "0.25"}}) {
    const std::string format = app::views::number_format(c.decimals, c.suffix);
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), c.value);
    EXPECT_STREQ(text, c.shown) << format;
  }
}

TEST(DarkFieldTest, ANumberWithDecimalsKeepsThatManyPlaces) {
  // The export dialog's fields show a fixed number of places and a drag lands on them; a
  // field without decimals keeps every digit the drag gives.
  struct Case {
    std::optional<int> decimals;
    bool whole_tenths;  // the dragged value is a whole number of tenths
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{1, true}, Case{0, true}}) {
    test_app::HeadlessUi ui{800, 600};
    double value = 5;
    auto frame = [&](const app::shell::RawInput& in) {
      ui.frame(in, [&](const app::views::Area&) {
        app::views::number_field_body("num", {100, 100, 160, 122}, value, 0, 10, 0.0137f, "s", c.decimals);
      });
    };
    frame({{mods(0), move(130, 111)}});
    frame({{down(130, 111)}});
    for (float x = 132; x <= 230; x += 2) frame({{move(x, 111)}});
    frame({{up(230, 111)}});
    const int places = c.decimals.value_or(-1);
    EXPECT_GT(value, 5.5) << places;
    EXPECT_EQ(std::fabs(value * 10 - std::round(value * 10)) < 1e-9, c.whole_tenths)
        << places << " " << value;
    if (c.decimals == 0) {
      EXPECT_DOUBLE_EQ(value, std::round(value));
    }
  }
  // A typed number keeps no more places than the field shows either.
  test_app::HeadlessUi ui{800, 600};
  double value = 5;
  const auto draw = [&](const app::views::Area&) {
    app::views::number_field_body("num", {100, 100, 160, 122}, value, 0, 10, 0.0137f, "s", 1);
  };
  ui.frame({{mods(0), move(130, 111)}}, draw, 1.0);
  for (int click = 0; click < 2; ++click) {  // a double click opens the number for typing
    ui.frame({{down(130, 111)}}, draw, 0.05);
    ui.frame({{up(130, 111)}}, draw, 0.05);
  }
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("7.26");  // the field opens with its text selected
  ui.frame({}, draw);
  io.KeyMap[ImGuiKey_Enter] = 257;
  io.KeysDown[257] = true;
  ui.frame({}, draw);
  io.KeysDown[257] = false;
  ui.frame({}, draw);
  EXPECT_DOUBLE_EQ(value, 7.3);
}

}  // namespace
