/*
 * Follows one stereo position through a song and records, frame by frame, what belongs to it.
 * follow prepares shared read-only data in follow_setup, then runs two parallel passes: beam_row
 * isolates the direction, and tone_row splits the result into harmonic and percussive parts and
 * finds bands and pitch. The first pass must finish before the second starts, because tone_row
 * reads the beams of neighbouring frames. Each row writes only its own frame's slots, so the
 * passes need no locks. Finally activity, which needs whole-song percentiles, marks the frames
 * where the position sounds; a cancelled pass yields no track.
 */
#include "engine/tonecast/scan/track.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/song.h"
#include "engine/tonecast/scan/workers.h"

namespace tonecast::song {
namespace {

constexpr double k_track_pi = std::numbers::pi;

// Rounds halves up; meant for non-negative values, as the result is unsigned.
std::size_t track_round(double x) { return std::size_t(std::floor(x + 0.5)); }
// Subtraction that stops at 0 instead of wrapping; used to turn absolute bins into stored-bin
// indices, where bins below lo collapse to 0.
std::size_t sat_sub(double a, std::size_t b) { return a > double(b) ? std::size_t(a) - b : 0; }
float track_db(double p) { return float(10.0 * std::log10(std::max(p, 1e-20))); }

// One frame of the beam. y and z hold one value per stored bin; a density is NaN where its octave
// has too few owned bins.
struct BeamRow {
  std::vector<float> y, z;
  std::array<float, 4> density{};
};

// Element ⌊m/2⌋ of the m values in ascending order, by selection.
float median_of(std::vector<float>& v) {
  // The selection reorders v, so callers pass scratch copies, and v must not be empty.
  const std::size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(m), v.end());
  return v[m];
}

// What every row of a follow reads: the band range's filters re-based to the stored bins, the
// octave edges for the density, the pitch search range, and the beam weights per 4 s chunk.
struct FollowSetup {
  float h = 0, fps = 0, angle = 0;
  BandRange range;
  std::vector<std::vector<std::pair<std::size_t, float>>> filt;
  std::array<std::size_t, 5> edge{};
  std::size_t pitch_lo = 0, pitch_hi = 0;
  // True within 0.03 rad of hard left or hard right, where beam_row judges ownership by cross
  // power instead of by angle.
  bool edge_pos = false;
  // Index into a Cell of the channel the position lies in: 0 left, 1 right. Only read when
  // edge_pos is set.
  int own_ch = 0;
  std::size_t c = 1, chunks = 1;  // frames a chunk, chunks
  std::vector<std::vector<std::pair<float, float>>> cw;
};

// The beam weights of each chunk of c frames (4 s), each chunk seeing half a chunk into its
// neighbours: per stored bin (wL, wR).
std::vector<std::vector<std::pair<float, float>>> chunk_weights(const stereo::Field& field, std::size_t c,
                                                                std::size_t chunks, float h, float angle) {
  std::vector<std::vector<std::pair<float, float>>> cw(chunks);
  for (std::size_t k = 0; k < chunks; ++k) {
    // With c = 100, chunk 1 holds frames 100 to 199 but is weighed over 50 to 249. The test keeps
    // the unsigned start from wrapping for chunk 0.
    const std::size_t a = k * c > c / 2 ? k * c - c / 2 : 0;
    const auto cov = field.cov(a, std::min(c / 2 + (k + 1) * c, field.frames));
    cw[k] = stereo::weights(cov, field.lo, h, angle).bins;
  }
  return cw;
}

FollowSetup follow_setup(const stereo::Field& field, const stereo::Position& position, bool bass) {
  FollowSetup s;
  const std::size_t frames = field.frames, bins = field.bins, lo = field.lo;
  s.h = field.rate / float(field.fft_len);
  s.fps = field.rate / float(field.hop);
  s.angle = position.angle;
  s.range = band_range(bass);
  const float h = s.h;
  const float angle = s.angle;
  const BandRange range = s.range;

  // Filters of the band range, re-based to the stored bins.
  const auto all = neural::loss::band_filters(h, field.fft_len);
  // Filter taps outside the stored bins are dropped, so a band at the rim may keep only part of
  // its filter, or none.
  s.filt.resize(range.count);
  for (std::size_t i = 0; i < range.count; ++i)
    for (const auto& t : all[range.first + i])
      if (t.bin >= lo && t.bin < lo + bins) s.filt[i].push_back({t.bin - lo, t.weight});

  // Four octaves from 80 to 1280 Hz for bass, else 160 to 2560 Hz, as stored-bin indices. With h =
  // 10 and lo = 2, 160 Hz becomes 14. Clamping to bins leaves an octave beyond the stored band
  // empty, and its density then comes out NaN.
  const float oct_base = bass ? 80.0f : 160.0f;
  for (std::size_t o = 0; o < 5; ++o)
    s.edge[o] = std::min(sat_sub(std::trunc(oct_base * float(1 << o) / h), lo), bins);
  const float p_lo = bass ? 35.0f : 70.0f, p_hi = bass ? 400.0f : 1200.0f;
  s.pitch_lo = std::min(sat_sub(std::trunc(p_lo / h), lo), bins == 0 ? 0 : bins - 1);
  s.pitch_hi = std::min(sat_sub(std::trunc(p_hi / h), lo), bins);
  s.edge_pos = angle < 0.03f || angle > float(k_track_pi / 2 - 0.03);
  // Consulted only near the two extremes, so 0.5 merely has to tell left from right.
  s.own_ch = angle >= 0.5f ? 1 : 0;

  // At least one frame a chunk, because beam_row divides by c; at least one chunk, because it uses
  // chunks - 1.
  const std::size_t c = s.c = std::max<std::size_t>(1, std::size_t(std::trunc(s.fps * 4)));
  s.chunks = std::max<std::size_t>(1, (frames + c - 1) / c);
  s.cw = chunk_weights(field, c, s.chunks, h, angle);
  return s;
}

// Frame a through the beam: each bin's power in the beam's direction (y), how much of it comes
// from that direction (z), and the density of the four octaves.
void beam_row(const stereo::Field& field, const FollowSetup& s, std::size_t a, BeamRow& row) {
  const std::size_t frames = field.frames, bins = field.bins;
  const std::size_t c = s.c, chunks = s.chunks;
  const auto& cw = s.cw;
  const auto& edge = s.edge;
  const bool edge_pos = s.edge_pos;
  const int own_ch = s.own_ch;
  const float angle = s.angle;
  const auto cell = [&field, bins](std::size_t j, std::size_t k) -> const stereo::Cell& {
    return field.cells[j * bins + k];
  };
  row.y.resize(bins);
  row.z.resize(bins);
  // Position measured in chunk centres, so weights glide between chunks instead of jumping at
  // their borders. With c = 100, frame 50 uses chunk 0 alone, frame 100 mixes chunks 0 and 1
  // equally, and frame 175 gives g = 1.25, three quarters chunk 1. The clamp holds the first and
  // last half chunk at the outermost weights.
  const double g = std::clamp(double(a) / double(c) - 0.5, 0.0, double(chunks - 1));
  const std::size_t k0 = std::min(std::size_t(std::floor(g)), chunks - 1), k1 = std::min(k0 + 1, chunks - 1);
  const float t = float(g - std::trunc(g));
  for (std::size_t k = 0; k < bins; ++k) {
    const float wl = (1 - t) * cw[k0][k].first + t * cw[k1][k].first;
    const float wr = (1 - t) * cw[k0][k].second + t * cw[k1][k].second;
    const auto& x = cell(a, k);
    // The power of wl·L + wr·R expanded, which is why the three numbers of a cell suffice without
    // the spectra.
    const float y = x[0] * wl * wl + x[1] * wr * wr + 2 * x[2] * wl * wr;
    // Rounding can push a nearly cancelled sum just below zero, and later steps take logarithms
    // and ratios of it.
    row.y[k] = y > 0 ? y : 0.0f;
    float z = 0;
    if (edge_pos) {
      // Averages three frames 1-2-1, the end frames standing in for their missing neighbour. Sound
      // in one channel alone has no cross power, so z is 1 there; p = 4 with cross power 1 gives
      // 0.75.
      const std::size_t ap = a == 0 ? 0 : a - 1, an = std::min(a + 1, frames - 1);
      const float p = 0.25f * cell(ap, k)[own_ch] + 0.5f * x[own_ch] + 0.25f * cell(an, k)[own_ch];
      const float xc = 0.25f * cell(ap, k)[2] + 0.5f * x[2] + 0.25f * cell(an, k)[2];
      z = p > 0 ? std::clamp((p - std::fabs(xc)) / p, 0.0f, 1.0f) : 0.0f;
    } else {
      // The bin's own angle from its two magnitudes: 0 for left only, π/4 for equal, π/2 for right
      // only. Phase plays no part.
      const double ba = std::atan2(std::sqrt(double(x[1])), std::sqrt(double(x[0])));
      const double d = (ba - angle) / 0.08726646;
      // A bell around the position: one width off gives 0.61, and beyond 2.5 widths the bin counts
      // as foreign.
      z = std::fabs(d) <= 2.5 ? float(std::exp(-d * d / 2)) : 0.0f;
    }
    row.z[k] = z;
  }
  for (std::size_t o = 0; o < 4; ++o) {
    double w = 0, wy = 0, wl = 0;
    for (std::size_t k = edge[o]; k < edge[o + 1]; ++k)
      if (row.z[k] > 0.3f && row.y[k] > 0) {
        w += row.z[k];
        wy += double(row.z[k]) * row.y[k];
        wl += double(row.z[k]) * track_db(row.y[k]);
      }
    // Level of the mean power minus the mean level, weighted by z: 0 for a flat octave, higher the
    // more it stands in peaks. Fully owned powers 1, 1, 100 give 15.3 - 6.7 = 8.6 dB. A total
    // weight of 2 or less is too little to judge and gives NaN, which Seg::measure skips.
    row.density[o] = w > 2 ? float(track_db(wy / w) - wl / w) : std::nanf("");
  }
}

// Frame a's own harmonic, percussive and sub power, its band levels and ownership, and its
// pitch with the harmonicity there.
void tone_row(const stereo::Field& field, const FollowSetup& s, const std::vector<BeamRow>& beam,
              std::size_t a, Track& tr) {
  const std::size_t frames = field.frames, bins = field.bins, lo = field.lo;
  const float h = s.h;
  const BandRange range = s.range;
  const auto& filt = s.filt;
  const std::size_t pitch_lo = s.pitch_lo, pitch_hi = s.pitch_hi;
  const auto& y = beam[a].y;
  const auto& z = beam[a].z;
  std::vector<float> harm(bins), own(bins), col, row;
  col.reserve(17);
  row.reserve(17);
  // Up to 8 frames either side, shortened at the ends of the song; the bin window below does the
  // same across frequency.
  const std::size_t fa = a > 8 ? a - 8 : 0, fb = std::min(a + 9, frames);
  double sub = 0, oh = 0, op = 0, bp = 0;
  for (std::size_t i = 0; i < bins; ++i) {
    col.clear();
    for (std::size_t f = fa; f < fb; ++f) col.push_back(beam[f].y[i]);
    row.assign(y.begin() + std::ptrdiff_t(i > 8 ? i - 8 : 0),
               y.begin() + std::ptrdiff_t(std::min(i + 9, bins)));
    // A steady partial survives the median over time (hh), a broadband hit the median over
    // frequency (pp), and each suppresses the other.
    const double hh = median_of(col), pp = median_of(row);
    // A soft mask from squared medians: hh = 3 and pp = 1 give 0.9 harmonic. The tiny term turns 0
    // / 0 into 0 in silence.
    const double hm = hh * hh / (hh * hh + pp * pp + 1e-30);
    harm[i] = float(hm * y[i]);
    own[i] = harm[i] * z[i];
    // Bins under low_cut feed only the sub power, so deep rumble does not sway the harmonic and
    // percussive sums that activity compares.
    if (i < field.low_cut) {
      sub += own[i];
    } else {
      oh += own[i];
      op += (1 - hm) * y[i] * z[i];
      bp += y[i];
    }
  }
  tr.own_sub[a] = float(sub);
  tr.own_harmonic[a] = float(oh);
  tr.own_percussive[a] = float(op);
  tr.beam_power[a] = float(bp);
  const std::vector<double> levels = sparse_sums(filt, harm), owned = sparse_sums(filt, own);
  for (std::size_t b = 0; b < range.count; ++b) {
    const double lv = levels[b], ow = owned[b];
    tr.band_levels[a * range.count + b] = float(lv);
    // The share of the band's harmonic power that belongs to the position; a silent band gets 0
    // rather than a division by zero.
    tr.band_ownership[a * range.count + b] = lv > 0 ? float(std::clamp(ow / lv, 0.0, 1.0)) : 0.0f;
  }
  // If nothing is owned in the pitch range, m stays 0 and the frame keeps pitch 0 and harmonicity
  // 0.
  float m = 0;
  for (std::size_t i = pitch_lo; i < pitch_hi; ++i) m = std::max(m, own[i]);
  if (m > 0) {
    const std::size_t end = std::min(pitch_hi, bins == 0 ? 0 : bins - 1);
    // Starting at 1 and stopping before the last bin keeps k - 1 and k + 1 in bounds.
    for (std::size_t k = std::max<std::size_t>(pitch_lo, 1); k < end; ++k) {
      // Takes the lowest local peak above a tenth of the strongest, not the strongest itself,
      // since an overtone may outweigh its fundamental. With peaks of 0.05, 0.3 and 1.0 in rising
      // frequency, the 0.3 wins.
      if (!(own[k] > 0.1f * m && own[k] >= own[k - 1] && own[k] >= own[k + 1])) continue;
      const double al = std::log(std::max(double(own[k - 1]), 1e-30));
      const double be = std::log(std::max(double(own[k]), 1e-30));
      const double ga = std::log(std::max(double(own[k + 1]), 1e-30));
      // The vertex of a parabola through three log powers: 0, 2, 1 gives 0.5 · -1 / -3 = 0.17 bins
      // upward. The bound of -1e-6 avoids dividing by zero on a flat top, and the clamp keeps the
      // peak within its bin.
      const double delta = std::clamp(0.5 * (al - ga) / std::min(al - 2 * be + ga, -1e-6), -0.5, 0.5);
      const double r = double(lo + k) + delta;
      tr.pitch_hz[a] = float(r * h);
      double total = 0, on = 0;
      // Looks as far as the tenth multiple of the pitch plus half a spacing, or to the last stored
      // bin.
      const std::size_t jend = std::min(sat_sub(std::trunc(10.5 * r), lo), bins);
      for (std::size_t j = k - 1; j < jend; ++j) {
        total += own[j];
        const double q = double(lo + j) / r;
        // The left side is the distance in bins to the nearest multiple of r; up to one bin counts
        // as on pitch. With r = 20, bin 40 counts and bin 43, 3 bins off, does not.
        if (std::fabs(q - std::round(q)) * r <= 1) on += own[j];
      }
      tr.harmonicity[a] = float(on / std::max(total, 1e-30));
      break;
    }
  }
}

}  // namespace

