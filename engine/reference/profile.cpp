/*
 * Measures a stereo signal into a Profile, compares two profiles and writes the results as JSON.
 * The measurement starts from the figures of silence and overwrites them in stages: peak and
 * loudness, then K-weighted 100 ms blocks that mark the loud passages, then cross-spectra of those
 * passages, folded into third-octave bands. The order matters, since the spectra need the loud
 * marks and the band figures need the spectra. Signals under 64 samples or peaking below 1e-6 keep
 * the silent figures. Each stage works on its own locals or on the Profile handed to it.
 */
#include "engine/reference/profile.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/analysis/fft.h"
#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/dsp/k_weighting.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace reference {

namespace {

// A band runs from its centre times 2^(-1/6) to its centre times 2^(1/6), so neighbours meet
// without gap or overlap: the 1000 Hz band covers about 891 to 1122 Hz, where the 1260 Hz band
// begins.
constexpr double k_sixth_down = 0.8908987181403393;  // 2^(-1/6)
constexpr double k_sixth_up = 1.122462048309373;     // 2^(1/6)

// Loudness of a K-weighted mean square.
double lufs_of(double m) { return m <= 1e-30 ? -120.0 : std::max(10.0 * std::log10(m) - 0.691, -120.0); }

// Power to dB. The floor of -300 keeps zero out of the logarithm and lies far below the limits
// callers clamp to.
double db10(double x) { return x <= 1e-30 ? -300.0 : 10.0 * std::log10(x); }

// Energy of left, of right, and the real part of their cross product. These three are enough for
// mid and side without another transform, because |L ± R|² = ll + rr ± 2·lr.
struct Sums {
  double ll = 0, rr = 0, lr = 0;
};

// Accumulated cross-spectra of the taken frames, bins 0 … N/2.
struct Spectra {
  // Each list holds half + 1 entries, so index half, the Nyquist bin, is valid.
  std::vector<double> sll, srr, slr;
  double bin_hz = 1.0;
  std::size_t half = 0;

  // Bins weighted by the share of their width inside lo … hi; DC never counts.
  Sums range_sums(double lo, double hi) const {
    Sums s;
    // Bin k covers bin_hz × (k - 0.5) to bin_hz × (k + 0.5). Both ends are rounded outwards so no
    // partly covered bin is missed, and a bin that turns out to lie outside gets weight 0.
    // Starting at 1 leaves DC out.
    const auto first = static_cast<std::int64_t>(std::max(1.0, std::floor(lo / bin_hz - 0.5)));
    const auto last =
        static_cast<std::int64_t>(std::min(std::ceil(hi / bin_hz + 0.5), static_cast<double>(half)));
    for (std::int64_t k = first; k <= last; ++k) {
      const double kd = static_cast<double>(k);
      // With 48 kHz and 16384 points a bin is 2.93 Hz wide. For 20 … 120 Hz, bin 6 ends at 19.04
      // Hz and weighs 0, bin 7 weighs (21.97 - 20) / 2.93 = 0.67, and bin 41 weighs 0.46. Without
      // the shares, narrow low bands would jump with the frame size.
      const double w = std::clamp(
          (std::min(bin_hz * (kd + 0.5), hi) - std::max(bin_hz * (kd - 0.5), lo)) / bin_hz, 0.0, 1.0);
      const auto i = static_cast<std::size_t>(k);
      s.ll += w * sll[i];
      s.rr += w * srr[i];
      s.lr += w * slr[i];
    }
    return s;
  }
};

// Side over mid power in dB, with mid = (L + R) / 2 and side = (L - R) / 2, hence the division by
// 4. Rounding can push a cancelled sum slightly below zero, so both are floored at 0. A signal in
// one channel only gives equal mid and side, 0 dB; identical channels give -60.
double width_of(const Sums& s) {
  const double mid = std::max(s.ll + s.rr + 2.0 * s.lr, 0.0) / 4.0;
  const double side = std::max(s.ll + s.rr - 2.0 * s.lr, 0.0) / 4.0;
  if (mid > 1e-30) return std::clamp(db10(side / mid), -60.0, 20.0);
  // Without mid energy the ratio is undefined: pure side takes the upper limit, and silence takes
  // the same -60 as the silent profile.
  return side > 1e-30 ? 20.0 : -60.0;
}

double correlation_of(const Sums& s) {
  // The clamp absorbs rounding just beyond ±1. If either channel has no energy the result is 1, as
  // in the silent profile.
  if (s.ll * s.rr > 1e-60) return std::clamp(s.lr / std::sqrt(s.ll * s.rr), -1.0, 1.0);
  return 1.0;
}

// |b0 + b1 z^-1 + b2 z^-2|² / |1 + a1 z^-1 + a2 z^-2|² at angle w.
double section_power(const dsp::Biquad& b, double w) {
  // z^-1 on the unit circle is e^(-jw). std::norm below is the squared magnitude, so the result is
  // a power factor and sections in series multiply.
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
  const std::complex<double> num =
      static_cast<double>(b.b0) + static_cast<double>(b.b1) * z1 + static_cast<double>(b.b2) * z2;
  const std::complex<double> den = 1.0 + static_cast<double>(b.a1) * z1 + static_cast<double>(b.a2) * z2;
  return std::norm(num) / std::max(std::norm(den), 1e-30);
}

}  // namespace

