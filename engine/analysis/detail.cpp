/*
 * Reduces a stereo signal, or two mono signals, to JSON figures taken from Hann-windowed
 * 4096-sample frames. Both entry points cut their inputs to a common length, transform the pair
 * frame by frame and store the band powers of each frame; the per-band figures are then worked out
 * from those stored frames. Entries 0 to 28 are third octaves and the broad bands start at 29, an
 * offset that band_ranges sets and the later code relies on. A stop request seen before or during
 * the frame pass gives an empty object.
 */
#include "engine/analysis/detail.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/analysis/analyze.h"
#include "engine/analysis/fft.h"
#include "engine/analysis/numbers.h"
#include "engine/analysis/spectra.h"
#include "engine/util/job_stop.h"
#include "engine/util/json_number.h"

namespace analysis {

using nlohmann::json;

namespace {

// band_ranges, band_powers and the power scale spell this size out as 4096, 2048 and 2049, so they
// must change together with it.
constexpr std::size_t k_n = 4096;
constexpr std::size_t k_detail_hop = 1024;
// 2 / (4096 × 1536): one-sided power over the sum of the squared Hann window.
constexpr float k_power_scale = 3.178914e-7f;

json hz_list() {
  json hz = json::array();
  for (float c : THIRD_OCTAVE_HZ) hz.push_back(static_cast<double>(c));
  return hz;
}

// Windowed 4096-point transforms of two signals frame by frame (hop 1024).
class FramePair {
 public:
  FramePair() : a_(k_n), b_(k_n), w_(periodic_hann(k_n)) {}
  // Reads 4096 samples from x and from y, so the caller must check that they exist. The spectra
  // behind a() and b() are overwritten by the next run and must be used before it.
  void run(const float* x, const float* y) {
    float* a = a_.data();
    float* b = b_.data();
    for (std::size_t i = 0; i < k_n; ++i) {
      a[2 * i] = x[i] * w_[i];
      // The spectrum is left in this same buffer, so the imaginary slots still hold the previous
      // frame's result and need clearing each time.
      a[2 * i + 1] = 0.0f;
      b[2 * i] = y[i] * w_[i];
      b[2 * i + 1] = 0.0f;
    }
    a_.run();
    b_.run();
  }
  const float* a() { return a_.data(); }
  const float* b() { return b_.data(); }

