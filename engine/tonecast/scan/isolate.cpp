/*
 * Finds one pitched instrument in a stereo section by scoring fixed left/right mixes for how much
 * of their power holds steady over time, then cleans the winner. isolate() drives it: a coarse
 * pass (hop 1024) scores the mixes, a fine pass (hop 512) turns only the winner into a Fine, and
 * that one analysis feeds the masking, the active blocks, the band trust and the confidence.
 * In-band data is stored flat, frame a and bin k at a * w + k - lo, with w = hi - lo. The active
 * blocks must be marked before the confidence and notes are worked out, since both use the count
 * of active frames.
 */
#include "engine/tonecast/scan/isolate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/dsp/biquad.h"
#include "engine/dsp/fft.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/stereo.h"

namespace tonecast::isolate {
namespace {

// harmonic is a share from 0 to 1 and change a mean spread in dB; the mixed signal is kept so the
// winner can go straight to the fine pass.
struct Cand {
  std::vector<float> signal;
  std::string name;
  float harmonic = 0;
  float change = 0;
  float power = 0;
  float score = 0;
};

struct Channel {
  // More than a label: "centre" is compared by text in the scoring, the exposure test and the
  // notes, and the winner's name is built into the mode and the user's note.
  const char* name;
  float wl, wr;
};
// Centre must stay first, as the bass search stops at the first other entry. A sound equal in both
// channels comes through at 1.0 in the centre, 0 in the side and 0.54 (0.92 - 0.38) in the last
// two mixes, which instead cancel a sound leaning to the opposite side.
constexpr Channel k_channels[] = {
    {"centre", 0.5f, 0.5f}, {"side", 0.7071f, -0.7071f},       {"left", 1.0f, 0.0f},
    {"right", 0.0f, 1.0f},  {"left of centre", 0.92f, -0.38f}, {"right of centre", -0.38f, 0.92f}};

float median17(float* v, std::size_t n) {
  // Insertion sort of at most 17 values.
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = i; j > 0 && v[j - 1] > v[j]; --j) std::swap(v[j - 1], v[j]);
  // For an even count, as near the edges, this is the upper of the two middle values: index 5 of
  // 10.
  return v[n / 2];
}

// A soft mask from 0 to 1: h = 3, p = 1 gives 0.9, equal medians give 0.5, and the small constant
// makes two zeros give 0 instead of NaN.
float mask_of(float h, float p) { return h * h / (h * h + p * p + 1e-20f); }

}  // namespace

// A held tone is a line along time, so it survives the time median and vanishes in the frequency
// one; a drum hit spreads across bins and does the reverse. Comparing the two is what mask_of
// does. Every frame needs at least hi bins.
Medians medians(const std::vector<std::vector<float>>& x, std::size_t lo, std::size_t hi) {
  const std::size_t frames = x.size(), w = hi > lo ? hi - lo : 0;
  Medians m;
  m.time.assign(frames * w, 0.0f);
  m.freq.assign(frames * w, 0.0f);
  float buf[17];
  for (std::size_t a = 0; a < frames; ++a) {
    const std::size_t last = x[a].size() - 1;
    for (std::size_t k = lo; k < hi; ++k) {
      std::size_t c = 0;
      // Up to 8 frames either side, cut at the ends, so the first frame's median is over 9 values
      // when there are enough frames.
      for (std::size_t f = a > 8 ? a - 8 : 0; f <= std::min(a + 8, frames - 1); ++f) buf[c++] = x[f][k];
      m.time[a * w + k - lo] = median17(buf, c);
      c = 0;
      // The window may reach below lo and above hi, up to the frame's last bin, so the band edges
      // get a full neighbourhood where the spectrum has one.
      for (std::size_t j = k > 8 ? k - 8 : 0; j <= std::min(k + 8, last); ++j) buf[c++] = x[a][j];
      m.freq[a * w + k - lo] = median17(buf, c);
    }
  }
  return m;
}