nlohmann::json num(float x) {
  // A stored 32-bit value is written as its shortest decimal form, so 0.1f reads "0.1".
  if (!std::isfinite(x)) return nlohmann::json();
  // Widening 0.1f directly would give 0.10000000149011612. Going through the shortest text yields
  // the double nearest to 0.1 instead.
  return nlohmann::json(std::strtod(fmt::format("{}", x).c_str(), nullptr));
}

// Index 16 is exactly 1000 Hz; the list runs from about 24.8 Hz at index 0 to about 20159 Hz at
// index 29.
std::vector<float> band_centres() {
  std::vector<float> c(k_profile_bands);
  for (int k = 0; k < k_profile_bands; ++k)
    c[static_cast<std::size_t>(k)] = 1000.0f * std::pow(2.0f, static_cast<float>(k - 16) / 3.0f);
  return c;
}

// Also the starting point of every measurement: a field or band that no later stage writes keeps
// its value from here. The band lists always have k_profile_bands entries, while short_term_lufs
// stays empty.
Profile silent_profile(double duration_s) {
  Profile p;
  p.duration_s = duration_s;
  p.integrated_lufs = -120.0;
  p.true_peak_dbtp = -120.0;
  p.loudness_range_lu = 0.0;
  p.short_term_max_lufs = -120.0;
  p.crest_db = 0.0;
  p.band_hz = band_centres();
  p.spectrum_db.assign(k_profile_bands, -120.0f);
  p.width_db.assign(k_profile_bands, -60.0f);
  p.correlation.assign(k_profile_bands, 1.0f);
  p.width_overall_db = -60.0;
  p.correlation_overall = 1.0;
  p.low_side_db = -60.0;
  p.low_correlation = 1.0;
  // Must agree with the step in short_term: ten blocks of 100 ms.
  p.short_term_hop_s = 1.0;
  p.loud_share = 0.0;
  return p;
}

