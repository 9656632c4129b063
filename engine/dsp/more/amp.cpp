/*
 * Runs both channels together through a chain of biquads with one to three tanh stages between
 * them, chosen by the model. set_params designs all the sections at the rate saved by prepare, so
 * it has to run after prepare. process works on a copy of the chain and writes it back at the end,
 * which carries the filter memories to the next block. The tone stack and cabinet tables serve
 * both the audio path and amp_filters, so the drawn response follows the same settings.
 */
#include "engine/dsp/more/amp.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/minmax.h"

namespace dsp::more {

namespace {

// The order matters: entry i becomes chain section 9 + i. Changing the number of entries also
// means changing kSections and the loop in set_params.
constexpr AmpFilter kCabinet[6] = {
    {85.0f, 0.9f, BiquadKind::HighPass, 0.0f},  {115.0f, 1.2f, BiquadKind::Peak, 3.0f},
    {420.0f, 1.0f, BiquadKind::Peak, -3.5f},    {2700.0f, 1.3f, BiquadKind::Peak, 4.0f},
    {5200.0f, 0.8f, BiquadKind::LowPass, 0.0f}, {6000.0f, 0.6f, BiquadKind::LowPass, 0.0f},
};

// By model: clean, crunch, high gain.
constexpr float kInputHz[3] = {90.0f, 90.0f, 140.0f};
constexpr float kVoicingDb[3] = {2.0f, 6.0f, 9.0f};
constexpr float kModelLowPassHz[3] = {9000.0f, 7500.0f, 6500.0f};
// The clean entry has no effect, because process skips the second stage for model 0.
constexpr float kSecondDrive[3] = {0.0f, 2.5f, 6.0f};

}  // namespace

namespace {

std::array<AmpFilter, 4> tone_stack(float bass, float mid, float treble, float presence) noexcept {
  return {{{130.0f, 0.707f, BiquadKind::LowShelf, bass},
           {650.0f, 0.7f, BiquadKind::Peak, mid},
           {3200.0f, 0.707f, BiquadKind::HighShelf, treble},
           {4200.0f, 0.9f, BiquadKind::Peak, presence}}};
}

}  // namespace

// Returns 4 sections, or 10 with the cabinet. The input filter, voicing bell and model band limits
// are not included. It allocates, so it does not belong in the audio path.
std::vector<AmpFilter> amp_filters(bool cab, float bass, float mid, float treble, float presence) {
  const auto tone = tone_stack(bass, mid, treble, presence);
  std::vector<AmpFilter> out(tone.begin(), tone.end());
  if (cab) out.insert(out.end(), std::begin(kCabinet), std::end(kCabinet));
  return out;
}

Amp::Amp() : traces_(0, 1) {}

void Amp::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Amp::set_params(const ParamMap& params) noexcept {
  // The result indexes the three-entry model tables, so the bounds 0 and 2 must match their size.
  model_ = fx::read_choice(params, "model", 1, 0, 2);
  gain_ = fx::db_to_gain(fx::read(params, "gain_db", 24.0f));
  cab_ = fx::read_switch(params, "cab", true);
  // A map stored before the level control had a registry default played at -6 dB.
  level_ = fx::db_to_gain(fx::read(params, "level_db", -6.0f));
  const auto tone = tone_stack(fx::read(params, "bass", 0.0f), fx::read(params, "mid", 0.0f),
                               fx::read(params, "treble", 0.0f), fx::read(params, "presence", 0.0f));
  {
    Chain& c = chain_;
    c[0].set(BiquadKind::HighPass, rate_, kInputHz[model_], 0.707f, 0.0f);
    c[1].set(BiquadKind::Peak, rate_, 750.0f, 0.6f, kVoicingDb[model_]);
    c[2].set(BiquadKind::HighPass, rate_, 160.0f, 0.707f, 0.0f);
    c[3].set(BiquadKind::LowPass, rate_, kModelLowPassHz[model_], 0.707f, 0.0f);
    c[4].set(BiquadKind::HighPass, rate_, 60.0f, 0.707f, 0.0f);
    for (std::size_t i = 0; i < tone.size(); ++i)
      c[5 + i].set(tone[i].kind, rate_, tone[i].freq_hz, tone[i].q, tone[i].gain_db);
    for (std::size_t i = 0; i < 6; ++i)
      c[9 + i].set(kCabinet[i].kind, rate_, kCabinet[i].freq_hz, kCabinet[i].q, kCabinet[i].gain_db);
  }
}

void Amp::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  float peak_in = 0.0f;
  float peak_drive = 0.0f;
  float peak_out = 0.0f;
  Chain c = chain_;  // local: the loop's stores to the buffers cannot touch it
  const int model = model_;
  const float drive2 = kSecondDrive[model];
  // Without the cabinet the last section run is 8, presence; sections 9 to 14 are not stepped.
  const std::size_t last = cab_ ? kSections : 9;
  // The offsets of the biased stages, from the same curve, so silence stays exactly silent.
  const float offset1 = fast_tanh(0.15f);
  // The second stage is biased by -0.1, so this offset is added there, where the first stage
  // subtracts its own. That cancels at silence because tanh is odd.
  const float offset2 = fast_tanh(0.1f);
  tap::Ring& ring = traces_.tap->ring(0);
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> mono;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const Frame v = frame(left[i], right[i]);
      peak_in = dsp::fmaxf(peak_in, frame_peak(v));
      const Frame d = c[1].step(c[0].step(v)) * gain_;
      peak_drive = dsp::fmaxf(peak_drive, frame_peak(d));
      // Asymmetric soft clip that maps silence to silence.
      Frame s = fast_tanh(d + 0.15f) - offset1;
      // The biased curve shifts the average level of a loud signal even though silence stays at
      // zero. The high-pass removes that shift before the next stage, and the low-pass then limits
      // the harmonics.
      s = c[3].step(c[2].step(s));
      if (model > 0) {
        s = c[4].step(fast_tanh(s * drive2 - 0.1f) + offset2);
        // High gain only: a third, unbiased clip after the second stage's high-pass, which leaves
        // s within about -1..+1 before the tone stack.
        if (model == 2) s = fast_tanh(2.5f * s);
      }
      for (std::size_t k = 5; k < last; ++k) s = c[k].step(s);
      const Frame out = s * level_;
      peak_out = dsp::fmaxf(peak_out, frame_peak(out));
      left[i] = out[0];
      right[i] = out[1];
      mono[j] = 0.5f * (out[0] + out[1]);
    }
    ring.write(std::span<const float>(mono.data(), len));
  }
  // Settled before the copy back, so the next block starts from the cleaned memories. Sections the
  // loop skipped are settled too.
  for (StereoBiquad& b : c) b.settle();
  chain_ = c;
  traces_.tap->set_bin(0, peak_in);
  traces_.tap->set_bin(1, peak_drive);
  traces_.tap->set_bin(2, peak_out);
}

void Amp::reset() noexcept {
  for (StereoBiquad& b : chain_) b.clear();
}

}  // namespace dsp::more