// First band and band count. tone_parts repeats the first bands 2 and 10, so change both together.
BandRange band_range(bool bass) noexcept { return bass ? BandRange{2, 44} : BandRange{10, 41}; }

// Rows run concurrently, so row must not write anything another index touches. False means some
// rows never ran and the output is incomplete.
bool par_rows(std::size_t n, const std::function<void(std::size_t)>& row, const std::atomic<bool>& cancel) {
  std::atomic<bool> stopped{false};
  run_chunks(n, [&](std::size_t, std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) {
      if (cancel.load(std::memory_order_relaxed)) {
        stopped = true;
        return;
      }
      row(i);
    }
  });
  return !stopped;
}

namespace scan_stage {

std::vector<float> smooth(std::span<const float> x, std::size_t r) {
  return window_slope(running_offsets(0.0, x), r, x.size(), 0, x.size());
}

std::vector<std::uint8_t> activity(std::span<const float> own_harmonic, std::span<const float> own_percussive,
                                   std::span<const float> energy, float fps) {
  const std::size_t n = own_harmonic.size();
  const std::size_t r = track_round(0.25 * fps);
  const auto s = smooth(own_harmonic, r), q = smooth(own_percussive, r), e = smooth(energy, r);
  const float ps = feat::pct(s, 0.95f), pe = feat::pct(e, 0.95f);
  std::vector<std::uint8_t> act(n, 0);
  // Smoothed harmonic power must exceed about -27 dB of its own loud level, -30 dB of the loud
  // level of energy, -13 dB of energy at that moment, and 0.8 of the percussive power. The
  // comparisons are strict, so an all-silent track is never active.
  for (std::size_t i = 0; i < n; ++i)
    act[i] = s[i] > 0.002f * ps && s[i] > 0.001f * pe && s[i] > 0.05f * e[i] && s[i] > 0.8f * q[i];
  // Runs of one value: bridge short inner gaps, then drop short bursts.
  const auto runs = [&act, n](std::uint8_t value, const std::function<void(std::size_t, std::size_t)>& fn) {
    std::size_t i = 0;
    while (i < n) {
      if (act[i] != value) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < n && act[j] == value) ++j;
      // fn may overwrite the run it is given, because its end is already known and the scan
      // resumes there.
      fn(i, j);
      i = j;
    }
  };
  runs(0, [&](std::size_t a, std::size_t b) {
    // Silence at the very start or end is no gap and stays. Bridging comes before dropping: two
    // 1.5 s bursts 0.5 s apart become one of 3.5 s and survive the 2 s minimum, whereas the other
    // order would delete both.
    if (a != 0 && b != n && double(b - a) <= 1.2 * fps)
      std::fill(act.begin() + std::ptrdiff_t(a), act.begin() + std::ptrdiff_t(b), 1);
  });
  runs(1, [&](std::size_t a, std::size_t b) {
    if (double(b - a) < 2.0 * fps)
      std::fill(act.begin() + std::ptrdiff_t(a), act.begin() + std::ptrdiff_t(b), 0);
  });
  return act;
}

}  // namespace scan_stage

