#pragma once
// The prior: a small trained network that proposes a whole learned amp (network weights and
// a cabinet curve) from nothing but a recording. Its file ("TCPR"), the featurizer that
// turns a recording into the view its encoder reads, the encoder and decoder, and the
// capture's operations around it. Immutable once read; every call works in its own scratch,
// so any thread may use a loaded prior.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/tonecast/learned.h"
#include "engine/nam/amp_net.h"
#include "engine/tonecast/scan/bands.h"

namespace dsp {
class Fft;
}
namespace tonecast {
struct Rig;
}
namespace tonecast::feat {
struct Features;
}

namespace tonecast::prior::model {

struct View {
  std::vector<float> frames;   // count x 74
  std::vector<float> weights;  // count
  std::size_t count = 0;
  std::array<float, 23> globals{};
};

// What the encoder reads of a 48 kHz recording: its 4096-point Hann window, the band table
// of the sixth-octave grid at 48000 / 4096 Hz a bin and the forward transform, made once and
// used by every view. The plan (and its one buffer) is shared by copies, so a featurizer and
// its copies belong to one thread.
struct Featurizer {
  Featurizer();
  // mask: one byte per 512 samples, nonzero where the instrument is heard.
  View view(std::span<const float> audio, bool bass, std::optional<std::span<const std::uint8_t>> mask) const;

  std::vector<float> window;
  std::vector<neural::loss::BandFilter> bands;
  std::shared_ptr<dsp::Fft> fft;
};

struct Layout {
  std::array<std::size_t, 6> start{};
  std::size_t total = 0, clip_in = 0, dec_in = 0, out_n = 0;
};

// The working vectors of one encode or decode call, grown as needed; nothing outlives the call.
struct Scratch {
  std::vector<float> frame1, frame2;  // per frame of positive weight, frame_w1 / frame_w2 each
  std::vector<float> pooled, clip, z;
  std::vector<float> dec_in, dec_hidden, dec_out;
  float n = 0;  // the sum of the frame weights, at least 0.000001
};

struct Prior {
  tonecast::neural::net::Arch arch;  // the amp network the decoder proposes: "tcn", one input
  std::vector<float> weights;
  std::size_t frame_w1 = 0, frame_w2 = 0, clip_w = 0, latent = 0, dec_w = 0;

  // None when any check of the file fails.
  static std::optional<Prior> from_bytes(std::span<const std::uint8_t> bytes);
  static Layout layout(const tonecast::neural::net::Arch& arch, std::size_t w1, std::size_t w2,
                       std::size_t clip, std::size_t latent, std::size_t dec);
  Layout layout() const;
  std::size_t amp_n() const;

  // The embedding of a view (`latent` values), through a fresh scratch.
  std::vector<float> embed(const View& v) const;
  // The encoder proper: the embedding stays in `s.z`.
  void encode(const View& v, Scratch& s) const;
  // The decoder's out_n values, held in `s.dec_out`.
  std::span<const float> decode(std::span<const float> z, bool bass, Scratch& s) const;
  // The learned amp (one input, solo, its rest taken out) and the finished 60-point curve.
  std::pair<neural::Model, std::array<float, 60>> bake(std::span<const float> z, bool bass) const;
};

std::array<float, 60> finish_cab(std::span<const float> decoded, bool bass);
void dense(std::span<const float> w, std::size_t offset, std::size_t in, std::size_t out, const float* x,
           float* y, bool squash);

// The loader's rule, uncached: TEMBRIX_TONECAST_PRIOR names the file (a file that cannot be
// read falls back to the built-in prior; one that fails a check gives none); unset, the
// built-in prior. No trained prior ships, so the built-in prior is none.
std::optional<Prior> load_from_env();
// The loader: the rule above, once per process.
const Prior* loaded();

}  // namespace tonecast::prior::model

namespace tonecast::prior::capture {

struct Decoded {
  std::vector<float> embedding;
  neural::Model model;
  std::array<float, 60> cab{};
  std::size_t frames = 0;
};

std::optional<Decoded> decode(const model::Prior& prior, std::span<const float> audio,
                              std::optional<std::span<const std::uint8_t>> mask, bool bass);
float heard_dist(const model::Prior& prior, std::span<const float> reference, std::span<const float> audio,
                 bool bass);
// 12 minus how far the processing lifts a 12 dB rise of its input, -3 .. 15.
float squash_of(const std::function<std::vector<float>(std::span<const float>)>& process,
                std::span<const float> x);
neural::Model with_cab(const neural::Model& m, std::span<const float, 60> curve, bool bass);
std::pair<neural::Model, std::array<float, 60>> refit_cab(const neural::Model& m,
                                                          std::span<const float> excitation,
                                                          const feat::Features& target,
                                                          std::span<const float, 60> weights, bool bass);
Rig to_rig(const neural::Model& m, std::span<const float, 60> curve, bool bass, std::string_view name,
           std::span<const float> excitation);

}  // namespace tonecast::prior::capture
