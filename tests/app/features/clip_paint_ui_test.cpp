// Clip painting in the arrangement without a display: an equal-power fade is drawn along the
// curve the engine plays, not as a straight ramp.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "app/features/arrange/arrangement_panel.h"
#include "app/kit/widgets/clip_paint.h"
#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"

namespace {

// The vertices drawn in `colour` (packed, alpha included) inside [left, right].
std::vector<ImVec2> vertices_in(ImU32 colour, float left, float right) {
  std::vector<ImVec2> out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == colour && v.pos.x >= left && v.pos.x <= right) out.push_back(v.pos);
  return out;
}

TEST(ClipPaintUi, AnEqualPowerFadeInFollowsTheQuarterSine) {
  test_support::TempDir dir("tembrix-clip-paint");
  std::vector<float> tone(48000 * 3, 0.25f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(dir / "a.wav", chans, 16, 48000).ok());
  test_app::RecordedApp a;
  a.app->shared_views.arrange.px_per_sec = 100;
  a.app->shared_views.arrange.view_start = 0;
  const std::string track = a.setup("track_add", {{"kind", "audio"}})["id"];
  a.setup("clip_import", {{"path", (dir / "a.wav").string()}, {"track", track}, {"start", 0}});
  for (const bool power : {true, false}) {
    {
      engine::StateGuard state = a.engine->lock_state();
      model::Clip& clip = state->project.tracks[0].clips[0];
      clip.fade_in = 1.0;  // 100 points from x 304
      clip.fade_in_power = power;
    }
    a.setup("project_set", {{"name", power ? "Fades" : "Straight"}});  // publishes the edit
    test_app::HeadlessUi ui(1600, 900);
    ui.frame({{test_app::move(5, 890)}},
             [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); });
    // The outline's drawn points (one full-colour vertex each), left to right.
    std::vector<ImVec2> pts = vertices_in(IM_COL32(0xff, 0xff, 0xff, 170), 300, 410);
    ASSERT_GE(pts.size(), 2u);
    std::sort(pts.begin(), pts.end(), [](const ImVec2& p, const ImVec2& q) { return p.x < q.x; });
    const float left = pts.front().x, right = pts.back().x;
    EXPECT_NEAR(right - left, 100, 1.5);                     // one second at 100 points per second
    const float bottom = pts.front().y, top = pts.back().y;  // silent at the left, full at the right
    // Halfway through the fade the outline stands at the gain the engine plays there.
    const float mid = (left + right) / 2;
    const auto after = std::find_if(pts.begin(), pts.end(), [mid](const ImVec2& p) { return p.x >= mid; });
    ASSERT_NE(after, pts.begin());
    const ImVec2 a = *(after - 1), b = *after;
    const float y = b.x > a.x ? a.y + (b.y - a.y) * (mid - a.x) / (b.x - a.x) : b.y;
    const double gain = (bottom - y) / (bottom - top);
    EXPECT_NEAR(gain, power ? std::sin(M_PI / 4) : 0.5, 0.04) << (power ? "equal power" : "equal gain");
  }
}

}  // namespace