namespace {

// The mean square of both channels, and the K-weighted mean squares of `block`-sample blocks
// (a last part block counts when over half full, or when it is the only one).
struct Blocks {
  std::vector<double> blocks;
  // Unweighted and averaged over the two channels, unlike the blocks, which add the channels.
  double mean_square = 0.0;
};

// Needs at least one sample and a block length of at least 1, as both are divisors.
Blocks weighted_blocks(std::span<const float> left, std::span<const float> right, double rate,
                       std::size_t block) {
  const std::size_t n = left.size();
  // Each channel has its own filter pair, whose state runs on through the whole signal, so block
  // edges cause no new filter transient.
  auto kl = dsp::k_weighting(rate), kr = dsp::k_weighting(rate);
  Blocks out;
  std::vector<double>& blocks = out.blocks;
  blocks.reserve(n / block + 2);
  double plain = 0.0, acc = 0.0;
  std::size_t in_block = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Non-finite samples count as silence. One NaN let into these recursive filters would stay in
    // their state and spoil every later block.
    const float l = std::isfinite(left[i]) ? left[i] : 0.0f, r = std::isfinite(right[i]) ? right[i] : 0.0f;
    plain += static_cast<double>(l) * l + static_cast<double>(r) * r;
    const float lw = kl[1].step(kl[0].step(l)), rw = kr[1].step(kr[0].step(r));
    acc += static_cast<double>(lw * lw + rw * rw);
    if (++in_block == block) {
      blocks.push_back(acc / static_cast<double>(block));
      acc = 0.0;
      in_block = 0;
    }
  }
  // At 48 kHz a block is 4800 samples: a remainder of 3000 is kept and averaged over its own
  // length, one of 2000 is dropped. The list is never left empty, which the loud block lookup in
  // spectra relies on.
  if (in_block > block / 2 || blocks.empty())
    blocks.push_back(acc / static_cast<double>(std::max<std::size_t>(in_block, 1)));
  out.mean_square = plain / (2.0 * static_cast<double>(n));
  return out;
}

// The short-term loudness series, and which blocks are loud: those whose 3 s surroundings come
// within 3 LU of the 90th percentile of the gated ones.
std::vector<char> short_term(Profile& p, const std::vector<double>& blocks) {
  const std::size_t c = blocks.size();
  // run[i] is the sum of the first i blocks, so any window's sum is a single subtraction.
  std::vector<double> run(c + 1, 0.0);
  for (std::size_t i = 0; i < c; ++i) run[i + 1] = run[i] + blocks[i];
  // Thirty blocks make a 3 s window, moved by 1 s. 45 blocks give two values, from blocks 0 and
  // 10; a signal under 3 s gives one value over its whole length.
  if (c >= 30) {
    for (std::size_t s = 0; s + 30 <= c; s += 10)
      p.short_term_lufs.push_back(
          static_cast<float>(util::round_to(lufs_of((run[s + 30] - run[s]) / 30.0), 1)));
  } else {
    p.short_term_lufs.push_back(static_cast<float>(
        util::round_to(lufs_of(run[c] / static_cast<double>(std::max<std::size_t>(c, 1))), 1)));
  }
  std::vector<double> centred(c);
  std::vector<double> gated;
  for (std::size_t i = 0; i < c; ++i) {
    // The window is blocks i - 15 to i + 14, cut short at the ends: block 0 is judged by blocks 0
    // to 14, averaged over those 15.
    const std::size_t a = i >= 15 ? i - 15 : 0, b = std::min(i + 15, c);
    centred[i] = lufs_of((run[b] - run[a]) / static_cast<double>(std::max<std::size_t>(b - a, 1)));
    // Near-silent stretches stay out of the percentile, so long pauses do not pull the threshold
    // down.
    if (centred[i] > -70.0) gated.push_back(centred[i]);
  }
  // Lies below the -120 floor of lufs_of, so when nothing passes the gate every block counts as
  // loud.
  double threshold = -123.0;
  if (!gated.empty()) {
    std::sort(gated.begin(), gated.end());
    // Nearest rank: with 101 gated values this is index 90. The block at that rank always passes
    // its own threshold, so at least one block is loud.
    threshold =
        gated[static_cast<std::size_t>(std::round(static_cast<double>(gated.size() - 1) * 0.9))] - 3.0;
  }
  std::vector<char> loud_block(c);
  std::size_t loud_count = 0;
  for (std::size_t i = 0; i < c; ++i) {
    loud_block[i] = centred[i] >= threshold;
    loud_count += loud_block[i] ? 1 : 0;
  }
  p.loud_share =
      util::round_to(static_cast<double>(loud_count) / static_cast<double>(std::max<std::size_t>(c, 1)), 2);
  return loud_block;
}

