// The Retro panel's card pictures: fixed for fixed inputs, and what each module does at its
// amount (nothing at 0 for the distort and digital cards); the cards' outlines on whole pixels.
#include "app/features/inspector/panels/retro_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/inspector/panels/device_panel.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

namespace ip = app::inspector::panels;

TEST(RetroPanel, PicturesShowTheModules) {
  const ::panels::Rect r{0, 0, 120, 60};
  ip::RetroInputs in;
  in.amount = 0.4;
  for (int type = 0; type < 4; ++type) {
    in.noise_type = type;
    const auto a = ip::retro_picture(0, in, r), b = ip::retro_picture(0, in, r);
    ASSERT_EQ(a.size(), 120u);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].y, b[i].y) << type << " " << i;
  }
  // At no amount the distort card is the diagonal and the digital card the plain sine.
  in.amount = 0;
  for (const ::panels::Vec2 q : ip::retro_picture(2, in, r))
    EXPECT_NEAR(30 - q.y, 0.42f * 60 * (q.x - 60) / (0.45f * 120), 1e-3);
  const auto digital = ip::retro_picture(3, in, r);
  ASSERT_EQ(digital.size(), 121u);
  EXPECT_NEAR(digital[30].y, 30 - 0.45f * 60 * 0.9f * std::sin(2 * 3.14159265f * 24 / 48), 1e-3);
  // The magnetic card at full amount: the head bump up, the top rolled off.
  in.amount = 1;
  const auto magnetic = ip::retro_picture(5, in, r);
  const float y_bump = magnetic[static_cast<std::size_t>(120 * std::log(85.0 / 20) / std::log(1000.0))].y;
  EXPECT_LT(y_bump, 30 - 0.45f * 60 * 2.5f / 12);
  EXPECT_GT(magnetic.back().y, 30 + 0.45f * 60 * 3 / 12);
  EXPECT_STREQ(ip::retro_noise_word(2), "HUM 50");
  EXPECT_STREQ(ip::retro_noise_word(9), "HUM 60");
}

// Each card's two outlines lie on whole pixels though the cards' width is not a whole number:
// in a panel 901 wide the second card's left edge falls at 159.17, and its 1-point side is
// centred on the pixel column 159.5 rather than spread over two.
TEST(RetroPanel, CardOutlinesLieOnWholePixels) {
  test_app::HeadlessUi ui(1000, 500);
  ImGui::GetStyle().AntiAliasedLinesUseTex = false;
  test_app::RecordedApp rec;
  rec.setup("track_add", {{"kind", "audio"}, {"name", "Gtr"}});
  const std::string track = rec.app->project->tracks.at(0).id;
  rec.setup("fx_add", {{"target", track}, {"type", "retro"}});
  const ip::Rect rect{0, 0, 901, 420};
  ui.frame({}, [&](const app::views::Area&) {
    app::inspector::InspectorState& inspector = test_app::inspector_view(*rec.app).record();
    app::app::AppSink sink(*rec.app);
    ip::device_panel(app::app::snapshot_of(*rec.app), sink, app::app::AppEngineReads(*rec.app), inspector,
                     rect, track, rec.app->project->tracks.at(0).chain.at(0));
  });
  // The cards span the frame's picture: 12 in from the panel's left and right.
  const float cw = (877.0f - 30) / 6, left = 12 + cw + 6;
  ASSERT_GT(std::fabs(left - std::round(left)), 0.1f);
  struct Side {
    const char* what;
    ImU32 colour;
    float at;
  };
  for (const Side s :
       {Side{"inner outline", panels::theme::packed(panels::theme::k_line), left},
        Side{"outer outline", panels::theme::packed(panels::theme::rgb(0x26, 0x29, 0x2e)), left - 1}}) {
    const auto middle =
        test_app::side_middle({s.colour, 0x00ffffffu, true, s.at - 2.5f, s.at + 2.5f, 15.9f, 310.1f});
    ASSERT_TRUE(middle) << s.what;
    EXPECT_NEAR(*middle, std::round(s.at) + 0.5, 0.01) << s.what;
  }
}

}  // namespace
