/*
 * Renders the demo song and its dry guitar take, or returns the paths at once when both files are
 * already there. Each section's performance goes through a rig, is levelled and faded, and is
 * summed into one mono guitar track. That track gets a room, is mixed with the backing band, and
 * the stereo result is normalised and written. The DI file is the first section's performance as
 * it was before the rig.
 */
#include "program/capture/tonecast_demo_song.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <system_error>
#include <vector>

#include "engine/media/wav_writer.h"
#include "engine/tonecast/capture/bench.h"
#include "engine/util/utf8.h"
#include "program/capture/demo_folder.h"

namespace app::capture {

namespace fs = std::filesystem;

namespace {

constexpr float k_rate = 48000.0f;
// The last section is scheduled to end at 65 s, which leaves one second after it.
constexpr std::size_t k_frames = 3'168'000;                            // 66 s
constexpr std::size_t k_fade = 720;                                    // 15 ms
constexpr std::size_t k_band_ramp = 1440;                              // 30 ms
constexpr std::size_t k_band_start = 576'000, k_band_end = 2'736'000;  // 12 s and 57 s

// The rig, style and seed are handed to the benchmark's generators as they are.
struct Section {
  double start, length;  // seconds
  int rig, style;
  std::uint32_t seed;
};
// The sections do not overlap, and from 42 to 47 s no guitar is scheduled. Exactly one entry must
// start at 0, because that entry supplies the DI recording. Its rig, 0, returns at 12 s and 57 s.
constexpr std::array<Section, 5> k_sections = {{
    {0, 12, 0, 0, 0},
    {12, 14, 0, 0, 3},
    {26, 16, 2, 2, 0},
    {47, 10, 2, 0, 5},
    {57, 8, 0, 0, 6},
}};

float peak_of(const std::vector<float>& x) {
  float p = 0.0f;
  for (float v : x) p = std::max(p, std::fabs(v));
  return p;
}

// The error-code form does not throw; a path that cannot be queried counts as missing.
bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !ec;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> tonecast_demo_song_in(const fs::path& folder) {
  const fs::path song = folder / "Harbor Lights.wav", di_path = folder / "Guitar DI take 2.wav";
  // Text for the import commands' JSON: bytes that are not UTF-8 are replaced.
  const auto paths = std::make_pair(util::mended_utf8(song.string()), util::mended_utf8(di_path.string()));
  // Only existence is checked, so a change to the rendering shows up once one of the files has
  // been deleted.
  if (file_exists(song) && file_exists(di_path)) return paths;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::nullopt;

  std::vector<float> guitar(k_frames, 0.0f), di;
  for (const Section& s : k_sections) {
    const std::vector<float> dry = tonecast::bench::performance(s.style, s.seed, k_rate, s.length);
    if (s.start == 0.0) di = dry;
    std::vector<float> wet = tonecast::bench::TrueRig::process_raw(s.rig, dry, k_rate);
    // Brings the peak to 0.5: a peak of 2 gives a scale of 0.25. The floor avoids a division by
    // zero for a silent section.
    const float scale = 0.5f / std::max(peak_of(wet), 1e-9f);
    double sum = 0.0;
    for (float& v : wet) {
      v *= scale;
      sum += static_cast<double>(v) * v;
    }
    const std::size_t n = wet.size();
    const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(n, 1))));
    // At most half the section is faded from each end, so the two fades never touch the same
    // sample: with 1000 samples each covers 500, not 720.
    for (std::size_t i = 0; i < std::min(n / 2, k_fade); ++i) {
      const float g = static_cast<float>(i) / static_cast<float>(k_fade);
      wet[i] *= g;
      wet[n - 1 - i] *= g;
    }
    // Every section sits at an RMS of about 0.1 whatever the rig's gain.
    const float level = 0.1f / std::max(rms, 1e-6f);
    const auto from = static_cast<std::size_t>(s.start * k_rate);
    // Samples that would run past the song's end are dropped.
    for (std::size_t i = 0; i < n && from + i < k_frames; ++i) guitar[from + i] += wet[i] * level;
  }
  const auto [room_l, room_r] = tonecast::bench::add_space(guitar, k_rate);
  auto [band_l, band_r] = tonecast::bench::backing(k_frames, false, 7, k_rate, 0.1f);
  // The band plays from 12 s to 57 s with a short ramp at each end; the intro is the guitar alone.
  auto ramp = [](double x) { return std::clamp(x / static_cast<double>(k_band_ramp), 0.0, 1.0); };
  // The smaller ramp wins: the gain is 0 up to frame 576,000, 0.5 at 576,720, 1 from 577,440, and
  // falls back to 0 at 2,736,000.
  for (std::size_t i = 0; i < k_frames; ++i) {
    const double at = static_cast<double>(i);
    const auto g = static_cast<float>(
        std::min(ramp(at - static_cast<double>(k_band_start)), ramp(static_cast<double>(k_band_end) - at)));
    band_l[i] *= g;
    band_r[i] *= g;
  }
  std::vector<float> left(k_frames), right(k_frames);
  // Starts above zero so that a silent mix can still be divided by it.
  float peak = 1e-6f;
  for (std::size_t i = 0; i < k_frames; ++i) {
    // The guitar sits louder on the left.
    left[i] = band_l[i] + 1.25f * (i < room_l.size() ? room_l[i] : 0.0f);
    right[i] = band_r[i] + 0.6f * (i < room_r.size() ? room_r[i] : 0.0f);
    peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  // One factor for both channels keeps their balance; a peak of 1.6 halves everything.
  const float norm = 0.8f / peak;
  for (std::size_t i = 0; i < k_frames; ++i) {
    left[i] *= norm;
    right[i] *= norm;
  }
  const std::array<std::span<const float>, 2> stereo = {left, right};
  if (auto written = media::write_wav(song, stereo, 24, k_rate); !written) {
    std::fprintf(stderr, "tembrix: demo song: %s\n", written.error().c_str());
    return std::nullopt;
  }
  // The DI keeps the level the generator gave it; the normalisation applies to the song alone.
  const std::array<std::span<const float>, 1> mono = {di};
  if (auto written = media::write_wav(di_path, mono, 24, k_rate); !written) {
    std::fprintf(stderr, "tembrix: demo DI: %s\n", written.error().c_str());
    return std::nullopt;
  }
  return paths;
}

std::optional<std::pair<std::string, std::string>> tonecast_demo_song() {
  const fs::path folder = demo_folder("tembrix-tonecast-demo");
  if (folder.empty()) return std::nullopt;
  return tonecast_demo_song_in(folder);
}

}  // namespace app::capture