std::optional<Track> follow(const stereo::Field& field, const stereo::Position& position, bool bass,
                            const std::atomic<bool>& cancel) {
  const std::size_t frames = field.frames;
  const FollowSetup s = follow_setup(field, position, bass);
  const BandRange range = s.range;

  std::vector<BeamRow> beam(frames);
  const bool beam_ok = par_rows(
      frames, [&](std::size_t a) { beam_row(field, s, a, beam[a]); }, cancel);
  if (!beam_ok) return std::nullopt;

  Track tr;
  tr.angle = s.angle;
  tr.share = position.share;
  // Sized before the parallel pass, so rows only write elements in place and no vector reallocates
  // under another worker.
  tr.own_harmonic.assign(frames, 0);
  tr.own_percussive.assign(frames, 0);
  tr.own_sub.assign(frames, 0);
  tr.beam_power.assign(frames, 0);
  tr.band_levels.assign(frames * range.count, 0);
  tr.band_ownership.assign(frames * range.count, 0);
  tr.harmonicity.assign(frames, 0);
  tr.pitch_hz.assign(frames, 0);
  tr.density.resize(frames);
  for (std::size_t j = 0; j < frames; ++j) tr.density[j] = beam[j].density;

  const bool tone_ok = par_rows(
      frames, [&](std::size_t a) { tone_row(field, s, beam, a, tr); }, cancel);
  if (!tone_ok) return std::nullopt;
  tr.active = scan_stage::activity(tr.own_harmonic, tr.own_percussive, field.energy, s.fps);
  return tr;
}

}  // namespace tonecast::song
