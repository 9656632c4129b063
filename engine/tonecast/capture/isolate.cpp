/*
 * Scores each candidate mix of left and right by how harmonic and how steady its spectrum is, then
 * works on the winner. A first pass over short-time spectra picks the mix. A second pass with a
 * finer hop measures percussive and out-of-band energy, which decides between leaving the signal
 * alone, band-filtering it, or masking and band-filtering it. Both passes rest on the same pair of
 * running medians. The per-frame ratios of the second pass then give the block mask, the 60 grid
 * weights, the confidence and the notes.
 */
#include "engine/tonecast/capture/isolate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/fft.h"
#include "engine/tonecast/capture/feat.h"

namespace tonecast::isolate {
namespace {

using Gram = std::vector<std::vector<float>>;

struct Channel {
  const char* name;
  float wl, wr;
};
// Centre has to stay first: the bass case leaves the loop at the first other entry, and centre is
// never skipped for low power, so a candidate with a signal always exists.
constexpr Channel k_channels[] = {
    {"centre", 0.5f, 0.5f}, {"side", 0.7071f, -0.7071f},       {"left", 1.0f, 0.0f},
    {"right", 0.0f, 1.0f},  {"left of centre", 0.92f, -0.38f}, {"right of centre", -0.38f, 0.92f}};

// Reorders v and needs at least one element. An even count gives the upper of the two middle
// values: of 4 values it returns the third smallest.
float median_of(std::vector<float>& v) {
  const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Time and frequency medians over lo .. hi; cells indexed [frame][k - lo].
void medians(const Gram& x, std::size_t lo, std::size_t hi, Gram& time, Gram& freq) {
  // Needs hi > lo, since w is unsigned. Windows reach 8 cells to each side and are cut at the
  // ends, so frame 0 takes its time median over 9 frames instead of 17.
  const std::size_t frames = x.size(), w = hi - lo;
  time.assign(frames, std::vector<float>(w));
  freq.assign(frames, std::vector<float>(w));
  std::vector<float> buf;
  for (std::size_t a = 0; a < frames; ++a) {
    const std::size_t last = x[a].size() - 1;
    for (std::size_t k = lo; k < hi; ++k) {
      buf.clear();
      for (std::size_t f = a >= 8 ? a - 8 : 0; f <= std::min(a + 8, frames - 1); ++f) buf.push_back(x[f][k]);
      time[a][k - lo] = median_of(buf);
      buf.clear();
      // The frequency window may read bins outside lo .. hi, up to the last bin of the row, so
      // cells at the band's edges still see their real neighbours.
      for (std::size_t j = k >= 8 ? k - 8 : 0; j <= std::min(k + 8, last); ++j) buf.push_back(x[a][j]);
      freq[a][k - lo] = median_of(buf);
    }
  }
}

// Soft share of the steady part h against the broadband part p: h = 3, p = 1 gives 0.9, equal
// values give 0.5. The tiny term makes a silent cell 0 instead of a division by zero.
float mask_of(float h, float p) { return h * h / (h * h + p * p + 1e-20f); }

struct Scored {
  std::vector<float> signal;
  const char* name;
  float change = 0;
  float score = 0;
};

}  // namespace

Isolated isolate(std::span<const float> left, std::span<const float> right, bool bass, Mode mode,
                 float rate) {
  const std::size_t n = std::min(left.size(), right.size());
  Isolated out;
  std::vector<float> mid(n);
  for (std::size_t i = 0; i < n; ++i) mid[i] = (left[i] + right[i]) * 0.5f;
  // Under 8192 samples, or with isolation turned off, the plain average goes out with all blocks
  // marked. Weights and confidence keep their defaults of 1, so later stages treat the whole
  // section as the instrument.
  if (mode == Mode::none || n < 8192) {
    out.audio = std::move(mid);
    out.mask.assign(n / 512 + 1, 1);
    out.description = "none";
    out.usable_seconds = float(n) / rate;
    return out;
  }
  const float low_edge = bass ? 30.0f : 75.0f, high_edge = bass ? 5000.0f : 9000.0f;
  const float bw = rate / 2048.0f;
  // Bins lo up to but not including hi are analysed. At 48000 Hz a bin is 23.4 Hz wide, so guitar
  // gets 3 .. 383 and bass 1 .. 212. Bin 0 is never included.
  const std::size_t lo = std::max<std::size_t>(1, std::size_t(std::floor(low_edge / bw)));
  const std::size_t hi = std::min<std::size_t>(std::size_t(std::floor(high_edge / bw)), 1024);

  double pm = 0;
  for (const float v : mid) pm += double(v) * v;
  pm /= double(std::max<std::size_t>(n, 1));
  // Other mixes need at least 2 % of the centre's power. The side of a nearly mono section is mere
  // residue, and its harmonic ratio would mean nothing.
  const double floor_p = 0.02 * std::max(pm, 1e-12);
  Scored best{{}, "centre", 0, -1};
  bool have = false;
  for (const Channel& c : k_channels) {
    if (bass && std::string_view(c.name) != "centre") break;
    std::vector<float> y(n);
    double p = 0;
    for (std::size_t i = 0; i < n; ++i) {
      y[i] = c.wl * left[i] + c.wr * right[i];
      p += double(y[i]) * y[i];
    }
    p /= double(std::max<std::size_t>(n, 1));
    const bool centre = std::string_view(c.name) == "centre";
    if (!centre && p < floor_p) continue;
    const Gram S = feat::stft_power(y, 2048, 1024);
    Gram H, P;
    float score = 0, change = 0;
    if (!S.empty()) {
      medians(S, lo, hi, H, P);
      double harm = 0, total = 0, sd_sum = 0;
      std::size_t sd_n = 0;
      std::vector<float> prev;
      for (std::size_t a = 0; a < S.size(); ++a) {
        double e = 0, h = 0;
        for (const float v : S[a]) e += v;
        // The harmonic sum covers the band while the total covers the whole frame, so a mix with
        // much energy outside the instrument's range scores lower.
        for (std::size_t k = lo; k < hi; ++k) h += double(S[a][k]) * mask_of(H[a][k - lo], P[a][k - lo]);
        harm += h;
        total += e;
        std::vector<float> levels(6);
        for (std::size_t b = 0; b < 6; ++b) {
          // Six octave bands counted from lo: with lo = 3 they are bins 3-5, 6-11, 12-23 and so on
          // up to 96-191. The clamps keep at least one bin in each when the band is narrow.
          const std::size_t start = std::min(lo << b, hi - 1);
          const std::size_t stop = std::max(std::min(lo << (b + 1), hi), start + 1);
          double sum = 0;
          for (std::size_t k = start; k < stop; ++k) sum += H[a][k - lo];
          levels[b] = float(10 * std::log10(std::max(sum + 1e-12, 1e-20)));
        }
        if (a > 0 && e > 1e-9 && !prev.empty()) {
          float m = 0, d[6];
          // The mean step is taken out, so a plain change of loudness counts as no change. All
          // bands up 3 dB gives 0; one band up 6 dB with the rest still gives a mean of 1 and a
          // deviation of about 2.2 dB.
          for (std::size_t b = 0; b < 6; ++b) m += d[b] = levels[b] - prev[b];
          m /= 6;
          float var = 0;
          for (const float v : d) var += (v - m) * (v - m);
          sd_sum += std::sqrt(var / 6);
          ++sd_n;
        }
        prev = levels;
      }
      const float harmonic = float(harm / std::max(total, 1e-20));
      change = float(sd_sum / double(std::max<std::size_t>(sd_n, 1)));
      // Unsteady spectra lower the score: a harmonic share of 0.8 with a change of 2 dB gives 0.8
      // / 1.5 = 0.53.
      score = harmonic / (1 + 0.25f * change);
    }
    // The centre gets 8 % extra, so another mix must be clearly better to replace it.
    if (centre) score *= 1.08f;
    if (!have || score >= best.score) {
      best = {std::move(y), c.name, change, score};
      have = true;
    }
  }

  // Cleaning pass on the chosen channel, hop 512.
  const std::vector<float>& sig = best.signal;
  std::vector<float> window(2048);
  for (std::size_t i = 0; i < 2048; ++i)
    window[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * float(i) / 2048.0f);
  dsp::Fft fwd(2048), inv(2048, true);
  std::vector<std::vector<std::complex<float>>> spectra;
  Gram X;
  // The first frame is taken whatever the length; later ones must fit whole. Frame a therefore
  // starts at sample a * 512, which the resynthesis and the block mask both rely on.
  for (std::size_t s = 0; s == 0 || s + 2048 <= n; s += 512) {
    std::complex<float>* b = fwd.cdata();
    for (std::size_t i = 0; i < 2048; ++i) b[i] = {s + i < n ? sig[s + i] * window[i] : 0.0f, 0.0f};
    fwd.run();
    // The spectrum is copied out because the transform's buffer is filled again for the next
    // frame. Bins 0 .. 1024 are enough, as the input is real.
    spectra.emplace_back(b, b + 1025);
    std::vector<float>& p = X.emplace_back(1025);
    for (std::size_t k = 0; k <= 1024; ++k) p[k] = std::norm(b[k]);
  }
  Gram H, P;
  medians(X, lo, hi, H, P);
  const std::size_t frames = X.size();
  std::vector<float> ratio(frames), T(frames);
  std::array<double, 60> acc_h{}, acc_x{};
  double SH = 0, SN = 0, SO = 0;
  for (std::size_t a = 0; a < frames; ++a) {
    double t = 1e-20, harm = 0, band = 0;
    for (const float v : X[a]) t += v;
    for (std::size_t k = lo; k < hi; ++k) {
      const float m = mask_of(H[a][k - lo], P[a][k - lo]);
      harm += double(m) * X[a][k];
      band += X[a][k];
      const auto b = std::min<std::size_t>(
          std::size_t(std::round(6 * std::log2(std::max(float(k) * bw, 1.0f) / 25.0f))), 59);
      acc_h[b] += double(m) * X[a][k];
      acc_x[b] += X[a][k];
    }
    // The ratio is harmonic energy over the whole frame. The three sums split all energy into
    // harmonic in band, the rest in band, and out of band, for D and O below.
    T[a] = float(t);
    ratio[a] = float(harm / t);
    SH += harm;
    SN += band - harm;
    SO += t - band;
  }
  const double D = SN / std::max(SH + SN, 1e-20);
  const double O = SO / std::max(SH + SN + SO, 1e-20);
  // An exposed part skips both the mask and the filters, so its audio is the plain centre mix.
  const bool exposed = std::string_view(best.name) == "centre" && D < 0.12 && best.change < 2.5f;
  std::vector<float> signal = sig;
  if (D >= 0.12) {
    std::vector<float> acc(n + 2048, 0.0f), norm(n + 2048, 0.0f);
    for (std::size_t a = 0; a < frames; ++a) {
      std::complex<float>* b = inv.cdata();
      std::fill(b, b + 2048, std::complex<float>{});
      for (std::size_t k = 0; k <= 1024; ++k) {
        const float m = k >= lo && k < hi ? mask_of(H[a][k - lo], P[a][k - lo]) : 0.0f;
        b[k] = spectra[a][k] * m;
        // The upper half gets the conjugate of the lower one so that the inverse comes out real.
        // Bins 0 and 1024 have no mirror, and the band limits already set them to zero.
        if (k >= 1 && k <= 1023) b[2048 - k] = std::conj(spectra[a][k]) * m;
      }
      inv.run();
      for (std::size_t i = 0; i < 2048; ++i) {
        acc[a * 512 + i] += b[i].real() / 2048.0f * window[i];
        // Frames are windowed before the transform and again after it, so overlap-add is divided
        // by the sum of squared windows. The 0.001 floor used there keeps the division finite
        // where that sum is near zero.
        norm[a * 512 + i] += window[i] * window[i];
      }
    }
    for (std::size_t i = 0; i < n; ++i) signal[i] = acc[i] / std::max(norm[i], 0.001f);
  }
  if (!exposed) {
    dsp::Biquad f[4];
    // Each pair of sections with Q 0.54 and 1.31 forms a fourth-order Butterworth slope. The
    // corners lie a little outside the band: 67.5 and 9900 Hz for guitar, 27 and 5500 Hz for bass.
    f[0].set(dsp::BiquadKind::HighPass, rate, 0.9f * low_edge, 0.54f, 0);
    f[1].set(dsp::BiquadKind::HighPass, rate, 0.9f * low_edge, 1.31f, 0);
    f[2].set(dsp::BiquadKind::LowPass, rate, 1.1f * high_edge, 0.54f, 0);
    f[3].set(dsp::BiquadKind::LowPass, rate, 1.1f * high_edge, 1.31f, 0);
    for (float& v : signal)
      for (dsp::Biquad& b : f) v = b.step(v);
  }

  std::vector<float> sorted = ratio;
  std::sort(sorted.begin(), sorted.end());
  const float p80 = sorted[std::min(std::size_t(0.8 * double(frames)), frames - 1)];
  const float maxT = *std::max_element(T.begin(), T.end());
  const std::size_t blocks = n / 512 + 1;
  out.mask.assign(blocks, 0);
  double rsum = 0;
  std::size_t active = 0;
  for (std::size_t a = 0; a < frames; ++a) {
    // The harmonic limit follows the section itself: an 80th percentile of 0.5 asks for 0.3. The
    // level limit drops frames more than 30 dB below the loudest one.
    if (!(ratio[a] >= 0.6f * p80 && T[a] > 0.001f * maxT)) continue;
    ++active;
    rsum += ratio[a];
    if (a < blocks - 1) {
      // A frame spans four blocks and its window is strongest in the middle two, so those are
      // marked: frame 10 covers samples 5120 .. 7167 and marks blocks 11 and 12.
      if (a + 1 < blocks) out.mask[a + 1] = 1;
      if (a + 2 < blocks) out.mask[a + 2] = 1;
    }
  }
  for (std::size_t b = 0; b < 60; ++b) {
    // Grid points lie six to the octave from 25 Hz, so index 12 is 100 Hz.
    const float fc = 25.0f * std::exp2(float(b) / 6.0f);
    const bool in_range = fc >= 0.8f * low_edge && fc <= 1.2f * high_edge;
    // Outside the widened band the weight is 0, unless the part is exposed, when all are 1.
    // Otherwise the harmonic share sets it: 0.25 or less gives 0, 0.475 gives 0.5, and 0.7 or more
    // gives 1.
    if (!in_range || exposed)
      out.weights[b] = exposed ? 1.0f : 0.0f;
    else
      out.weights[b] =
          acc_x[b] <= 0 ? 0.0f : std::clamp(float((acc_h[b] / acc_x[b] - 0.25) / 0.45), 0.0f, 1.0f);
  }
  const float r = float(rsum / double(std::max<std::size_t>(active, 1)));
  const float c = std::clamp((best.change - 2) * 0.25f, 0.0f, 1.0f);
  // With r = 0.68 and a change of 4 dB, c is 0.5 and q is 0.8 * 0.7 = 0.56, just above the limit
  // for the "buried" note.
  float q = std::clamp(r / 0.85f, 0.0f, 1.0f) * (1 - 0.6f * c);
  out.usable_seconds = float(active) * 512.0f / rate;
  if (out.usable_seconds < 2) q *= std::max(0.5f * out.usable_seconds, 0.2f);
  // The floor of 0.9 comes after the cut for short sections, so an exposed part keeps it however
  // short it is.
  out.confidence = exposed ? std::max(q, 0.9f) : q;

  const std::string word = bass ? "bass" : "guitar";
  if (!exposed) {
    std::vector<std::string> reasons;
    if (D > 0.3) reasons.push_back("drums are loud here");
    if (c > 0.4) reasons.push_back("another pitched part (a vocal, keys) plays over it");
    if (!bass && O > 0.5) reasons.push_back("the low end is mostly other instruments");
    std::string joined;
    for (const std::string& s : reasons) joined += (joined.empty() ? "" : ", ") + s;
    if (q < 0.55f)
      out.notes.push_back("The " + word + " is buried in this section" +
                          (joined.empty() ? "" : ": " + joined) +
                          ". Try a part where it plays alone (an intro, a break, a solo).");
    else if (!reasons.empty())
      out.notes.push_back("The " + word + " shares this section with other parts (" + joined +
                          "); the match is less certain than from an exposed part.");
    if (std::string_view(best.name) != "centre")
      out.notes.push_back(std::string("Taken from the ") + best.name + " of the stereo picture, where the " +
                          word + " stood clearest.");
  }
  if (out.usable_seconds < 2) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(out.usable_seconds));
    out.notes.push_back("Only " + std::string(buf) + " s of usable " + word +
                        "; a longer section gives a steadier result.");
  }
  out.description = exposed                                   ? "exposed"
                    : std::string_view(best.name) == "centre" ? "harmonic"
                                                              : std::string(best.name) + " + harmonic";
  out.audio = std::move(signal);
  return out;
}

}  // namespace tonecast::isolate
