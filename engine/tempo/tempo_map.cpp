/*
 * Cleans a tempo record into two sorted tables, tempo segments and signature segments, and answers
 * conversions by finding the segment in force and applying its formula. Constant segments convert
 * linearly; ramps are linear in beats, so seconds follow a logarithm and the way back an
 * exponential. The constructor works in a fixed order: a segment's start second needs the segment
 * before it, and the Starts indexes are built after the last push. Questions about bars and clicks
 * go through beats to the signature in force.
 */
#include "engine/tempo/tempo_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tempo {
namespace {

constexpr double k_inf = std::numeric_limits<double>::infinity();
constexpr double k_ramp_eps = 1e-9;  // tempi closer than this count as equal (no ramp)

double clean_bpm(double bpm) { return std::isfinite(bpm) ? std::clamp(bpm, 20.0, 999.0) : 120.0; }

std::uint32_t clean_part(std::uint32_t v) { return std::clamp<std::uint32_t>(v, 1, 64); }

bool is_ramp(const Seg& s) noexcept { return std::isfinite(s.len) && std::abs(s.bpm1 - s.bpm0) > k_ramp_eps; }

double bar_len(std::uint32_t num, std::uint32_t den) noexcept { return num * 4.0 / den; }

// Seconds of a whole finite segment.
double duration(const Seg& s) {
  // Integrates 60 / bpm over the beats of the ramp. From 60 to 120 bpm over 4 beats, u is 15 and
  // the result is 4 * ln 2, about 2.77 s.
  if (s.len > 0 && std::abs(s.bpm1 - s.bpm0) > k_ramp_eps) {
    const double u = (s.bpm1 - s.bpm0) / s.len;
    return (60.0 / u) * std::log((s.bpm0 + s.len * u) / s.bpm0);
  }
  return s.len * 60.0 / s.bpm0;
}

// Beats into a segment `d` seconds after its start.
double beats_into(const Seg& s, double d) noexcept {
  if (s.u == 0 || d <= 0) return d * s.bps0;
  // Inverse of the ramp formula in duration(): 2.77 s into that 60 to 120 ramp the exponential is
  // 2, giving 4 * (2 - 1) = 4 beats. The cap stops rounding from running past the segment's end.
  return std::min(s.beat_per_u * (std::exp(d * s.u / 60.0) - 1.0), s.len);
}

// The derived factors of a segment whose beat, bpm0, bpm1 and len are set.
void derive(Seg& s) noexcept {
  // u == 0 is the mark the conversions test for a constant tempo, so a ramp too flat to divide by
  // takes the linear path.
  s.u = is_ramp(s) ? (s.bpm1 - s.bpm0) / s.len : 0.0;
  s.spb0 = 60.0 / s.bpm0;
  s.bps0 = s.bpm0 / 60.0;
  s.spb1 = 60.0 / s.bpm1;
  s.inv_bpm0 = 1.0 / s.bpm0;
  s.sec_per_u = s.u != 0 ? 60.0 / s.u : 0.0;
  s.beat_per_u = s.u != 0 ? s.bpm0 / s.u : 0.0;
}

double bpm_into(const Seg& s, double x) noexcept {
  if (!std::isfinite(s.len) || std::abs(s.bpm1 - s.bpm0) <= k_ramp_eps) return s.bpm0;
  const double f = std::clamp(x / s.len, 0.0, 1.0);
  return s.bpm0 + (s.bpm1 - s.bpm0) * f;
}

// The last element whose key is <= value, or the first when the value lies before it (or is
// NaN). Bisection without a data-dependent branch: the step count depends only on the size and
// each step is a conditional move, so lookups at random places pay no mispredicted branches.
template <class T, class Key>
const T& last_at_or_before(const std::vector<T>& v, double value, Key key) noexcept {
  const T* base = v.data();
  std::size_t n = v.size();
  while (n > 1) {
    const std::size_t half = n / 2;
    // Both outcomes leave n - half candidates, which keeps the step count independent of the data:
    // five elements shrink to 3, 2, then 1.
    base = key(base[half]) <= value ? base + half : base;
    n -= half;
  }
  return *base;
}

}  // namespace

TempoMap::TempoMap(double bpm, std::uint32_t sig_num, std::uint32_t sig_den)
    : TempoMap(Sig{sig_num, sig_den}, TempoTrack{}, bpm) {}

