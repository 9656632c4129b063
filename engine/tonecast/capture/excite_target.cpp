/*
 * Makes an excitation signal in one of two ways: `from_di` cuts the most energetic 14 seconds out
 * of a recording, while `from_target` finds onsets and pitches in one and plucks new notes there.
 * The second path falls back to `built_in` when fewer than six onsets remain. A note without a
 * clear pitch inherits that of the note before, so notes must be analysed in time order.
 */
#include "engine/tonecast/capture/excite_target.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/analysis/pitch.h"
#include "engine/analysis/spectra.h"
#include "engine/dsp/fft.h"

namespace tonecast::excite {
namespace {

struct Note {
  std::size_t start = 0;
  float f0 = 0;
  bool pitched = false;
  double dur = 0;
};

// The gain comes from the measured level: -30 dB gives 10^(6 / 20), about 2.
void scale_to_minus_24(std::span<float> x) {
  const float g = std::pow(10.0f, (-24 - active_rms_db(x)) / 20);
  for (float& v : x) v *= g;
}

}  // namespace

// The window spans `n` whatever range [from, to) is asked for, so a frame can be built in pieces.
// Positions from `n` on are zero padding; those below it must lie inside `signal` once `offset` is
// added.
std::vector<std::complex<float>> hann_frame(std::span<const float> signal, std::size_t offset, std::size_t n,
                                            std::size_t from, std::size_t to) {
  std::vector<std::complex<float>> out;
  out.reserve(to > from ? to - from : 0);
  for (std::size_t i = from; i < to; ++i) {
    const float w =
        i < n ? 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * float(i) / float(n)) : 0.0f;
    out.emplace_back(i < n ? signal[offset + i] * w : 0.0f, 0.0f);
  }
  return out;
}

Excitation from_di(std::span<const float> di, float rate) {
  const std::size_t W = static_cast<std::size_t>(std::floor(14 * rate));
  std::size_t best = 0;
  if (di.size() > W) {
    const std::size_t hop = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate)) / 2);
    double best_e = -1;
    for (std::size_t s = 0; s + W <= di.size(); s += hop) {
      double e = 0;
      for (std::size_t i = 0; i < W; ++i) e += double(di[s + i]) * di[s + i];
      // On equal energy the later window wins.
      if (e >= best_e) best_e = e, best = s;
    }
  }
  const std::size_t len = std::min(W, di.size());
  Excitation ex;
  ex.audio.assign(di.begin() + std::ptrdiff_t(di.size() > W ? best : 0),
                  di.begin() + std::ptrdiff_t((di.size() > W ? best : 0) + len));
  ex.segments.push_back({0, ex.audio.size(), 0});
  ex.label = "di";
  return ex;
}

