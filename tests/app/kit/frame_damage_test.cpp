// Which part of the window a frame changes against the one shown: the rectangle the loop
// rasterises again, which must hold every pixel that may differ and little else.
#include "app/kit/shell/frame_damage.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/headless_ui.h"

namespace {

using app::shell::DamageRect;

// A window's frame: a dark panel, a far-off button, a meter bar `meter` points long and a
// read-out, like the top bar's load meter.
void scene(const app::views::Area& a, float meter, const std::string& readout, ImU32 button) {
  ImDrawList* p = a.painter;
  p->AddRectFilled(ImVec2(0, 0), ImVec2(800, 600), IM_COL32(20, 22, 25, 255));
  p->AddRectFilled(ImVec2(20, 500), ImVec2(120, 530), button, 4);
  p->AddRectFilled(ImVec2(600, 20), ImVec2(600 + meter, 24), IM_COL32(88, 185, 138, 255), 1);
  p->AddText(ImVec2(600, 30), IM_COL32(154, 160, 169, 255), readout.c_str());
}

struct Case {
  const char* what;
  float meter;
  std::string readout;
  ImU32 button;
  // Where a change may lie: the damage must hold `must` and stay inside `within`.
  DamageRect must, within;
};

TEST(FrameDamage, CoversWhatChangedAndLittleElse) {
  test_app::HeadlessUi ui(800, 600);
  const ImU32 grey = IM_COL32(60, 64, 70, 255);
  const DamageRect read_out{602, 34, 606, 38};  // inside the first glyph
  const DamageRect top_right{590, 10, 660, 60};
  const Case cases[] = {
      {"the same frame", 20, "3%", grey, {}, {}},
      {"a longer bar", 30, "3%", grey, {620, 20, 630, 24}, top_right},
      {"another read-out", 20, "4%", grey, read_out, top_right},
      {"a read-out one glyph longer", 20, "13%", grey, read_out, top_right},
      {"a button's colour", 20, "3%", IM_COL32(90, 96, 104, 255), {20, 500, 120, 530}, {10, 490, 130, 540}},
  };
  for (const Case& c : cases) {
    ui.frame({}, [](const app::views::Area& a) { scene(a, 20, "3%", IM_COL32(60, 64, 70, 255)); });
    std::vector<unsigned char> shown;
    app::shell::record_frame(ImGui::GetDrawData(), shown);
    ui.frame({}, [&c](const app::views::Area& a) { scene(a, c.meter, c.readout, c.button); });
    const ImDrawData* now = ImGui::GetDrawData();
    EXPECT_EQ(app::shell::same_frame(now, shown), c.must.empty()) << c.what;
    const std::optional<DamageRect> d = app::shell::frame_damage(now, shown);
    ASSERT_TRUE(d.has_value()) << c.what;
    if (c.must.empty()) {
      EXPECT_TRUE(d->empty()) << c.what;
      continue;
    }
    EXPECT_LE(d->x0, c.must.x0) << c.what;
    EXPECT_LE(d->y0, c.must.y0) << c.what;
    EXPECT_GE(d->x1, c.must.x1) << c.what;
    EXPECT_GE(d->y1, c.must.y1) << c.what;
    EXPECT_GE(d->x0, c.within.x0) << c.what;
    EXPECT_GE(d->y0, c.within.y0) << c.what;
    EXPECT_LE(d->x1, c.within.x1) << c.what;
    EXPECT_LE(d->y1, c.within.y1) << c.what;
  }
}

// Another window size, a recording cut short or none at all: the whole window is drawn.
TEST(FrameDamage, AnythingItCannotCompareIsTheWholeWindow) {
  std::vector<unsigned char> shown;
  {
    test_app::HeadlessUi ui(800, 600);
    ui.frame({}, [](const app::views::Area& a) { scene(a, 20, "3%", IM_COL32(60, 64, 70, 255)); });
    app::shell::record_frame(ImGui::GetDrawData(), shown);
    const std::vector<unsigned char> cut(shown.begin(),
                                         shown.begin() + static_cast<std::ptrdiff_t>(shown.size() / 2));
    EXPECT_FALSE(app::shell::frame_damage(ImGui::GetDrawData(), cut).has_value());
    EXPECT_FALSE(app::shell::frame_damage(ImGui::GetDrawData(), {}).has_value());
    EXPECT_FALSE(app::shell::same_frame(ImGui::GetDrawData(), cut));
  }
  test_app::HeadlessUi wider(900, 600);
  wider.frame({}, [](const app::views::Area& a) { scene(a, 20, "3%", IM_COL32(60, 64, 70, 255)); });
  EXPECT_FALSE(app::shell::frame_damage(ImGui::GetDrawData(), shown).has_value());
}

// Narrowed to the damage, every command keeps only what lies inside it; one wholly outside is
// left with nothing to draw.
TEST(FrameDamage, ClippingKeepsOnlyTheDamagedRectangle) {
  test_app::HeadlessUi ui(800, 600);
  ui.frame({}, [](const app::views::Area& a) {
    scene(a, 20, "3%", IM_COL32(60, 64, 70, 255));
    a.painter->PushClipRect(ImVec2(0, 300), ImVec2(100, 400));
    a.painter->AddRectFilled(ImVec2(0, 300), ImVec2(100, 400), IM_COL32(255, 0, 0, 255));
    a.painter->PopClipRect();
  });
  ImDrawData* data = ImGui::GetDrawData();
  const DamageRect d{590, 10, 660, 60};
  app::shell::clip_frame(data, d);
  int outside = 0;
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
      const ImVec4 c = cmd.ClipRect;
      if (c.z <= c.x || c.w <= c.y) {
        ++outside;
        continue;
      }
      EXPECT_GE(c.x, d.x0);
      EXPECT_GE(c.y, d.y0);
      EXPECT_LE(c.z, d.x1);
      EXPECT_LE(c.w, d.y1);
    }
  EXPECT_EQ(outside, 1);
}

}  // namespace
