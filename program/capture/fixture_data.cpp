/*
 * Computes sample audio, warp moves and share links from fixed tables and arithmetic, with no
 * clock, random source or shared state, so the calls can come in any order. fixture_links hands
 * each table row to cloud_fixture_link, which takes its preview bytes from fixture_preview. The
 * audio and warp functions stand on their own.
 */
#include "program/capture/fixture_data.h"

#include <algorithm>
#include <cmath>

namespace app::capture {

std::vector<DemoInput> demo_input_audio(const std::vector<std::string>& names, double rate) {
  // A rate of zero or below counts as 8000, which still gives 6.5 × 8000 = 52,000 samples.
  const double r = std::max(rate, 8000.0);
  const auto n = static_cast<std::size_t>(std::floor(6.5 * r));
  const float fr = static_cast<float>(r);
  constexpr float two_pi = 6.28318530717958647692f;
  std::vector<DemoInput> out;
  out.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    DemoInput in{names[k], std::vector<float>(n)};
    // Every sample in 32-bit arithmetic, so the data is the same on every machine.
    const float s = 0.37f * static_cast<float>(k);
    for (std::size_t i = 0; i < n; ++i) {
      const float fi = static_cast<float>(i);
      const float t = fi / fr;
      // Each 3.2 s cycle is loud for 2.7 s and then nearly silent for 0.5 s, so the first gap runs
      // from 2.7 to 3.2 s.
      const float gate = std::fmod(t, 3.2f) < 2.7f ? 1.0f : 0.06f;
      const float level = (std::sin(s + 0.9f * t) * 0.5f + 0.5f) * 0.55f + 0.35f;
      // The step cycles through 0, 1 and 2, which the next line turns into 196, 203.84 and 211.68
      // Hz.
      const float step = std::fmod(std::floor(s + 1.3f * t), 3.0f);
      const float w = two_pi * ((step * 0.12f / 3.0f + 1.0f) * 196.0f);
      const float ph = s + 2.6f * t;
      const float p = ph - std::trunc(ph);
      // Shapes one note over its phase p: full height from about p = 0.32, a fall after 0.82 down
      // to about 0.01 at the end, then scaled by 0.85.
      const float env =
          std::max(std::min(3.1f * p, 1.0f) * (1.0f - 5.5f * std::max(p - 0.82f, 0.0f)), 0.0f) * 0.85f;
      // The noise depends on the sample index and the input's offset s alone, so there is no
      // generator state to seed or carry over.
      const float x = std::sin(12.9898f * fi + 78.233f * s) * 43758.547f;
      const float noise = x - std::trunc(x) - 0.5f;
      in.samples[i] =
          level * gate * env * (0.12f * noise + 0.8f * std::sin(w * t) + 0.25f * std::sin(2.0f * w * t));
    }
    out.push_back(std::move(in));
  }
  return out;
}

std::vector<WarpMove> demo_warp_markers(const std::vector<double>& marker_times) {
  constexpr std::pair<std::size_t, double> k_moves[] = {{3, 0.045}, {6, -0.03}, {9, 0.05}};
  std::vector<WarpMove> out;
  for (const auto& [index, shift] : k_moves) {
    // With five markers just index 3 exists, so one move results; a marker at 4.0 s goes to 4.045
    // s.
    if (index < marker_times.size()) out.push_back({marker_times[index], marker_times[index] + shift});
  }
  return out;
}

std::vector<std::uint8_t> fixture_preview(std::uint32_t seed) {
  // In 32-bit floats throughout, as the cloud panel's fixture states them: in doubles a few
  // columns come out one step higher.
  std::vector<std::uint8_t> bytes(600);
  const float a = static_cast<float>(seed);
  for (int i = 0; i < 600; ++i) {
    const float c = static_cast<float>(i) / 600.0f;
    float d = 0;
    if (c < 0.08f) {
      d = 89.25f;
    } else if (c > 0.94f) {
      d = 76.5f;
    } else {
      // Cuts the width into seed + 5 blocks, every third one lower. For seed 1, column 300 has c =
      // 0.5, so m = 1 + floor(0.5 × 6) = 4, the remainder is 1 and d is 229.5.
      const auto m = static_cast<std::int64_t>(a + std::floor(c * (a + 5)));
      d = m % 3 == 0 ? 140.25f : 229.5f;
    }
    const float k = static_cast<float>(static_cast<std::int64_t>(i) * (seed + 7));
    // The ripple factor stays between 0.72 and 1, so the highest column is 229 and the value fits
    // a byte.
    const float v = std::floor(d * (0.72f + 0.28f * std::fabs(std::sin(0.61f * k))));
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::min(255.0f, v));
  }
  return bytes;
}

FixtureLink cloud_fixture_link(const std::string& share_base, std::string_view id, std::string_view title,
                               std::uint32_t opens, bool download, std::uint32_t v, std::uint32_t seconds) {
  FixtureLink link;
  link.id = std::string(id);
  link.url = share_base + "/s/?l=" + link.id;
  link.title = std::string(title);
  link.seconds = seconds;
  link.download = download;
  link.opens = opens;
  link.preview = fixture_preview(v);
  return link;
}

std::vector<FixtureLink> fixture_links(const std::string& share_base) {
  struct Row {
    const char* id;
    const char* title;
    std::uint32_t seconds, opens;
    bool download;
    std::uint32_t seed;
  };
  constexpr Row k_rows[] = {{"FixtureLink01", "Night Drive (mix 3)", 201, 12, true, 1},
                            {"FixtureLink02", "Low Tide, rough master for the label", 254, 1, false, 2},
                            {"FixtureLink03", "Porch Song demo", 147, 0, true, 3}};
  std::vector<FixtureLink> out;
  for (const Row& r : k_rows)
    out.push_back(cloud_fixture_link(share_base, r.id, r.title, r.opens, r.download, r.seed, r.seconds));
  return out;
}

}  // namespace app::capture