// Spectra: Hann frames with half overlap, loud passages only when there are any. Each channel
// has a transform of its own, so a silent channel has exactly no energy in any bin.
Spectra spectra(std::span<const float> left, std::span<const float> right, double rate,
                const std::vector<char>& loud_block, std::size_t block) {
  const std::size_t n = left.size();
  // Frames last at least 0.3 s for resolution in the low bands: 16384 at 48 kHz, 32768 at 96 kHz.
  // They are then halved to fit a short signal, so 5000 samples use 4096, but never below 1024,
  // where the rest of the frame is zeros.
  std::size_t size = 16384;
  while (0.3f * static_cast<float>(rate) > static_cast<float>(size)) size *= 2;
  while (size > std::max<std::size_t>(n, 1024)) size /= 2;
  const std::vector<float> window = analysis::periodic_hann(size);
  analysis::RealFft fft(size);
  Spectra sp;
  sp.half = size / 2;
  sp.bin_hz = rate / static_cast<double>(size);
  sp.sll.assign(sp.half + 1, 0.0);
  sp.srr.assign(sp.half + 1, 0.0);
  sp.slr.assign(sp.half + 1, 0.0);
  std::vector<std::complex<double>> left_bins(sp.half + 1);
  // The windowed frame of one channel from sample s, zero past the end, through the transform.
  const auto transform = [&](std::span<const float> ch, std::size_t s) {
    float* x = fft.samples();
    for (std::size_t m = 0; m < size; ++m) {
      const std::size_t at = s + m;
      x[m] = at < n && std::isfinite(ch[at]) ? ch[at] * window[m] : 0.0f;
    }
    fft.forward();
    return fft.bins();
  };
  const auto take_frame = [&](std::size_t s) {
    const float* lb = transform(left, s);
    // Both channels go through the same transform object, so the left bins are copied out before
    // the right channel is transformed. Bins are interleaved as real, imaginary.
    for (std::size_t k = 0; k <= sp.half; ++k) left_bins[k] = {lb[2 * k], lb[2 * k + 1]};
    const float* rb = transform(right, s);
    for (std::size_t k = 0; k <= sp.half; ++k) {
      const std::complex<double> lk = left_bins[k], rk(rb[2 * k], rb[2 * k + 1]);
      sp.sll[k] += std::norm(lk);
      sp.srr[k] += std::norm(rk);
      // Real part of L times the conjugate of R: positive when the channels are in phase, negative
      // when opposed.
      sp.slr[k] += lk.real() * rk.real() + lk.imag() * rk.imag();
    }
  };
  const auto frames = [&](bool loud_only) {
    std::size_t taken = 0;
    for (std::size_t s = 0; s < n; s += size / 2) {
      const std::size_t length = std::min(s + size, n) - s;
      // A partial frame at the end is skipped, but the first frame is taken even if the signal
      // does not fill it, so a pass over all frames takes at least one.
      if (length < size && s != 0) break;
      if (loud_only) {
        // A frame is judged by the block at its middle. The index is limited because a short last
        // block may have been dropped from the list.
        const std::size_t centre = s + length / 2;
        if (!loud_block[std::min(centre / block, loud_block.size() - 1)]) continue;
      }
      take_frame(s);
      ++taken;
    }
    return taken;
  };
  // Loud blocks may fall where no frame has its middle; then the whole signal is used. The sums
  // are not divided by the frame count, since the band figures are ratios in which a common scale
  // cancels.
  if (frames(true) == 0) frames(false);
  return sp;
}