TempoMap::TempoMap(Sig sig, const TempoTrack& track, double bpm) {
  std::vector<TempoPoint> pts;
  pts.reserve(track.points.size() + 1);
  for (const TempoPoint& p : track.points) {
    if (!std::isfinite(p.beat) || p.beat < 0) continue;
    TempoPoint q = p;
    if (q.beat == 0) q.beat = 0;  // -0 counts as 0
    pts.push_back(q);
  }
  // The sort must be stable: of points on the same beat, the thinning below keeps the one that
  // came first in the record.
  std::stable_sort(pts.begin(), pts.end(),
                   [](const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; });
  std::vector<TempoPoint> kept;
  kept.reserve(pts.size() + 1);
  for (const TempoPoint& p : pts) {
    if (!kept.empty() && p.beat - kept.back().beat < 1e-9) continue;
    kept.push_back(p);
  }
  // The added point does not ramp, so `bpm` holds until the first recorded point and the tempo
  // jumps there. It also makes segs_ non-empty for an empty record.
  if (kept.empty() || kept.front().beat > 1e-9) kept.insert(kept.begin(), TempoPoint{0.0, bpm, false});

  segs_.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    Seg s;
    s.beat = kept[i].beat;
    s.bpm0 = clean_bpm(kept[i].bpm);
    if (i + 1 < kept.size()) {
      s.len = kept[i + 1].beat - s.beat;
      // A ramp aims at the next point's cleaned tempo; without one the tempo holds and jumps at
      // the next point.
      s.bpm1 = kept[i].ramp ? clean_bpm(kept[i + 1].bpm) : s.bpm0;
    } else {
      s.len = k_inf;
      s.bpm1 = s.bpm0;
    }
    s.sec = segs_.empty() ? 0.0 : segs_.back().sec + duration(segs_.back());
    derive(s);
    segs_.push_back(s);
    seg_beats_.push(s.beat);
    seg_secs_.push(s.sec);
  }
  seg_beats_.build();
  seg_secs_.build();

  const std::uint32_t num0 = clean_part(sig.first);
  const std::uint32_t den0 = clean_part(sig.second);
  sigs_.push_back(SigSeg{0, 0.0, num0, den0});
  std::vector<SigPoint> sp;
  sp.reserve(track.sigs.size());
  for (const SigPoint& p : track.sigs) {
    if (p.bar != 0) sp.push_back(p);
  }
  std::stable_sort(sp.begin(), sp.end(), [](const SigPoint& a, const SigPoint& b) { return a.bar < b.bar; });
  std::int64_t last_bar_seen = -1;
  for (const SigPoint& p : sp) {
    if (static_cast<std::int64_t>(p.bar) == last_bar_seen) continue;  // the first on a bar stays
    last_bar_seen = p.bar;
    const std::uint32_t num = clean_part(p.sig.first);
    const std::uint32_t den = clean_part(p.sig.second);
    // `last` refers into sigs_, so it must not be read after the push_back below, which may move
    // the elements.
    const SigSeg& last = sigs_.back();
    if (num == last.num && den == last.den) continue;
    // Counts whole bars from the previous change: 4/4 from bar 0, 3/4 from bar 2 and a change at
    // bar 4 give beats 0, 8 and 8 + 3 * 2 = 14.
    const double beat = last.beat + bar_len(last.num, last.den) * static_cast<double>(p.bar - last.bar);
    sigs_.push_back(SigSeg{static_cast<std::int64_t>(p.bar), beat, num, den});
  }
}

void TempoMap::Starts::build() {
  const std::size_t n = keys_.size();
  last_in_.assign(n, 0);
  const double span = n > 1 ? keys_.back() - keys_.front() : 0.0;
  // Spreads the keys over about n equal buckets. Keys 0, 4, 8, 16 give scale 0.25 and buckets 0,
  // 1, 2, 4, and last_in_ ends as 0, 1, 2, 3. A single key leaves the scale at 0, so everything
  // falls in bucket 0.
  scale_ = span > 0 ? static_cast<double>(n) / span : 0.0;
  // last_in_[k]: the last index whose bucket is at most k (buckets never fall with the key).
  std::size_t i = 0;
  for (std::size_t k = 0; k < n; ++k) {
    while (i + 1 < n && bucket(keys_[i + 1]) <= k) ++i;
    last_in_[k] = static_cast<std::uint32_t>(i);
  }
  // The last bucket also takes keys whose bucket rounds to n.
  if (n > 0) last_in_[n - 1] = static_cast<std::uint32_t>(n - 1);
}

