#pragma once
// The loop and root key a WAV file keeps in its sampler chunk ("smpl"). Reads only chunk
// headers and that chunk, so any file costs the same. Never fails: problems give the facts
// found so far. Any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace dsp::sampled::sfz {

struct WavInfo {
  std::optional<std::array<std::uint64_t, 2>> loop_frames;  // start, end (exclusive)
  std::optional<std::uint8_t> root;
};

WavInfo wav_info(const std::filesystem::path& path);

}  // namespace dsp::sampled::sfz