namespace {

// The six octave levels (dB) of one frame of the time medians, `frame` holding bins lo … hi - 1:
// octave b from bin min(lo·2^b, hi - 1), at least one bin wide.
std::array<float, 6> octave_levels(std::span<const float> frame, std::size_t lo, std::size_t hi) {
  std::array<float, 6> lv{};
  for (std::size_t b = 0; b < 6; ++b) {
    // With the guitar at 48 kHz (lo = 3, hi = 384) the octaves start at bins 3, 6, 12, 24, 48 and
    // 96, the last ending before 192. Clamping to hi - 1 keeps the index inside the frame when the
    // band has fewer than six octaves.
    const std::size_t s = std::min(lo << b, hi - 1);
    const std::size_t end = std::max(std::min(lo << (b + 1), hi), s + 1);
    double sum = 0;
    for (std::size_t k = s; k < end; ++k) sum += frame[k - lo];
    // The added 1e-12 puts silence at -120 dB rather than minus infinity, which would spoil the
    // differences between frames.
    lv[b] = float(10 * std::log10(std::max(sum + 1e-12, 1e-20)));
  }
  return lv;
}

// One channel combination scored: how harmonic it is against all it holds, less for a spectrum
// that keeps changing (another pitched part); none when it is too quiet to hold the part.
std::optional<Cand> score_channel(const Channel& ch, std::span<const float> left,
                                  std::span<const float> right, std::size_t len, std::size_t lo,
                                  std::size_t hi, double floor_p) {
  const std::size_t w = hi - lo;
  Cand c;
  c.name = ch.name;
  c.signal = weighted_sum(left, right, ch.wl, ch.wr, 0, len);
  double p = 0;
  for (const float v : c.signal) p += double(v) * v;
  p /= double(std::max<std::size_t>(len, 1));
  c.power = float(p);
  // The centre is exempt from the floor, so there is at least one candidate to choose from even in
  // a silent section.
  if (c.name != "centre" && p < floor_p) return std::nullopt;
  const auto S = feat::stft_power(c.signal, 2048, 1024);
  const auto M = medians(S, lo, hi);
  double sh = 0, se = 0, sd_sum = 0;
  std::size_t sd_n = 0;
  std::array<float, 6> prev{};
  bool have_prev = false;
  for (std::size_t a = 0; a < S.size(); ++a) {
    double e = 0, h = 0;
    // The whole spectrum counts here while h covers only the band, so power outside the
    // instrument's range lowers the harmonic share too.
    for (const float v : S[a]) e += v;
    for (std::size_t k = lo; k < hi; ++k)
      h += double(S[a][k]) * mask_of(M.time[a * w + k - lo], M.freq[a * w + k - lo]);
    const std::array<float, 6> lv = octave_levels(std::span(M.time).subspan(a * w, w), lo, hi);
    if (a > 0 && e > 1e-9 && have_prev) {
      double d[6], m = 0, var = 0;
      // The spread of the six level changes about their mean: all octaves rising 6 dB gives 0, as
      // only the loudness moved, while three rising 4 dB and three falling 4 dB gives 4.
      for (std::size_t b = 0; b < 6; ++b) m += (d[b] = double(lv[b]) - prev[b]);
      m /= 6;
      for (double x : d) var += (x - m) * (x - m);
      sd_sum += std::sqrt(var / 6);
      ++sd_n;
    }
    prev = lv;
    have_prev = true;
    sh += h;
    se += e;
  }
  c.harmonic = float(sh / std::max(se, 1e-20));
  c.change = float(sd_sum / double(std::max<std::size_t>(sd_n, 1)));
  // A harmonic share of 0.6 with a change of 2 dB scores 0.6 / 1.5 = 0.4.
  c.score = S.empty() ? 0.0f : c.harmonic / (1 + 0.25f * c.change);
  // An 8 % head start, so another mix must be clearly better to displace the centre.
  if (c.name == "centre") c.score *= 1.08f;
  return c;
}

// The chosen channel's frames at the finer hop: power spectra and the spectra themselves,
// each frame's harmonic share and power, the harmonic mask, and the harmonic, other in-band and
// out-of-band power (also by sixth-octave band).
struct Fine {
  std::vector<std::vector<float>> X;
  // All 2048 bins are kept, as mask_away needs the phases and the mirrored upper half to rebuild
  // the signal.
  std::vector<std::vector<std::complex<float>>> Y;
  std::vector<double> ratio, total;
  // acc_x takes a band's whole in-band power, the harmonic part included, so acc_h / acc_x is a
  // share.
  std::array<double, 60> acc_h{}, acc_x{};
  double SH = 0, SN = 0, SO = 0;
  std::vector<float> mk;
};

Fine fine_frames(const std::vector<float>& signal, std::size_t len, std::size_t lo, std::size_t hi,
                 float bw) {
  const std::size_t w = hi - lo;
  Fine fine;
  const std::vector<float> win = stereo::hann(2048);
  std::vector<std::vector<float>>& X = fine.X;
  std::vector<std::vector<std::complex<float>>>& Y = fine.Y;
  // One transform object serves all frames: its buffer is refilled for each, and the result copied
  // out before the next.
  dsp::Fft fft(2048);
  // Whole frames only: isolate() has already returned for sections under 8192 samples.
  for (std::size_t s = 0; s + 2048 <= len; s += 512) {
    auto* c = fft.cdata();
    const std::vector<std::complex<float>> frame = window_frame(signal, s, win, 0, 2048);
    std::copy(frame.begin(), frame.end(), c);
    fft.run();
    Y.emplace_back(c, c + 2048);
  }
  X = frame_power(Y);
  const auto M = medians(X, lo, hi);
  const std::size_t frames = X.size();
  std::vector<double>& ratio = fine.ratio;
  std::vector<double>& total = fine.total;
  ratio.resize(frames);
  total.resize(frames);
  std::array<double, 60>& acc_h = fine.acc_h;
  std::array<double, 60>& acc_x = fine.acc_x;
  double &SH = fine.SH, &SN = fine.SN, &SO = fine.SO;
  std::vector<float>& mk = fine.mk;
  mk.resize(frames * w);
  for (std::size_t a = 0; a < frames; ++a) {
    // Starting at 1e-20 keeps harm / T defined for a silent frame; mark_active relies on this
    // exact value to recognise one.
    double T = 1e-20, harm = 0, B = 0;
    for (const float v : X[a]) T += v;
    for (std::size_t k = lo; k < hi; ++k) {
      const float m = mask_of(M.time[a * w + k - lo], M.freq[a * w + k - lo]);
      mk[a * w + k - lo] = m;
      harm += double(m) * X[a][k];
      B += X[a][k];
      // A bin below the lowest band's centre (23 Hz at 48 kHz) belongs to that band.
      const std::size_t b =
          std::size_t(std::clamp(std::round(6 * std::log2(std::max(double(k) * bw, 1.0) / 25)), 0.0, 59.0));
      // Bin 19 at 48 kHz lies at 445.3 Hz: 6 * log2(445.3 / 25) = 24.9, so it goes to band 25,
      // centred near 449 Hz.
      acc_h[b] += double(m) * X[a][k];
      acc_x[b] += X[a][k];
    }
    ratio[a] = harm / T;
    total[a] = T;
    SH += harm;
    SN += B - harm;
    SO += T - B;
  }
  return fine;
}

// The harmonic part alone: each frame's spectrum under its mask, overlapped and added back.
void mask_away(std::vector<float>& sig, const Fine& fine, std::size_t len, std::size_t lo, std::size_t hi) {
  const std::size_t w = hi - lo, frames = fine.X.size();
  const std::vector<float> win = stereo::hann(2048);
  const auto& Y = fine.Y;
  const auto& mk = fine.mk;
  dsp::Fft inv(2048, true);
  std::vector<float> acc(len + 2048, 0.0f), norm(len + 2048, 0.0f);
  for (std::size_t a = 0; a < frames; ++a) {
    auto* c = inv.cdata();
    for (std::size_t k = 0; k < 2048; ++k) c[k] = {};
    for (std::size_t k = 0; k <= 1024; ++k) {
      // Bins outside the band get no gain, so masking limits the band as well.
      const float g = k >= lo && k < hi ? mk[a * w + k - lo] : 0.0f;
      c[k] = Y[a][k] * g;
      // The mirrored bin takes the same gain, which keeps the spectrum symmetric and the output
      // real. Bins 0 and 1024 have no partner.
      if (k >= 1 && k <= 1023) c[2048 - k] = Y[a][2048 - k] * g;
    }
    inv.run();
    for (std::size_t i = 0; i < 2048; ++i) {
      acc[a * 512 + i] += c[i].real() / 2048.0f * win[i];
      // The window was applied once before the transform and again on the way out, so overlapped
      // samples carry the sum of its squares, which the ratio below divides out. The up to 511
      // samples after the last whole frame receive nothing in either sum.
      norm[a * 512 + i] += win[i] * win[i];
    }
  }
  const std::vector<float> ratio = stereo::floored_ratio(acc, norm, 0, 0, len);
  std::copy(ratio.begin(), ratio.end(), sig.begin());
}

// Which 512-sample blocks hold the part: frames with much of the harmonic share and not near
// silence. Gives how many frames count and the sum of their shares.
std::pair<std::size_t, double> mark_active(Isolated& out, const Fine& fine, std::size_t len) {
  const std::size_t frames = fine.X.size();
  const std::vector<double>& ratio = fine.ratio;
  const std::vector<double>& total = fine.total;
  std::vector<double> sorted = ratio;
  std::sort(sorted.begin(), sorted.end());
  // The 80th percentile stands for a good frame without letting one outlier set the bar; with 13
  // frames it is index 10. At least one frame is required here and for the maximum.
  const double p80 = sorted[std::min(std::size_t(std::floor(0.8 * double(frames))), frames - 1)];
  const double max_t = *std::max_element(total.begin(), total.end());
  const std::size_t blocks = len / 512 + 1;
  out.active.assign(blocks, 0);
  std::size_t act_n = 0;
  double ratio_sum = 0;
  // In a wholly silent section every frame passes this mask (share 0 against 0, power 1e-20
  // against a thousandth of itself), which is why the loop tests the power again.
  const std::vector<bool> material = bin_mask(ratio, total, p80, max_t, 0, frames);
  for (std::size_t j = 0; j < frames; ++j) {
    // A frame of digital silence holds only the guard constant and is never material.
    if (!(material[j] && total[j] > 1e-20)) continue;
    ++act_n;
    ratio_sum += ratio[j];
    // Frame j spans blocks j to j + 3; only the middle two are marked, where its window weighs
    // most.
    if (j < blocks - 1) {
      out.active[j + 1] = 1;
      if (j + 2 < blocks) out.active[j + 2] = 1;
    }
  }
  return {act_n, ratio_sum};
}

// How far each sixth-octave band of the result can be trusted: all of it when the part was
// exposed, else its harmonic share within the instrument's range.
void band_trust(Isolated& out, const Fine& fine, bool exposed, float low_edge, float high_edge) {
  const std::array<double, 60>& acc_h = fine.acc_h;
  const std::array<double, 60>& acc_x = fine.acc_x;
  for (std::size_t b = 0; b < 60; ++b) {
    // Band centres are the inverse of the rounding in fine_frames, so the two formulas must change
    // together.
    const float fc = 25.0f * std::pow(2.0f, float(b) / 6.0f);
    const bool in_range = fc >= 0.8f * low_edge && fc <= 1.2f * high_edge;
    if (exposed)
      out.trust[b] = 1;
    else if (!in_range || acc_x[b] <= 0)
      out.trust[b] = 0;
    else
      out.trust[b] = float(std::clamp((acc_h[b] / acc_x[b] - 0.25) / 0.45, 0.0, 1.0));
  }
}

// Why the result is less certain, and where it was taken from, in the user's words.
void add_notes(Isolated& out, const std::string& word, const std::string& channel, bool bass, bool exposed,
               double q, double D, double c, double O) {
  // q here already includes the cut for short material, so a brief section can be called buried
  // even with a fair harmonic share.
  if (!exposed) {
    std::vector<std::string> reasons;
    if (D > 0.3) reasons.emplace_back("drums are loud here");
    if (c > 0.4) reasons.emplace_back("another pitched part (a vocal, keys) plays over it");
    if (!bass && O > 0.5) reasons.emplace_back("the low end is mostly other instruments");
    std::string joined;
    for (const auto& s : reasons) joined += (joined.empty() ? "" : ", ") + s;
    if (q < 0.55)
      out.notes.push_back("The " + word + " is buried in this section" +
                          (joined.empty() ? "" : ": " + joined) +
                          ". Try a part where it plays alone (an intro, a break, a solo).");
    else if (!reasons.empty())
      out.notes.push_back("The " + word + " shares this section with other parts (" + joined +
                          "); the match is less certain than from an exposed part.");
    if (channel != "centre")
      out.notes.push_back("Taken from the " + channel + " of the stereo picture, where the " + word +
                          " stood clearest.");
  }
  // Applies to exposed sections too, and needs out.seconds to be set beforehand.
  if (out.seconds < 2) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", out.seconds);
    out.notes.push_back(std::string("Only ") + buf + " s of usable " + word +
                        "; a longer section gives a steadier result.");
  }
}

}  // namespace