std::size_t TempoMap::Starts::bucket(double value) const noexcept {
  const double f = (value - keys_.front()) * scale_;
  // The comparison also sends NaN and negative values to bucket 0, which must not reach the
  // unsigned cast.
  return f > 0 ? static_cast<std::size_t>(f) : 0;
}

std::size_t TempoMap::Starts::find(double value) const noexcept {
  const std::size_t n = keys_.size();
  // Written as a negation so that NaN is caught here too. The next test answers values at or past
  // the last start, infinity included, before bucket() would have to cast them.
  if (!(value >= keys_.front())) return 0;
  if (value >= keys_.back()) return n - 1;
  // Every start in a lower bucket lies before the value, every start in a higher one after.
  const std::size_t k = std::min(bucket(value), n - 1);
  // The search begins at the last start of the lower buckets, because the value may lie before the
  // first start in its own. With keys 0, 4, 8, 16, value 10 falls in bucket 2, bisects indexes 1
  // to 2 and answers 2.
  const std::size_t lo = k > 0 ? last_in_[k - 1] : 0;
  const double* base = keys_.data() + lo;
  std::size_t len = last_in_[k] - lo + 1;
  while (len > 1) {
    const std::size_t half = len / 2;
    base = base[half] <= value ? base + half : base;
    len -= half;
  }
  return static_cast<std::size_t>(base - keys_.data());
}

const Seg& TempoMap::seg_by_beat(double beat) const noexcept { return segs_[seg_beats_.find(beat)]; }

const Seg& TempoMap::seg_by_sec(double seconds) const noexcept { return segs_[seg_secs_.find(seconds)]; }

const SigSeg& TempoMap::sig_by_beat(double beat) const noexcept {
  // The allowance puts a beat that rounding left just short of a signature change under the new
  // signature.
  return last_at_or_before(sigs_, beat + 1e-9, [](const SigSeg& s) { return s.beat; });
}

const SigSeg& TempoMap::sig_by_bar(std::int64_t bar) const noexcept {
  return last_at_or_before(sigs_, static_cast<double>(bar),
                           [](const SigSeg& s) { return static_cast<double>(s.bar); });
}

double TempoMap::beat_to_sec(double beat) const noexcept {
  const Seg& s = seg_by_beat(beat);
  const double x = beat - s.beat;
  // Beats before the segment's start, possible only ahead of the first segment, go on at its
  // starting tempo, so negative beats give negative seconds.
  if (s.u == 0 || x <= 0) return s.sec + x * s.spb0;
  return s.sec + s.sec_per_u * std::log((s.bpm0 + std::min(x, s.len) * s.u) * s.inv_bpm0) +
         std::max(x - s.len, 0.0) * s.spb1;
}

double TempoMap::sec_to_beat(double seconds) const noexcept {
  const Seg& s = seg_by_sec(seconds);
  return s.beat + beats_into(s, seconds - s.sec);
}

double TempoMap::bpm_at_beat(double beat) const noexcept {
  const Seg& s = seg_by_beat(beat);
  return bpm_into(s, beat - s.beat);
}

double TempoMap::bpm_at_sec(double seconds) const noexcept {
  const Seg& s = seg_by_sec(seconds);
  return bpm_into(s, beats_into(s, seconds - s.sec));
}

double TempoMap::bar_to_beat(std::int64_t bar) const noexcept {
  const SigSeg& g = sig_by_bar(bar);
  return g.beat + bar_len(g.num, g.den) * static_cast<double>(bar - g.bar);
}

double TempoMap::bar_to_sec(std::int64_t bar) const noexcept { return beat_to_sec(bar_to_beat(bar)); }

Sig TempoMap::sig_at_beat(double beat) const noexcept {
  const SigSeg& g = sig_by_beat(beat);
  return {g.num, g.den};
}

BarPos TempoMap::bar_pos(double beat) const noexcept {
  const SigSeg& g = sig_by_beat(beat);
  const double L = bar_len(g.num, g.den);
  // The 1e-9 counts a beat a hair short of a bar line as the new bar. In 6/8 a bar lasts 3 beats,
  // so beat 4 gives k = 1, start 3 and in_bar 1 * 8 / 4 = 2.
  const double k = std::floor((beat - g.beat) / L + 1e-9);
  const double start = g.beat + L * k;
  return BarPos{g.bar + static_cast<std::int64_t>(k), start, (beat - start) * g.den / 4.0, g.num, g.den};
}

