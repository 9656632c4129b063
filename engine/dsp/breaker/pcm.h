#pragma once
// Compact decoded sample audio shared by drum kits, sampled instruments and chop sources:
// at most two channels of signed 16-bit values with one float scale per 256-frame block of
// each channel (block floating point), two equal channels stored once. About half the memory
// of float samples, and quiet tails keep their detail because every block is scaled to its
// own peak. Immutable once made; shared by reference between kits, instruments and voices.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dsp::breaker::pcm {

// Frames per scale block.
inline constexpr std::size_t BLOCK = 256;

struct Pcm {
  // Channel c, frame i at c * frames + i; every value lies in -32767..32767.
  std::vector<int16_t> samples;
  // Channel c, block b at c * blocks + b.
  std::vector<float> scales;
  uint64_t frames = 0;
  uint64_t channels = 0;  // stored channels: 0, 1 or 2
  uint64_t blocks = 1;    // per channel: ceil(frames / BLOCK), at least 1
  float sample_rate = 0;
  bool stereo = false;  // the source had two or more channels, stored or not

  // Encodes decoded channels (all of the first channel's length) at `rate` Hz. The first two
  // channels are stored, or only the first when they agree within 1e-7 everywhere; further
  // channels are dropped. A shorter channel reads as zeros past its end. Loader threads.
  static Pcm encode(std::span<const std::vector<float>> channels, float rate);

  // The stored value of frame i of stored channel c (no bounds check on c or i).
  float at(std::size_t c, std::size_t i) const noexcept {
    return scales[c * blocks + i / BLOCK] * static_cast<float>(samples[c * frames + i]);
  }

  // Channel `channel` (the first when only one is stored) at a fractional frame position,
  // 4-point Catmull-Rom; frames outside the sample read as 0. Audio thread: touches only the
  // four frames around the position. Inline: voices call it for every frame of every mic.
  float sample_at(std::size_t channel, double position) const noexcept {
    if (channels == 0) return 0;
    // Floor without a library call (the position is finite and in range on this path).
    if (position >= 1.0 && position < static_cast<double>(frames) - 2.0) {
      const auto i = static_cast<std::size_t>(position);
      const float t = static_cast<float>(position - static_cast<double>(i));
      const std::size_t c = channel < channels ? channel : channels - 1;
      // On a whole frame (untuned playback at the sample's own rate, up to the rounding of the
      // running position) the curve passes through the stored value: no blending needed.
      if (t < 1e-6f) return at(c, i);
      if (t > 1.0f - 1e-6f) return at(c, i + 1);
      const int16_t* s = samples.data() + c * frames + i - 1;
      const float* sc = scales.data() + c * blocks;
      const std::size_t b0 = (i - 1) / BLOCK, b3 = (i + 2) / BLOCK;
      if (b0 == b3) {
        // One block: interpolate the stored integers, then scale once.
        return sc[b0] * catmull_rom(s[0], s[1], s[2], s[3], t);
      }
      return catmull_rom(sc[(i - 1) / BLOCK] * s[0], sc[i / BLOCK] * s[1], sc[(i + 1) / BLOCK] * s[2],
                         sc[b3] * s[3], t);
    }
    return sample_at_edge(channel, position);
  }

  static float catmull_rom(float p0, float p1, float p2, float p3, float t) noexcept {
    return p1 + t * (0.5f * (p2 - p0) + t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 +
                                             t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
  }

  // Adds gain x the stored values of frames first .. first + count - 1 of a channel into `out`
  // (frames past the end add nothing): what sample_at gives along whole frames, read as runs
  // that share one scale per block. Audio thread.
  void add_run(std::size_t channel, std::size_t first, std::size_t count, float gain,
               float* out) const noexcept {
    if (channels == 0 || first >= frames) return;
    const std::size_t c = channel < channels ? channel : channels - 1;
    const std::size_t end = first + count < frames ? first + count : frames;
    const int16_t* s = samples.data() + c * frames;
    const float* sc = scales.data() + c * blocks;
    for (std::size_t i = first; i < end;) {
      const std::size_t stop = (i / BLOCK + 1) * BLOCK < end ? (i / BLOCK + 1) * BLOCK : end;
      const float g = sc[i / BLOCK] * gain;
      float* o = out + (i - first);
      for (std::size_t k = 0; k < stop - i; ++k) o[k] += g * static_cast<float>(s[i + k]);
      i = stop;
    }
  }

  // add_run for both output channels at once: left from stored channel 0, right from
  // channel 1. A sample stored as one channel is read once for both sides; the sums are
  // those of two add_run calls.
  void add_run_pair(std::size_t first, std::size_t count, float gain_l, float gain_r, float* out_l,
                    float* out_r) const noexcept {
    if (channels != 1) {
      add_run(0, first, count, gain_l, out_l);
      add_run(1, first, count, gain_r, out_r);
      return;
    }
    if (first >= frames) return;
    const std::size_t end = first + count < frames ? first + count : frames;
    const int16_t* s = samples.data();
    const float* sc = scales.data();
    for (std::size_t i = first; i < end;) {
      const std::size_t stop = (i / BLOCK + 1) * BLOCK < end ? (i / BLOCK + 1) * BLOCK : end;
      const float gl = sc[i / BLOCK] * gain_l, gr = sc[i / BLOCK] * gain_r;
      float* ol = out_l + (i - first);
      float* orr = out_r + (i - first);
      for (std::size_t k = 0; k < stop - i; ++k) {
        const float x = static_cast<float>(s[i + k]);
        ol[k] += gl * x;
        orr[k] += gr * x;
      }
      i = stop;
    }
  }

  // sample_at near and beyond the ends of the sample.
  float sample_at_edge(std::size_t channel, double position) const noexcept;

  // Bytes held, as the kit loader counts them: 2 per sample value, 4 per scale.
  std::size_t memory() const noexcept { return samples.size() * 2 + scales.size() * 4; }
};

using PcmRef = std::shared_ptr<const Pcm>;

}  // namespace dsp::breaker::pcm
