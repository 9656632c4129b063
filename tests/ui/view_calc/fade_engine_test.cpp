// The drawn fade outlines against the audio the engine renders for the same clip.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/engine/fixture.h"
#include "ui/view_calc/fade_paint.h"

namespace {

using app::views::Point;
using app::views::Rect;

// The gain an outline point stands for: 0 at the rectangle's bottom, 1 at its top.
double gain_at(const Point& p, const Rect& r) { return (r.bottom - p.y) / (r.bottom - r.top); }

TEST(FadesTest, OutlinesFollowTheGainTheEnginePlays) {
  using namespace enginetest;
  for (bool power : {false, true}) {
    Rig rig;
    rig.audio["dc"] = constant(4800, 1.0f, 1.0f);
    auto t = track("t1");
    auto clip = audio_clip("dc", 0.0, 2000.0 / k_rate);
    clip.fade_in = 800.0 / k_rate;
    clip.fade_out = 600.0 / k_rate;
    clip.fade_in_power = power;
    clip.fade_out_power = power;
    t.clips.push_back(clip);
    rig.project.tracks.push_back(t);
    rig.compile();
    const Out out = rig.render(2048, 256);
    // One point per ten samples.
    const float zoom = static_cast<float>(k_rate / 10);
    const Rect r{0, 0, 200, 40};
    const auto pic = app::arrange::fades_picture(r, clip, false, zoom);
    ASSERT_GE(pic.in.outline.size(), power ? 40u : 2u);
    ASSERT_GE(pic.out.outline.size(), power ? 30u : 2u);
    // The engine's gain is taken half a sample later than the continuous curve.
    const double tolerance = power ? 2.5e-3 : 1e-4;
    for (const Point& p : pic.in.outline) {
      const auto sample = static_cast<std::size_t>(std::lround(p.x * 10));
      if (sample >= 800) continue;
      EXPECT_NEAR(gain_at(p, r), out.left[sample], tolerance)
          << "fade-in at " << sample << " power " << power;
    }
    for (const Point& p : pic.out.outline) {
      const auto sample = static_cast<std::size_t>(std::lround(p.x * 10));
      if (sample <= 1400 || sample >= 2000) continue;
      EXPECT_NEAR(gain_at(p, r), out.left[sample], tolerance)
          << "fade-out at " << sample << " power " << power;
    }
    EXPECT_EQ(pic.in.outline.front(), (Point{0, 40}));
    EXPECT_NEAR(pic.in.outline.back().x, 80, 1e-3);
    EXPECT_EQ(pic.in.outline.back().y, 0);
    EXPECT_NEAR(pic.out.outline.front().x, 140, 1e-3);
    EXPECT_EQ(pic.out.outline.front().y, 0);
    EXPECT_EQ(pic.out.outline.back(), (Point{200, 40}));
    EXPECT_EQ(pic.in.shade.front(), (Point{0, 0}));
    EXPECT_EQ(pic.out.shade.front(), (Point{200, 0}));
    EXPECT_FALSE(pic.handles);
  }
}

}  // namespace