// The bands' spectrum (relative to the K-weighted total), width and correlation, and the
// overall and low-end figures.
void band_figures(Profile& p, const Spectra& sp, double rate) {
  const auto k = dsp::k_weighting(rate);
  // The K-weighting is not run here; its two sections are only evaluated as power factors per
  // band.
  const dsp::Biquad shelf_design = k[0], highpass_design = k[1];
  const double nyquist = rate / 2.0;
  std::array<double, k_profile_bands> power{};
  double total = 0.0;
  for (int j = 0; j < k_profile_bands; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const double f = p.band_hz[u];
    const double lo = f * k_sixth_down, hi = std::min(f * k_sixth_up, nyquist);
    // A band wholly above Nyquist keeps its silent width and correlation. One that straddles it is
    // cut: at a 32 kHz rate the 16000 Hz band covers only 14254 … 16000 Hz.
    if (lo >= nyquist) continue;
    const Sums s = sp.range_sums(lo, hi);
    power[u] = 0.5 * (s.ll + s.rr);
    p.width_db[u] = static_cast<float>(util::round_to(width_of(s), 2));
    p.correlation[u] = static_cast<float>(util::round_to(correlation_of(s), 2));
    // The weighting is read at the band centre, held just inside Nyquist: 15680 Hz for that 16000
    // Hz band.
    const double w = 2.0 * std::numbers::pi * std::min(f, 0.98 * nyquist) / rate;
    total += power[u] * section_power(shelf_design, w) * section_power(highpass_design, w);
  }
  // A second loop, because the total must be complete first. Dividing by it takes the overall
  // level out, so the same song at another gain has the same spectrum.
  if (total > 1e-30) {
    for (std::size_t j = 0; j < power.size(); ++j)
      p.spectrum_db[j] =
          static_cast<float>(util::round_to(std::max(db10(power[j]) - db10(total), -120.0), 2));
  }
  const double top = std::min(nyquist, 20000.0);
  // Width starts at 150 Hz so that a usually narrow low end does not colour it; the low end has
  // its own figures below.
  p.width_overall_db = util::round_to(width_of(sp.range_sums(150.0, top)), 2);
  p.correlation_overall = util::round_to(correlation_of(sp.range_sums(20.0, top)), 2);
  const Sums low = sp.range_sums(20.0, 120.0);
  p.low_side_db = util::round_to(width_of(low), 2);
  p.low_correlation = util::round_to(correlation_of(low), 2);
}

}  // namespace

Profile profile(std::span<const float> left_in, std::span<const float> right_in, float sample_rate) {
  const std::size_t n = std::min(left_in.size(), right_in.size());
  // A zero, negative or non-finite rate falls back to 48000, which keeps the divisions by it
  // valid.
  const double rate = sample_rate > 0.0f && std::isfinite(sample_rate) ? sample_rate : 48000.0;
  Profile p = silent_profile(static_cast<double>(n) / rate);
  if (n < 64) return p;
  const auto left = left_in.first(n), right = right_in.first(n);

  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = std::fabs(left[i]), b = std::fabs(right[i]);
    if (a > peak) peak = a;  // NaN never compares greater
    if (b > peak) peak = b;
  }
  // 1e-6 is -120 dBFS, the same floor the silent figures use.
  if (peak < 1e-6f) return p;

  const analysis::Loudness loud = analysis::loudness(left, right, static_cast<float>(rate));
  p.integrated_lufs = util::round_to(loud.integrated_lufs, 2);
  p.loudness_range_lu = util::round_to(loud.loudness_range_lu, 2);
  p.short_term_max_lufs = util::round_to(loud.short_term_max_lufs, 2);
  // Including the sample peak keeps the true peak from reading lower than it.
  const float tp = std::max({analysis::true_peak(left), analysis::true_peak(right), peak});
  p.true_peak_dbtp = util::round_to(20.0 * std::log10(static_cast<double>(tp)), 2);

  // Mean square, K-weighted 100 ms blocks and their running sum.
  const auto block =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(0.1f * static_cast<float>(rate))));
  const Blocks blocks = weighted_blocks(left, right, rate, block);
  // Peak over RMS in dB: a full-scale sine in both channels gives 0 - (-3.01) = 3.01.
  p.crest_db = util::round_to(20.0 * std::log10(static_cast<double>(peak)) - db10(blocks.mean_square), 2);
  // Fills the short-term series and loud share, and returns the marks that choose the frames
  // below.
  const std::vector<char> loud_block = short_term(p, blocks.blocks);

  // Spectra: Hann frames with half overlap, loud passages only when there are any.
  band_figures(p, spectra(left, right, rate, loud_block, block), rate);
  return p;
}