BarPos TempoMap::bar_beat_at_sec(double seconds) const noexcept { return bar_pos(sec_to_beat(seconds)); }

double TempoMap::beats_between(double from_seconds, double to_seconds) const noexcept {
  if (segs_.size() == 1) return (to_seconds - from_seconds) / (60.0 / segs_[0].bpm0);
  return sec_to_beat(to_seconds) - sec_to_beat(from_seconds);
}

double TempoMap::advance(double seconds, double beats) const noexcept {
  if (segs_.size() == 1) return seconds + beats * (60.0 / segs_[0].bpm0);
  return beat_to_sec(sec_to_beat(seconds) + beats);
}

double TempoMap::snap_beat(double beat, double grid) const noexcept {
  if (!(grid > 0)) return beat;
  const double b = std::isnan(beat) ? 0.0 : std::max(beat, 0.0);
  const BarPos p = bar_pos(b);
  const double L = bar_len(p.num, p.den);
  const double o = b - p.start;
  const double s = std::min(grid * std::round(o / grid), L);
  // The bar line is a snap target even when the grid does not divide the bar. In 3/4 with grid 2,
  // offset 2.8 rounds to 2, but the line at 3 is nearer and wins.
  if (L - o < std::abs(o - s)) return p.start + L;
  return p.start + s;
}

double TempoMap::snap_sec(double seconds, double grid) const noexcept {
  if (!(grid > 0)) return seconds;
  const double t = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
  return beat_to_sec(snap_beat(sec_to_beat(t), grid));
}

TempoMap::Meter TempoMap::at_sample(std::uint64_t position, float sample_rate) const noexcept {
  if (segs_.size() == 1 && sigs_.size() == 1) return Meter{segs_[0].bpm0, sigs_[0].num, sigs_[0].den};
  const double t = static_cast<double>(position) / sample_rate;
  const Seg& s = seg_by_sec(t);
  const double x = beats_into(s, t - s.sec);
  const SigSeg& g = sig_by_beat(s.beat + x);
  return Meter{bpm_into(s, x), g.num, g.den};
}

TempoMap::Tick TempoMap::next_tick(double seconds, std::uint32_t subdivisions) const noexcept {
  const double n = std::max<std::uint32_t>(subdivisions, 1);
  const double b = sec_to_beat(seconds);
  const SigSeg& g = sig_by_beat(b);
  const double step = (4.0 / g.den) / n;
  // k counts ticks from the signature's start. The 1e-7 lets a time on a tick find that tick
  // despite rounding, and the floor of 0 covers a beat just before the signature's start.
  const double k = std::max(std::ceil((b - g.beat) / step - 1e-7), 0.0);
  const double tick = g.beat + step * k;
  for (const SigSeg& next : sigs_) {
    if (next.beat > b + 1e-9) {
      // A tick that reaches the next signature change is answered at that change's stored beat, as
      // a bar, because the count restarts there.
      if (tick >= next.beat - 1e-9) return Tick{beat_to_sec(next.beat), TickKind::bar};
      break;
    }
  }
  TickKind kind = TickKind::subdivision;
  // A bar holds num * n ticks: in 3/4 with two subdivisions, k = 6 is a bar, k = 4 a beat and k =
  // 5 a subdivision.
  if (std::fmod(k, std::max<double>(g.num, 1) * n) == 0) {
    kind = TickKind::bar;
  } else if (std::fmod(k, n) == 0) {
    kind = TickKind::beat;
  }
  return Tick{beat_to_sec(tick), kind};
}

void TempoMap::bends(double from, double to, std::vector<double>& out) const {
  for (const Seg& s : segs_) {
    if (s.beat > from && s.beat < to) out.push_back(s.beat);
    if (!is_ramp(s)) continue;
    // Half beats are counted from beat 0, not from the ramp's start, and the first lies strictly
    // after it, so the start is not added twice. A ramp from 1.25 to 3 adds 1.5, 2 and 2.5.
    const double lo = std::floor(std::max(s.beat, from) * 2.0) / 2.0;
    const double hi = std::min(s.beat + s.len, to);
    for (double h = lo + 0.5; h < hi; h += 0.5) {
      if (h > from) out.push_back(h);
    }
  }
}

}  // namespace tempo