 private:
  Fft a_, b_;
  std::vector<float> w_;
};

// The mid and side of a stereo pair: half the sum and half the difference of each frame.
std::vector<float> mid_of(std::span<const float> left, std::span<const float> right) {
  return to_mono(left, right, 0, left.size());
}
std::vector<float> side_of(std::span<const float> left, std::span<const float> right) {
  std::vector<float> side(left.size());
  for (std::size_t i = 0; i < side.size(); ++i) side[i] = (left[i] - right[i]) * 0.5f;
  return side;
}

// The level of each whole second (a last partial second is dropped), one decimal, in dBFS.
json level_each_second(std::span<const float> left, std::span<const float> right, float sample_rate) {
  const std::size_t n = left.size();
  // A rate that is not a positive finite number becomes 0, which leaves the array empty instead of
  // casting NaN or a negative value to an unsigned type.
  const auto r =
      static_cast<std::size_t>(std::isfinite(sample_rate) && sample_rate > 0.0f ? sample_rate : 0.0f);
  json seconds = json::array();
  // 100000 samples at 44100 Hz give two entries, and the last 11800 samples are left out. The max
  // only keeps the division valid when r is 0.
  for (std::size_t i = 0; i < n / std::max<std::size_t>(r, 1) && r > 0; ++i) {
    double e = 0.0;
    for (std::size_t j = i * r; j < (i + 1) * r; ++j)
      e += (double(left[j]) * left[j] + double(right[j]) * right[j]) * 0.5;
    seconds.push_back(util::rounded(level_db(e / double(r)), 1));
  }
  return seconds;
}

// The peak of each hit: the loudest mid sample in the 50 ms after each onset, in dBFS (unsorted).
std::vector<double> hit_peaks(const std::vector<float>& mid, float sample_rate) {
  const std::size_t n = mid.size();
  const auto w = static_cast<std::size_t>(sample_rate * 0.05f);
  std::vector<double> peaks;
  for (std::uint64_t o : onsets(mid, sample_rate, 1.0f)) {
    // The floor of 1e-6 keeps the logarithm finite and makes -120 dB the lowest peak reported.
    float p = 1e-6f;
    // Windows of onsets closer than 50 ms overlap, so one loud sample can set the peak of two
    // hits.
    for (std::size_t i = o; i < std::min<std::size_t>(o + w, n); ++i) p = std::max(p, std::fabs(mid[i]));
    peaks.push_back(20.0 * std::log10(double(p)));
  }
  return peaks;
}

// How far a band's loudest 1% of frames stand over its mean power `mean`, in dB to one
// decimal; `totals` are the band's per-frame powers (sorted in place). 0 for a silent band.
double jump(std::vector<float>& totals, double mean) {
  // Written as a negation so that a NaN mean also returns 0. The empty test must come before the
  // index below, which would wrap around for size 0.
  if (!(mean > 1e-12) || totals.empty()) return 0.0;
  std::sort(totals.begin(), totals.end());
  // Index of the 99th percentile, rounded down: 200 frames give (19800 - 99) / 100 = 197, the
  // third loudest.
  const double p = totals[(totals.size() * 99 - 99) / 100];
  return round_to((p > 1e-12 ? 10.0 * std::log10(p) : -120.0) - 10.0 * std::log10(mean), 1);
}

}  // namespace

// Converts band edges in Hz to the nearest bins. At 48000 Hz the 25 Hz band has edges 1.90 and
// 2.39, both rounding to 2, and is widened to [2, 3); the 31.5 Hz band also becomes [2, 3), so low
// neighbours can share a bin.
BandRanges band_ranges(float sample_rate) {
  BandRanges out{};
  const auto edge = [&](float hz) { return std::round(hz * 4096.0f / sample_rate); };
  const auto range = [&](float low, float high) {
    float lo = edge(low);
    if (lo == 0.0f) lo = 1.0f;
    // A band starting above the Nyquist frequency, or an edge that is infinite or NaN, is pinned
    // to the last bin and ends up as [2048, 2049).
    if (lo > 2048.0f || !std::isfinite(lo)) lo = 2048.0f;
    float hi = std::min(edge(high), 2048.0f);
    // The negated comparison is also true when hi is NaN, so such a range still gets its one bin.
    if (!(hi > lo + 1.0f) && hi != lo + 1.0f) hi = lo + 1.0f;
    return std::pair{static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
  };
  // The sixth root of 2, half a third octave: the 1000 Hz band runs from about 891 to 1122 Hz.
  constexpr float k = 1.122462f;
  for (std::size_t b = 0; b < THIRD_OCTAVE_HZ.size(); ++b)
    out[b] = range(THIRD_OCTAVE_HZ[b] / k, THIRD_OCTAVE_HZ[b] * k);
  for (std::size_t b = 0; b < BANDS.size(); ++b) out[29 + b] = range(BANDS[b].low_hz, BANDS[b].high_hz);
  return out;
}

std::array<float, k_band_count> band_powers(const float* spectrum, const BandRanges& ranges) {
  std::array<float, k_band_count> out{};
  for (std::size_t b = 0; b < k_band_count; ++b) {
    float sum = 0.0f;
    for (std::size_t i = ranges[b].first; i < ranges[b].second && i < 2049; ++i) {
      sum += spectrum[2 * i] * spectrum[2 * i] + spectrum[2 * i + 1] * spectrum[2 * i + 1];
    }
    // A full-scale sine centred on a bin gives magnitudes 512, 1024 and 512, whose squares add up
    // to 1572864; scaled, that is 0.5, the sine's mean square, provided the band holds all three
    // bins.
    out[b] = sum * k_power_scale;
  }
  return out;
}

json detail(std::span<const float> left_in, std::span<const float> right_in, float sample_rate) {
  const std::size_t n = std::min(left_in.size(), right_in.size());
  if (n < k_n) return json{{"note", "too short for the closer look"}};
  if (util::stop_requested()) return json::object();  // stopped before the first pass
  // The cleaned spans may view these vectors, so they must live as long as left and right.
  std::vector<float> cl, cr;
  const std::span<const float> left = finite_samples(left_in.first(n), cl);
  const std::span<const float> right = finite_samples(right_in.first(n), cr);
  const std::vector<float> mid = mid_of(left, right), side = side_of(left, right);
  const BandRanges ranges = band_ranges(sample_rate);
  BandFrames mids, sides;
  FramePair fp;
  // Only whole frames count: 10000 samples give six, starting at 0 to 5120, and the last 784
  // samples reach no band figure. The length check above guarantees at least one frame, so the
  // divisions by frames are valid.
  for (std::size_t s = 0; s + k_n <= n; s += k_detail_hop) {
    if (util::stop_requested()) return json::object();  // a cancelled job
    fp.run(mid.data() + s, side.data() + s);
    mids.push_back(band_powers(fp.a(), ranges));
    sides.push_back(band_powers(fp.b(), ranges));
  }
  const std::size_t frames = mids.size();
  std::array<double, k_band_count> level{}, loud{}, width{};
  std::vector<float> totals(frames);
  for (std::size_t b = 0; b < k_band_count; ++b) {
    double mm = 0.0, ms = 0.0;
    for (std::size_t k = 0; k < frames; ++k) {
      mm += mids[k][b];
      ms += sides[k][b];
      // Refilled for every band, because jump sorts it and so loses the frame order.
      totals[k] = mids[k][b] + sides[k][b];
    }
    mm /= double(frames);
    ms /= double(frames);
    // With mid and side as half sum and half difference, their powers add up to the mean of the
    // left and right powers.
    const double a = mm + ms;
    level[b] = round_to(level_db(a), 1);
    loud[b] = jump(totals, a);
    // The root turns the power ratio into an amplitude ratio: a side with a quarter of the mid's
    // power gives 0.5.
    width[b] = mm > 1e-12 ? round_to(std::sqrt(ms / mm), 2) : 0.0;
  }
  json out;
  json bands = json::object();
  for (std::size_t i = 0; i < BANDS.size(); ++i) {
    bands[std::string(BANDS[i].name)] = {{"level_dbfs", util::finite_or_null(level[29 + i])},
                                         {"loud_moments_over_average_db", util::finite_or_null(loud[29 + i])},
                                         {"width", util::finite_or_null(width[29 + i])}};
  }
  out["bands"] = std::move(bands);
  json lv = json::array(), ld = json::array(), wd = json::array();
  for (std::size_t b = 0; b < 29; ++b) {
    lv.push_back(util::finite_or_null(level[b]));
    ld.push_back(util::finite_or_null(loud[b]));
    wd.push_back(util::finite_or_null(width[b]));
  }
  out["third_octave"] = {
      {"hz", hz_list()}, {"level_dbfs", lv}, {"loud_moments_over_average_db", ld}, {"width", wd}};

  // These sums run over every sample, including the tail that no frame covers, and in double so
  // that long signals keep their precision.
  double sm = 0.0, ss = 0.0, sl = 0.0, sr = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sm += double(mid[i]) * mid[i];
    ss += double(side[i]) * side[i];
    sl += double(left[i]) * left[i];
    sr += double(right[i]) * right[i];
  }
  const double nn = double(n);
  out["stereo"] = {{"left_minus_right_db", util::rounded(level_db(sl / nn) - level_db(sr / nn), 1)},
                   {"mid_rms_dbfs", util::rounded(level_db(sm / nn), 1)},
                   {"side_rms_dbfs", util::rounded(level_db(ss / nn), 1)}};

  out["level_each_second_dbfs"] = level_each_second(left, right, sample_rate);

  std::vector<double> peaks = hit_peaks(mid, sample_rate);
  std::sort(peaks.begin(), peaks.end());
  const std::size_t c = peaks.size();
  json hits = {{"count", c}};
  // Handled apart because c - 1 would wrap around for zero hits.
  if (c == 0) {
    hits["median_peak_dbfs"] = hits["quiet_tenth_dbfs"] = hits["loud_tenth_dbfs"] = hits["spread_db"] =
        nullptr;
  } else {
    const std::size_t j = c - 1;
    // Both are rounded before the subtraction, so the spread matches the two printed figures. With
    // 11 hits the indices are 9 and 1; with a single hit both are 0 and the spread is 0.
    const double loud_t = round_to(peaks[j * 90 / 100], 1), quiet_t = round_to(peaks[j / 10], 1);
    hits["median_peak_dbfs"] = util::rounded(peaks[j * 50 / 100], 1);
    hits["quiet_tenth_dbfs"] = util::finite_or_null(quiet_t);
    hits["loud_tenth_dbfs"] = util::finite_or_null(loud_t);
    hits["spread_db"] = util::rounded(loud_t - quiet_t, 1);
  }
  out["hits"] = std::move(hits);
  out["note"] =
      "loud_moments_over_average_db = a band's loudest 1% of moments over its own average (high = hits or "
      "spikes in "
      "that band); width = side over mid in that band (0 = mono)";
  return out;
}

// Energy is pooled over all the bands in the range, so loud bands and frames weigh more than quiet
// ones. For one band with target powers 1, 1, 0.001 and other powers 5, 2, 1, the third frame
// falls below the threshold, only the first is covered, and the result is 1 / 2 = 0.5.
double covered_share(const BandFrames& target, const BandFrames& other, std::size_t first, std::size_t last) {
  const double d = double(std::max<std::size_t>(target.size(), 1));
  double total = 0.0, under = 0.0;
  for (std::size_t b = first; b < last && b < k_band_count; ++b) {
    double sum = 0.0;
    for (const auto& fr : target) sum += fr[b];
    const auto q = static_cast<float>(sum / d * 0.01);  // 20 dB under the band's mean
    for (std::size_t k = 0; k < target.size() && k < other.size(); ++k) {
      const float e = target[k][b], o = other[k][b];
      if (e > q) {
        total += e;
        // Four times the power is 6 dB.
        if (o > 4.0f * e) under += e;
      }
    }
  }
  return total > 0.0 ? round_to(under / total, 2) : 0.0;
}

json versus(std::span<const float> target_in, std::span<const float> other_in, float sample_rate) {
  const std::size_t n = std::min(target_in.size(), other_in.size());
  if (n < k_n) return json{{"note", "too short to compare"}};
  if (util::stop_requested()) return json::object();  // stopped before the first pass
  std::vector<float> ct, co;
  const std::span<const float> target = finite_samples(target_in.first(n), ct);
  const std::span<const float> other = finite_samples(other_in.first(n), co);
  const BandRanges ranges = band_ranges(sample_rate);
  // Bins of 20 Hz and 150 Hz, as 81920 = 20 × 4096 and 614400 = 150 × 4096, rounded down: 1 to 12
  // at 48000 Hz. The max keeps bin 0 out.
  const auto lo = std::max<std::size_t>(static_cast<std::size_t>(81920.0f / sample_rate), 1);
  const auto hi = static_cast<std::size_t>(614400.0f / sample_rate);
  double et = 0.0, eo = 0.0, x = 0.0;
  BandFrames tf, of;
  FramePair fp;
  for (std::size_t s = 0; s + k_n <= n; s += k_detail_hop) {
    if (util::stop_requested()) return json::object();  // a cancelled job
    fp.run(target.data() + s, other.data() + s);
    const float* t = fp.a();
    const float* o = fp.b();
    for (std::size_t k = lo; k <= hi && k < 2049; ++k) {
      // Each product in single precision, every sum in double.
      et += double(t[2 * k] * t[2 * k]) + double(t[2 * k + 1] * t[2 * k + 1]);
      eo += double(o[2 * k] * o[2 * k]) + double(o[2 * k + 1] * o[2 * k + 1]);
      // The real part of the cross-spectrum: positive where the two signals are in phase, negative
      // where they oppose.
      x += double(t[2 * k] * o[2 * k]) + double(t[2 * k + 1] * o[2 * k + 1]);
    }
    tf.push_back(band_powers(t, ranges));
    of.push_back(band_powers(o, ranges));
  }
  const double d = double(std::max<std::size_t>(tf.size(), 1));
  const auto mean = [&](const BandFrames& f, std::size_t b) {
    double s = 0.0;
    for (const auto& fr : f) s += fr[b];
    return s / d;
  };
  // Positive where the target is the louder one. Both frame lists grow together in the loop above,
  // so one divisor serves both means.
  const auto difference = [&](std::size_t b) {
    return round_to(level_db(mean(tf, b)) - level_db(mean(of, b)), 1);
  };
  json out;
  json bands = json::object();
  for (std::size_t i = 0; i < BANDS.size(); ++i) {
    bands[std::string(BANDS[i].name)] = {
        {"covered_share", util::finite_or_null(covered_share(tf, of, 29 + i, 30 + i))},
        {"level_difference_db", util::finite_or_null(difference(29 + i))}};
  }
  out["bands"] = std::move(bands);
  // Third octaves only, since the broad bands would count the same bins again.
  out["covered_share"] = util::finite_or_null(covered_share(tf, of, 0, 29));
  // Dividing by both energies removes the level: an other signal equal to -0.5 times the target
  // still gives -1. If either low end is silent the result is 0.
  out["low_end_correlation"] = et * eo > 0.0 ? util::rounded(x / std::sqrt(et * eo), 2) : json(0.0);
  json diffs = json::array();
  for (std::size_t b = 0; b < 29; ++b) diffs.push_back(util::finite_or_null(difference(b)));
  out["third_octave"] = {{"hz", hz_list()}, {"level_difference_db", diffs}};
  out["note"] =
      "level_difference_db = the target minus the other, band by band; covered_share = share of the target's "
      "energy "
      "that sits 6 dB or more under the other in the same band at the same moment (0 = always in the clear); "
      "low_end_correlation below 150 Hz: near 1 = the lows add, below 0 = they cancel (check polarity)";
  return out;
}

}  // namespace analysis