// Differences are signed, so a positive loudness_lu means a louder mix. The tone figures are not:
// band differences of 3 and -4 dB give an RMS of 3.54 and a maximum of 4.
Distance distance(const Profile& mix, const Profile& ref) {
  Distance d;
  const std::size_t n = std::min(mix.spectrum_db.size(), ref.spectrum_db.size());
  double sum = 0.0, top = 0.0;
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = mix.spectrum_db[k], b = ref.spectrum_db[k];
    const double f = k < mix.band_hz.size() ? mix.band_hz[k] : 0.0;
    // A band without a centre frequency reads as 0 Hz and is left out. Writing the test as a
    // negated whole also leaves out NaN values, which fail each comparison.
    if (!(a > -60.0 && b > -60.0 && f >= 40.0 && f <= 16000.0)) continue;
    const double x = a - b;
    sum += x * x;
    top = std::max(top, std::fabs(x));
    ++count;
  }
  // With no band to compare, both tone figures stay at 0.
  if (count > 0) {
    d.tone_rms_db = std::sqrt(sum / static_cast<double>(count));
    d.tone_max_db = top;
  }
  d.loudness_lu = mix.integrated_lufs - ref.integrated_lufs;
  d.width_db = mix.width_overall_db - ref.width_overall_db;
  d.low_end_side_db = mix.low_side_db - ref.low_side_db;
  return d;
}

nlohmann::json Distance::json() const {
  return nlohmann::json{{"tone_rms_db", util::rounded(tone_rms_db, 2)},
                        {"tone_max_db", util::rounded(tone_max_db, 2)},
                        {"loudness_lu", util::rounded(loudness_lu, 2)},
                        {"width_db", util::rounded(width_db, 2)},
                        {"low_end_side_db", util::rounded(low_end_side_db, 2)}};
}

nlohmann::json profile_json(const Profile& p) {
  // A non-finite entry becomes null in its place, so the lists stay aligned with band_hz.
  const auto list = [](const std::vector<float>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (float x : v) a.push_back(num(x));
    return a;
  };
  return nlohmann::json{{"duration_s", util::finite_or_null(p.duration_s)},
                        {"integrated_lufs", util::finite_or_null(p.integrated_lufs)},
                        {"true_peak_dbtp", util::finite_or_null(p.true_peak_dbtp)},
                        {"loudness_range_lu", util::finite_or_null(p.loudness_range_lu)},
                        {"short_term_max_lufs", util::finite_or_null(p.short_term_max_lufs)},
                        {"crest_db", util::finite_or_null(p.crest_db)},
                        {"band_hz", list(p.band_hz)},
                        {"spectrum_db", list(p.spectrum_db)},
                        {"width_db", list(p.width_db)},
                        {"correlation", list(p.correlation)},
                        {"width_overall_db", util::finite_or_null(p.width_overall_db)},
                        {"correlation_overall", util::finite_or_null(p.correlation_overall)},
                        {"low_side_db", util::finite_or_null(p.low_side_db)},
                        {"low_correlation", util::finite_or_null(p.low_correlation)},
                        {"short_term_lufs", list(p.short_term_lufs)},
                        {"short_term_hop_s", util::finite_or_null(p.short_term_hop_s)},
                        {"loud_share", util::finite_or_null(p.loud_share)}};
}

}  // namespace reference
