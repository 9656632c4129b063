/*
 * Turns a signal into a picture in three steps: stft with a hop chosen to give about one frame per
 * column, a table that assigns each pixel row a bin, and a colour for each pixel from that bin's
 * level. The pixels are then encoded to PNG in memory.
 */
#include "engine/analysis/spectrogram.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "engine/analysis/spectra.h"

namespace analysis {

namespace {

constexpr std::size_t k_window = 2048;

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::min(255.0f * v, 255.0f)); }

// The encoder hands over its output through this callback; context is the vector that collects it,
// and appending keeps the bytes in order over several calls.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

util::Result<std::vector<std::uint8_t>> spectrogram_png(std::span<const float> samples, float sample_rate) {
  const std::size_t n = samples.size();
  // For 480000 samples the hop is 477952 / 900 = 531, which gives 901 frames. The floor of 64
  // applies to short signals, which then have fewer frames than columns.
  const std::size_t hop = std::max<std::size_t>(n > k_window ? (n - k_window) / k_spectrogram_width : 0, 64);
  const Spectra s = stft(samples, k_window, hop);
  if (s.frames.empty() || !(sample_rate > 0.0f)) return util::fail("too short for a spectrogram");
  const std::size_t frames = s.frames.size();
  const std::size_t last_bin = k_window / 2;
  // Row k's bin: 30 × B^(1 - k / 359) Hz, B = top / 30.
  std::vector<std::size_t> row_bin(k_spectrogram_height);
  const float top = std::min(sample_rate * 0.5f, 20000.0f);
  const float b = top / 30.0f;
  for (int k = 0; k < k_spectrogram_height; ++k) {
    // Row 0 is the top frequency and row 359 is 30 Hz, as image rows run downwards.
    const float hz = 30.0f * std::pow(b, 1.0f - static_cast<float>(k) / 359.0f);
    row_bin[static_cast<std::size_t>(k)] =
        std::min(static_cast<std::size_t>(std::floor(hz * 2048.0f / sample_rate)), last_bin);
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(k_spectrogram_width) * k_spectrogram_height * 3);
  const std::size_t shown = std::min<std::size_t>(frames, k_spectrogram_width);
  for (int j = 0; j < k_spectrogram_width; ++j) {
    // Spreads the shown frames over the width: with 450 frames, columns 0 and 1 both show frame 0.
    // Surplus frames at the end are not drawn.
    const std::size_t f = std::min(shown * static_cast<std::size_t>(j) / k_spectrogram_width, frames - 1);
    const std::vector<float>& mags = s.frames[f];
    for (int k = 0; k < k_spectrogram_height; ++k) {
      // 512 is the gain of the 2048-point Hann window on a full-scale sine.
      const float mag = mags[row_bin[static_cast<std::size_t>(k)]];
      const float v =
          std::clamp((20.0f * std::log10(std::max(mag / 512.0f, 1e-7f)) + 90.0f) / 90.0f, 0.0f, 1.0f);
      std::uint8_t* px =
          &pixels[(static_cast<std::size_t>(k) * k_spectrogram_width + static_cast<std::size_t>(j)) * 3];
      // Level v runs from 0 at -90 dB to 1 at full scale. At v = 0.5 red is 0.5, green 0.175 and
      // blue about 0.65, a purple.
      px[0] = channel(std::clamp(1.6f * v - 0.3f, 0.0f, 1.0f));
      px[1] = channel(std::clamp(1.3f * v * v - 0.15f, 0.0f, 1.0f));
      // Blue peaks at v = 0.35. The factor 3v fades it out towards silence, which would otherwise
      // show as blue instead of black.
      px[2] = channel(std::min(3.0f * v, 1.0f) *
                      std::clamp(0.6f * (1.0f - 2.2f * std::fabs(v - 0.35f)) + 0.25f, 0.0f, 1.0f));
    }
  }
  std::vector<std::uint8_t> png;
  if (stbi_write_png_to_func(&append_bytes, &png, k_spectrogram_width, k_spectrogram_height, 3, pixels.data(),
                             k_spectrogram_width * 3) == 0) {
    return util::fail("PNG encoding failed");
  }
  return png;
}

}  // namespace analysis