std::vector<float> weighted_sum(std::span<const float> a, std::span<const float> b, float w1, float w2,
                                std::size_t from, std::size_t to) {
  std::vector<float> out;
  // Unsigned subtraction would wrap to a huge reservation if to were below from.
  out.reserve(to > from ? to - from : 0);
  for (std::size_t i = from; i < to; ++i) out.push_back(w1 * a[i] + w2 * b[i]);
  return out;
}

std::vector<std::vector<float>> frame_power(std::span<const std::vector<std::complex<float>>> spectra) {
  std::vector<std::vector<float>> out;
  out.reserve(spectra.size());
  for (const auto& c : spectra) {
    std::vector<float> p(1025);
    // std::norm is the squared magnitude, not its root. For real input, bins above 1024 only
    // mirror those below.
    for (std::size_t k = 0; k <= 1024; ++k) p[k] = std::norm(c[k]);
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::complex<float>> window_frame(std::span<const float> signal, std::size_t offset,
                                              std::span<const float> window, std::size_t from,
                                              std::size_t to) {
  std::vector<std::complex<float>> out;
  out.reserve(to > from ? to - from : 0);
  for (std::size_t i = from; i < to; ++i) out.emplace_back(signal[offset + i] * window[i], 0.0f);
  return out;
}

std::vector<bool> bin_mask(std::span<const double> r, std::span<const double> p, double s, double q,
                           std::size_t from, std::size_t to) {
  std::vector<bool> out;
  out.reserve(to > from ? to - from : 0);
  // With s = 0.8 and q = 2, an entry needs a share of at least 0.48 and a power above 0.002, that
  // is within 30 dB of the loudest.
  for (std::size_t i = from; i < to; ++i) out.push_back(r[i] >= 0.6 * s && p[i] > 0.001 * q);
  return out;
}

Isolated isolate(std::span<const float> left, std::span<const float> right, bool bass, Option option,
                 float rate) {
  const std::size_t len = std::min(left.size(), right.size());
  Isolated out;
  const std::string word = bass ? "bass" : "guitar";
  std::vector<float> mid = stereo::mean_of_two(left, right, 0, len);
  // Nothing is analysed here: the plain mean goes out with every block active and full trust. The
  // length limit also guarantees the later code at least 13 fine frames.
  if (option == Option::None || len < 8192) {
    out.signal = std::move(mid);
    out.active.assign(len / 512 + 1, 1);
    out.mode = "none";
    out.trust.fill(1.0f);
    out.confidence = 1.0f;
    out.seconds = float(double(len) / rate);
    return out;
  }
  const float low_edge = bass ? 30.0f : 75.0f, high_edge = bass ? 5000.0f : 9000.0f;
  const float bw = rate / 2048.0f;
  // Starting at bin 1 or higher leaves out DC, and the cap at 1024 keeps hi within the 1025 bins
  // of a power frame. At 48 kHz the bass gets bins 1 to 212.
  const std::size_t lo = std::max<std::size_t>(1, std::size_t(std::floor(low_edge / bw)));
  const std::size_t hi = std::min<std::size_t>(std::size_t(std::floor(high_edge / bw)), 1024);

  double pm = 0;
  for (float v : mid) pm += double(v) * v;
  pm /= double(std::max<std::size_t>(len, 1));
  // Other mixes must hold at least 2 % of the mean signal's power, about 17 dB under it, or noise
  // in a near-empty mix could win on its share alone.
  const double floor_p = 0.02 * std::max(pm, 1e-12);
  std::vector<Cand> cands;
  for (const Channel& ch : k_channels) {
    if (bass && std::string_view(ch.name) != "centre") break;
    if (auto c = score_channel(ch, left, right, len, lo, hi, floor_p)) cands.push_back(std::move(*c));
  }
  std::size_t chosen = 0;
  // On equal scores the later mix wins.
  for (std::size_t i = 1; i < cands.size(); ++i)
    if (cands[i].score >= cands[chosen].score) chosen = i;
  Cand& ch = cands[chosen];

  // The chosen channel again at a finer hop.
  const Fine fine = fine_frames(ch.signal, len, lo, hi, bw);
  const double SH = fine.SH, SN = fine.SN, SO = fine.SO;
  // D is the non-harmonic share of the in-band power, O the out-of-band share of all power. SH =
  // 8, SN = 1, SO = 1 gives D = 0.11 and O = 0.1.
  const double D = SN / std::max(SH + SN, 1e-20);
  const double O = SO / std::max(SH + SN + SO, 1e-20);
  const bool exposed = ch.name == "centre" && D < 0.12 && ch.change < 2.5f;
  std::vector<float> sig = ch.signal;
  // The mask costs some of the part's own attack, so it is used only when enough non-harmonic
  // power is present. A steady side mix may skip it and still be filtered below.
  if (D >= 0.12) mask_away(sig, fine, len, lo, hi);
  if (!exposed) {
    // Two second-order sections per edge, with these Q values, make a fourth-order Butterworth
    // slope. The corners sit 10 % outside the range: 67.5 Hz and 9900 Hz for guitar. An exposed
    // section skips this and goes out unaltered.
    dsp::Biquad f[4];
    f[0].set(dsp::BiquadKind::HighPass, rate, 0.9f * low_edge, 0.54f, 0);
    f[1].set(dsp::BiquadKind::HighPass, rate, 0.9f * low_edge, 1.31f, 0);
    f[2].set(dsp::BiquadKind::LowPass, rate, 1.1f * high_edge, 0.54f, 0);
    f[3].set(dsp::BiquadKind::LowPass, rate, 1.1f * high_edge, 1.31f, 0);
    for (float& v : sig)
      for (auto& q : f) v = q.step(v);
  }
  out.signal = std::move(sig);

  // Works from the shares measured before masking, so it judges the section as recorded rather
  // than the cleaned result.
  const auto [act_n, ratio_sum] = mark_active(out, fine, len);
  band_trust(out, fine, exposed, low_edge, high_edge);
  const double r = ratio_sum / double(std::max<std::size_t>(act_n, 1));
  // No penalty up to a change of 2 dB, full at 6 dB; 4 dB gives 0.5.
  const double c = std::clamp((double(ch.change) - 2) * 0.25, 0.0, 1.0);
  // r = 0.68 with c = 0.5 gives 0.8 * 0.7 = 0.56.
  double q = std::clamp(r / 0.85, 0.0, 1.0) * (1 - 0.6 * c);
  out.seconds = float(double(act_n) * 512 / rate);
  // The factor reaches 1 at two seconds, so there is no jump at the limit; one second halves q,
  // and it never drops below a fifth.
  if (out.seconds < 2) q *= std::max(0.5 * out.seconds, 0.2);
  out.confidence = float(exposed ? std::max(q, 0.9) : q);
  add_notes(out, word, ch.name, bass, exposed, q, D, c, O);
  out.mode = exposed ? "exposed" : ch.name == "centre" ? "harmonic" : ch.name + " + harmonic";
  return out;
}

}  // namespace tonecast::isolate