Excitation from_target(std::span<const float> target, bool bass, const std::optional<Register>& reg,
                       float rate) {
  const std::size_t M = std::min(target.size(), static_cast<std::size_t>(std::floor(14 * rate)));
  const std::span<const float> x = target.first(M);
  std::vector<std::size_t> onsets;
  for (const std::uint64_t o : analysis::onsets(x, rate, 0.5f))
    if (double(o) + 0.05 * rate <= double(M)) onsets.push_back(std::size_t(o));
  if (onsets.size() < 2) return built_in(bass, reg, rate);
  std::vector<std::size_t> kept;
  // The distance is taken from the last onset kept, not the last one seen: of onsets at 0, 50 and
  // 100 ms, the first and third stay.
  for (const std::size_t o : onsets)
    if (kept.empty() || double(o - kept.back()) >= 0.07 * rate) kept.push_back(o);
  if (kept.size() < 6) return built_in(bass, reg, rate);

  const float low = bass ? 35.0f : 75.0f, high = bass ? 260.0f : 700.0f;
  analysis::PitchTrack track;
  if (!bass) track = analysis::pitch_track(x, rate);
  constexpr std::size_t k_n = 8192;
  dsp::Fft fft(k_n);
  const float width = rate / float(k_n);
  std::vector<Note> notes;
  // Starting value for the first note; later it holds the previous pitch, which a note of 1024
  // samples or fewer keeps unless the pitch track corrects it.
  float f0 = bass ? 55.0f : 110.0f;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::size_t s = kept[k];
    const std::size_t next = k + 1 < kept.size() ? kept[k + 1] : M;
    Note note;
    note.start = s;
    note.dur = double(next - s) / rate;
    const std::size_t a = s + static_cast<std::size_t>(std::floor(0.02 * rate));
    const std::size_t N =
        a < M ? std::min({static_cast<std::size_t>(std::floor(rate * note.dur)), M - a, k_n}) : 0;
    if (N > 1024) {
      std::complex<float>* buf = fft.cdata();
      const std::vector<std::complex<float>> frame = hann_frame(x, a, N, 0, k_n);
      std::copy(frame.begin(), frame.end(), buf);
      fft.run();
      const auto kmin = static_cast<std::size_t>(std::floor(low / width));
      const auto kmax = static_cast<std::size_t>(std::floor(high / width));
      float top = 0;
      for (std::size_t b = kmin; b < kmax; ++b) top = std::max(top, std::norm(buf[b]));
      const float threshold = 0.06f * top;
      // Takes the lowest peak above 6 percent of the strongest power, so a louder harmonic does
      // not pass for the fundamental. Starting at bin 1 or higher keeps `b - 1` valid.
      for (std::size_t b = std::max<std::size_t>(kmin, 1); b < kmax; ++b) {
        const float p = std::norm(buf[b]);
        if (p > threshold && p >= std::norm(buf[b - 1]) && p >= std::norm(buf[b + 1])) {
          f0 = float(b) * width;
          break;
        }
      }
    }
    note.pitched = bass;
    if (!bass) {
      const std::size_t hop = track.hop;
      const std::size_t from = a / hop;
      const std::size_t to = std::min(
          (a + std::min(N, static_cast<std::size_t>(std::floor(0.25 * rate)))) / hop, track.hz.size());
      std::vector<float> voiced;
      for (std::size_t j = from; j < to; ++j)
        if (track.hz[j] > 0) voiced.push_back(track.hz[j]);
      const std::size_t frames = to > from ? to - from : 0;
      // At least 7 frames in 10 must be voiced, which also means `voiced` is not empty when the
      // median is read.
      if (frames > 0 && 10 * voiced.size() >= 7 * frames) {
        std::sort(voiced.begin(), voiced.end());
        const float med = voiced[voiced.size() / 2];
        // The finer median replaces the bin frequency from about a semitone below it to just over
        // an octave above: for 110 Hz, 103.4 to 231 Hz. Outside that the bin value stays, yet the
        // note still counts as pitched.
        if (med > 0.94f * f0 && med < 2.1f * f0) f0 = med;
        note.pitched = true;
      }
    }
    note.f0 = f0;
    notes.push_back(note);
  }

  Excitation ex;
  ex.label = "built-in";
  ex.from_target = true;
  ex.audio.assign(M + 64, 0.0f);
  std::uint32_t noise = 625341585u;
  constexpr float accent[4] = {1.0f, 0.8f, 0.9f, 0.75f};
  const std::size_t fade_n = static_cast<std::size_t>(std::floor(0.012 * rate));
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const Note& n = notes[k];
    const float mute = n.dur < 0.17 ? 0.9f : 0.0f;
    const std::size_t next = k + 1 < notes.size() ? notes[k + 1].start : M;
    std::size_t end = next;
    if (mute == 0 && n.pitched) {
      end = std::min(M, n.start + static_cast<std::size_t>(std::floor(2.5 * rate)));
      // The span of an unmuted, pitched note may pass the next onset. It ends at the first later
      // note that is unpitched or within 2.5 semitones, or else at the fourth: from 110 Hz, 123.5
      // Hz ends it and 146.8 Hz does not.
      for (std::size_t j = k + 1; j < notes.size() && j <= k + 4; ++j) {
        const Note& m = notes[j];
        const bool repeats = std::fabs(12 * std::log2(m.f0 / n.f0)) < 2.5f;
        if (j == k + 4 || repeats || !m.pitched) {
          end = std::min(end, m.start);
          break;
        }
      }
    }
    const std::size_t length =
        std::min(end > n.start ? end - n.start : 0, static_cast<std::size_t>(std::floor(2.6 * rate)));
    if (length == 0) continue;
    std::vector<float> scratch(length, 0.0f);
    if (n.pitched) {
      pluck(scratch, 0, bass, noise, rate, n.f0, accent[k % 4], float(n.dur), mute);
    } else {
      // An unpitched note becomes a root, fifth and octave, started 4 ms apart. At 0.58 each,
      // their squares add up to 1.01, close to the power of one note.
      const std::size_t o = static_cast<std::size_t>(std::floor(0.004 * rate));
      pluck(scratch, 0, bass, noise, rate, n.f0, accent[k % 4] * 0.58f, float(n.dur), mute);
      pluck(scratch, o, bass, noise, rate, n.f0 * 1.4983f, accent[k % 4] * 0.58f, float(n.dur), mute);
      pluck(scratch, 2 * o, bass, noise, rate, 2 * n.f0, accent[k % 4] * 0.58f, float(n.dur), mute);
    }
    const std::size_t m = std::min(fade_n, length);
    // The last sample goes to zero, so a span cut at `end` does not click. A span shorter than 12
    // ms gets just the quiet end of the ramp.
    for (std::size_t i = 0; i < m && fade_n > 0; ++i) scratch[length - 1 - i] *= float(i) / float(fade_n);
    for (std::size_t i = 0; i < length && n.start + i < ex.audio.size(); ++i)
      ex.audio[n.start + i] += scratch[i];
    ex.segments.push_back({n.start, length, n.f0});
  }
  ex.audio.resize(M);
  pickup(ex.audio, bass, rate);
  // The level is set after `pickup`, so it holds for the finished signal.
  scale_to_minus_24(ex.audio);
  return ex;
}

}  // namespace tonecast::excite
