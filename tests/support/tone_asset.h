#pragma once
// A test song's audio: one second of a 440 Hz sine at half scale, 48 kHz mono, written as a
// 32-bit WAV file, and the project asset "ast_tone" (named "tone") that plays it.

#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "engine/media/wav_writer.h"
#include "engine/model/project.h"

namespace test_support {

// The asset of the tone written to `wav`; none when the file could not be written.
inline std::optional<model::Asset> write_tone_asset(const std::filesystem::path& wav) {
  std::vector<float> tone(48000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 48000.0));
  const std::span<const float> channel(tone);
  if (!media::write_wav(wav, std::span<const std::span<const float>>(&channel, 1), 32, 48000).ok())
    return std::nullopt;
  model::Asset asset;
  asset.id = "ast_tone";
  asset.name = "tone";
  asset.path = wav.string();
  asset.channels = 1;
  asset.sample_rate = 48000;
  asset.frames = 48000;
  asset.duration = 1.0;
  return asset;
}

}  // namespace test_support
