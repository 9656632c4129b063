// The Retro panel's card pictures: fixed for fixed inputs, and what each module does at its
// amount (nothing at 0 for the distort and digital cards).
#include "app/features/inspector/panels/retro_panel.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
