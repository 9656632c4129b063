/*
 * Measures each usable take against the others for one phrase and turns the measurements into a
 * score and written reasons. judge first gathers what the takes are compared with: the frames
 * where sound is expected, and each take's first sound, level and noise with the medians of the
 * last two. Then, take by take, it finds missing runs, timing, pops, clipping and pitch, filling
 * the cell as it goes. Scoring and reasons read those fields, so they come last. Times are kept in
 * group time, and options.origin is added for the grid and the reasons.
 */
#include "engine/takes/judge.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/theory/key_name.h"

namespace takes::score {

namespace {

// One stretch of singing measured against its target: cents is signed, above 0 for sharp; own and
// other are the sung and wanted MIDI notes; time is in group seconds, without options.origin.
struct PitchFinding {
  double cents = 0;
  int own = 0;
  int other = 0;
  double time = 0;
  double duration = 0;
};

double db(double v, double floor) { return 20.0 * std::log10(std::max(v, floor)); }

double round_half_away(double v) { return std::round(v); }

using theory::note_name;

double mean(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

bool covers(const TakeTrack& t, std::size_t k) { return t.first <= k && k < t.stop; }

// The first sound of a take in the phrase, group time.
std::optional<double> first_sound(const TakeTrack& t, const PhraseInput& in, std::size_t sf, std::size_t st,
                                  std::size_t ps) {
  // The search starts up to 15 frames before the expected sound, to catch an early entry, but not
  // before the phrase. The tests before subtracting keep the unsigned indices from wrapping.
  const std::size_t b = std::max(sf >= 15 ? sf - 15 : 0, ps);
  const std::size_t e = st >= 2 ? st - 2 : 0;
  const std::size_t n = t.mask.size();
  for (std::size_t p = b; p < e; ++p) {
    if (p + 2 >= n || !t.mask[p] || !t.mask[p + 1] || !t.mask[p + 2]) continue;
    const std::size_t hop = in.frames.hop;
    const float limit = static_cast<float>(2.0 * std::max(t.ref_level * 0.0316, 1e-4));
    std::size_t x = hop * p;
    const std::size_t to = std::min(hop * (p + 1), t.samples.size());
    // The scan begins one frame early since the attack may lie there; if no sample passes the
    // limit, the frame's own start is used. With ref_level 0.1 the limit is 0.00632.
    for (std::size_t i = hop * (p >= 1 ? p - 1 : 0); i < to; ++i) {
      if (std::abs(t.samples[i]) > limit) {
        x = i;
        break;
      }
    }
    return in.frames.start + static_cast<double>(x) / in.rate;
  }
  return std::nullopt;
}

// RMS over the frames where both the consensus and this take sound, so gaps do not pull the level
// down. Fewer than 5 such frames give no value, which judge reads as an empty take when sound was
// expected.
std::optional<double> level_of(const TakeTrack& t, const std::vector<std::size_t>& sounding) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t k : sounding) {
    if (covers(t, k) && t.mask[k]) {
      sum += t.levels[k] * t.levels[k];
      ++n;
    }
  }
  if (n < 5) return std::nullopt;
  return db(std::sqrt(sum / static_cast<double>(n)), 1e-9);
}

std::optional<double> noise_of(const TakeTrack& t, std::size_t ps, std::size_t pe) {
  std::vector<double> v;
  for (std::size_t k = ps; k < pe; ++k) {
    if (covers(t, k)) v.push_back(t.levels[k]);
  }
  if (v.size() < 10) return std::nullopt;
  std::sort(v.begin(), v.end());
  // The level a tenth of the way up the sorted list stands for the floor: of 40 frames, the fifth
  // quietest.
  return db(v[v.size() / 10], 1e-7);
}

// The onset of take `o` nearest `t` closer than 0.12 s (the earlier of equally near ones).
std::optional<double> nearest_onset(const TakeTrack& o, double s0, double t) {
  std::optional<double> best;
  for (double x : o.onsets) {
    const double at = s0 + x;
    const double d = std::abs(at - t);
    if (d < 0.12 && (!best || d < std::abs(*best - t))) best = at;
  }
  return best;
}

void pops_and_clips(const TakeTrack& t, const Phrase& ph, const PhraseInput& in, Cell& cell,
                    std::vector<double>& pop_times) {
  const double s0 = in.frames.start;
  const auto n = static_cast<double>(t.samples.size());
  const double i1d = std::min(std::floor((ph.end - s0) * in.rate), n);
  const double i0d = std::min(std::max(std::floor((ph.start - s0) * in.rate), 0.0), i1d);
  const auto i0 = static_cast<std::size_t>(std::max(i0d, 0.0));
  const auto i1 = static_cast<std::size_t>(std::max(i1d, 0.0));
  if (i1 <= i0 || i1 - i0 <= 2000) return;
  const std::vector<float>& x = t.samples;
  std::vector<double> d;
  d.reserve(i1 - i0);
  // The second difference stays small on a smooth wave and jumps at a break.
  for (std::size_t i = i0 + 2; i < i1; ++i)
    d.push_back(std::abs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
  const std::size_t c = std::max<std::size_t>(static_cast<std::size_t>(std::floor(in.rate * 0.005)), 8);
  std::vector<double> peak;
  std::vector<std::size_t> where;
  for (std::size_t a = 0; a < d.size(); a += c) {
    const std::size_t b = std::min(a + c, d.size());
    std::size_t m = a;
    for (std::size_t i = a; i < b; ++i) {
      if (d[i] > d[m]) m = i;
    }
    peak.push_back(d[m]);
    where.push_back(m);
  }
  for (std::size_t ci = 0; ci < peak.size(); ++ci) {
    const double v = peak[ci];
    // A pop must pass three tests: at least 0.02, at least 8 times the median peak of up to 31
    // blocks around it, and over 6 times the RMS within one block's length each side. A lone
    // one-sample click of height 1 gives differences 1, 2, 1; over 480 values the RMS is about
    // 0.11, so the peak of 2 passes easily, while steady bright sound does not stand out from its
    // surroundings.
    if (!(v >= 0.02)) continue;
    const std::size_t lo = ci >= 15 ? ci - 15 : 0;
    const std::size_t hi = std::min(ci + 16, peak.size());
    const double med = median(std::vector<double>(peak.begin() + static_cast<std::ptrdiff_t>(lo),
                                                  peak.begin() + static_cast<std::ptrdiff_t>(hi)));
    if (!(v >= 8 * std::max(med, 1e-5))) continue;
    const std::size_t pos = where[ci];
    const std::size_t r0 = pos >= c ? pos - c : 0;
    const std::size_t r1 = std::min(pos + c, d.size());
    double sum = 0;
    for (std::size_t i = r0; i < r1; ++i) sum += d[i] * d[i];
    const double r = r1 > r0 ? std::sqrt(sum / static_cast<double>(r1 - r0)) : 0.0;
    if (!(v / std::max(r, 1e-9) > 6)) continue;
    const double at = ph.start + static_cast<double>(pos) / in.rate;
    if (pop_times.empty() || at > pop_times.back() + 0.02) pop_times.push_back(at);
  }
  cell.pops = pop_times.size();

  double pk = 0;
  for (std::size_t i = i0; i < i1; ++i) pk = std::max(pk, static_cast<double>(std::abs(x[i])));
  if (!(pk > 0.02)) return;
  int run = 0;
  int hits = 0;
  for (std::size_t j = 2; j < i1 - i0; ++j) {
    const double v = std::abs(x[i0 + j]);
    // A hit needs four samples in a row within 0.4% of the peak and a jump of over 3% of the peak
    // between the two samples just before them. A rounded crest eases into its top and fails the
    // second test. Three hits mark the take as clipped.
    run = v >= 0.996 * pk ? std::min(run + 1, 4) : 0;
    if (j >= 5 && run == 4 && std::abs(static_cast<double>(x[i0 + j - 4]) - x[i0 + j - 5]) > 0.03 * pk)
      ++hits;
  }
  cell.clipped = hits >= 3;
}

void measure_pitch(std::size_t me, const std::vector<std::size_t>& others, const Phrase& ph,
                   const PhraseInput& in, Cell& cell, std::optional<PitchFinding>& worst) {
  const TakeTrack& t = in.tracks[me];
  const double s0 = in.frames.start;
  std::vector<PitchFinding> found;
  for (const analysis::SungNote& note : t.notes) {
    const double ts = s0 + static_cast<double>(note.start) / t.pitch_sample_rate;
    const double te = s0 + static_cast<double>(note.end) / t.pitch_sample_rate;
    const double dur = te - ts;
    const double mid = (ts + te) / 2;
    // Testing the midpoint puts a note that crosses a phrase border in the phrase that holds its
    // middle.
    if (!(dur >= 0.18) || !(ph.start <= mid && mid < ph.end)) continue;
    // Trims a sixth of the note at each end, at most 8 frames, to leave out slides in and out: 30
    // frames lose 5 a side.
    const std::size_t k = std::min<std::size_t>((note.end_frame - note.start_frame) / 6, 8);
    struct Entry {
      std::size_t frame;
      double p;
      std::optional<int> cons;
    };
    std::vector<Entry> entries;
    std::size_t with = 0;
    for (std::size_t f = note.start_frame + k; f + k + 1 <= note.end_frame && f < t.pitch.size(); ++f) {
      if (!(t.pitch[f] > 0)) continue;
      Entry e{f, t.pitch[f], std::nullopt};
      std::vector<double> ps;
      for (std::size_t o : others) {
        const TakeTrack& ot = in.tracks[o];
        if (f < ot.pitch.size() && ot.pitch[f] > 0) ps.push_back(ot.pitch[f]);
      }
      // At least half of the other takes must have a pitch in this frame. With no other takes
      // there is no consensus, and the note falls through to the scale test below.
      if (!ps.empty() && 2 * ps.size() >= others.size()) {
        e.cons = static_cast<int>(round_half_away(median(ps)));
        ++with;
      }
      entries.push_back(e);
    }
    if (!entries.empty() && 2 * with >= entries.size()) {
      // Each run of one consensus note is judged on its own, so a note spanning a melody change in
      // the other takes is not measured against a mix. Medians resist single bad frames; a median
      // pitch of 60.3 against 60 gives 30 cents.
      for (std::size_t a = 0; a < entries.size();) {
        if (!entries[a].cons) {
          ++a;
          continue;
        }
        std::size_t b = a;
        while (b < entries.size() && entries[b].cons == entries[a].cons) ++b;
        const double len = static_cast<double>(b - a) / t.pitch_rate;
        if (len >= 0.14) {
          std::vector<double> dev;
          std::vector<double> own;
          for (std::size_t i = a; i < b; ++i) {
            dev.push_back(entries[i].p - *entries[a].cons);
            own.push_back(entries[i].p);
          }
          found.push_back(PitchFinding{100 * median(dev), static_cast<int>(round_half_away(median(own))),
                                       *entries[a].cons,
                                       s0 + static_cast<double>(entries[a].frame) / t.pitch_rate, len});
        }
        a = b;
      }
    } else {
      const double pm = note.sung_midi;
      const double r = round_half_away(pm);
      std::optional<double> target;
      // Looks for the scale note nearest the sung pitch within 2 semitones of its rounding; the
      // lower wins a tie. Adding 12 before the second modulo keeps the pitch class in 0 to 11 when
      // the candidate minus the key is negative.
      for (double cand = r - 2; cand <= r + 2; cand += 1) {
        const int pc = ((static_cast<int>(cand) - in.options.key) % 12 + 12) % 12;
        const bool in_scale = std::find(in.options.scale.begin(), in.options.scale.end(),
                                        static_cast<std::uint64_t>(pc)) != in.options.scale.end();
        if (in_scale && (!target || std::abs(cand - pm) < std::abs(*target - pm))) target = cand;
      }
      const double tg = target.value_or(r);
      const double range = note.drift_cents;
      // Drift above 60 cents adds 0.3 of the excess, in the direction of the error so that it
      // cannot cancel it: sung 60.2 for 60 with a drift of 100 gives 20 + 12 = 32 cents.
      const double w = range > 60 ? (range - 60) * 0.3 : 0.0;
      const double s = pm < tg ? -1.0 : 1.0;
      found.push_back(PitchFinding{100 * (pm - tg) + s * w, note.midi, static_cast<int>(tg), ts, dur});
    }
  }
  // No finding leaves the pitch fields unset, and score_cell then leaves pitch out of the
  // weighing.
  if (found.empty()) return;
  PitchFinding w = found.front();
  double num = 0;
  double den = 0;
  for (const PitchFinding& f : found) {
    if (std::abs(f.cents) > std::abs(w.cents)) w = f;
    num += f.duration * std::abs(f.cents);
    den += f.duration;
  }
  cell.pitch_cents = w.cents;
  // Mean error weighted by length: 10 cents for 1 s and 40 cents for 0.5 s give 20.
  cell.pitch_error = num / std::max(den, 1e-9);
  worst = w;
}

}  // namespace

// Signed distance to the snapped grid position, above 0 when t is late. Going through beats
// follows tempo changes. A grid of 0 beats or less gives 0.
double grid_distance(const Options& options, double t) {
  if (options.grid_beats <= 0) return 0.0;
  const tempo::TempoMap& m = options.tempo;
  return t - m.beat_to_sec(m.snap_beat(m.sec_to_beat(std::max(t, 0.0)), options.grid_beats));
}

namespace {

// Missing sound: the runs of 8 frames or more where the others sound and this take does not
// (or sounds far below them).
std::vector<std::pair<std::size_t, std::size_t>> missing_runs(const TakeTrack& t,
                                                              const std::vector<TakeTrack>& tr,
                                                              const std::vector<std::size_t>& others,
                                                              const PhraseInput& in, std::size_t sf,
                                                              std::size_t st) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::optional<std::size_t> run_from;
  const auto close_run = [&](std::size_t b) {
    if (run_from && b - *run_from >= 8) runs.emplace_back(*run_from, b);
    run_from.reset();
  };
  for (std::size_t k = sf; k < st; ++k) {
    bool missing = false;
    if (in.consensus[k]) {
      if (!covers(t, k)) {
        missing = true;
      } else if (!others.empty()) {
        std::vector<double> rel;
        for (std::size_t o : others) {
          // Levels are compared relative to each take's ref_level, so a quietly recorded take is
          // not called missing for its gain alone. If the others' median is 0.5, this take must
          // stay at 0.063 or more.
          if (covers(tr[o], k)) rel.push_back(tr[o].levels[k] / tr[o].ref_level);
        }
        const double m = median(rel);
        missing = !t.mask[k] || t.levels[k] / t.ref_level < 0.126 * m;
      }
    }
    if (missing && !run_from) run_from = k;
    if (!missing) close_run(k);
  }
  close_run(st);
  return runs;
}

// What the timing leaves for the rest: the take's offsets from the others' onsets (its first
// sound counted twice), and those 25 ms or more off.
struct TimingFinds {
  std::vector<double> consensus, off;
};

// Timing: against the other takes' onsets and against the grid, weighed by the material.
TimingFinds take_timing(std::size_t me, const std::vector<std::size_t>& others,
                        const std::vector<std::optional<double>>& firsts, const Phrase& ph,
                        const PhraseInput& in, Cell& cell) {
  const std::vector<TakeTrack>& tr = in.tracks;
  const TakeTrack& t = tr[me];
  const double s0 = in.frames.start;
  std::vector<double> events;
  for (double o : t.onsets) {
    const double at = s0 + o;
    if (at >= ph.sounds_from - 0.1 && at < ph.sounds_to) events.push_back(at);
  }
  std::vector<double> C;
  for (double e : events) {
    std::vector<double> got;
    for (std::size_t o : others) {
      if (auto x = nearest_onset(tr[o], s0, e)) got.push_back(*x);
    }
    // An onset counts when at least half of the other takes have one near it; the offset is above
    // 0 when this take is late.
    if (!others.empty() && 2 * got.size() >= others.size()) C.push_back(e - median(got));
  }
  if (firsts[me]) {
    std::vector<double> of;
    for (std::size_t o : others) {
      if (firsts[o]) of.push_back(*firsts[o]);
    }
    if (!of.empty()) {
      const double d = *firsts[me] - median(of);
      C.push_back(d);
      C.push_back(d);
    }
    events.push_back(*firsts[me]);
  }
  std::vector<double> G;
  if (in.options.grid_seconds > 0) {
    for (double e : events) G.push_back(grid_distance(in.options, in.options.origin + e - in.grid_offset));
  }
  // The offsets from the others use RMS, which stresses large misses, and the grid uses the mean
  // distance: 10 and 50 ms give 36 by RMS and 30 by mean.
  double rC = 0;
  for (double c : C) rC += c * c;
  rC = C.empty() ? 0.0 : std::sqrt(rC / static_cast<double>(C.size())) * 1000;
  double aG = 0;
  for (double g : G) aG += std::abs(g);
  aG = G.empty() ? 0.0 : aG / static_cast<double>(G.size()) * 1000;
  const double cs = in.material.consensus_share();
  const double gs = in.material.grid_share();
  if (!C.empty() && !G.empty()) {
    // The shares blend the two errors: 40 and 20 ms at shares 3 to 1 give 35. timing_ms keeps the
    // sign, so early and late events can cancel there while timing_error stays high.
    cell.timing_error = (cs * rC + gs * aG) / (cs + gs);
    cell.timing_ms = mean(C) * 1000;
  } else if (!C.empty()) {
    cell.timing_error = rC;
    cell.timing_ms = mean(C) * 1000;
  } else if (!G.empty()) {
    cell.timing_error = aG;
    cell.timing_ms = mean(G) * 1000;
  }
  std::vector<double> off;
  for (double c : C) {
    if (std::abs(c) >= 0.025) off.push_back(c);
  }
  return {std::move(C), std::move(off)};
}

// Score: pitch, timing and consistency weighed, less the penalties for missing sound, pops,
// clipping and noise.
void score_cell(const PhraseInput& in, Cell& cell) {
  double W = 0;
  double E = 0;
  if (cell.pitch_cents) {
    // 40 cents is full error. The worst note counts at 0.9, so one bad note is not averaged away:
    // a mean of 12 and a worst of 30 give 27 / 40 = 0.675. measure_pitch sets pitch_error together
    // with pitch_cents.
    const double err = std::min(1.0, std::max(*cell.pitch_error, 0.9 * std::abs(*cell.pitch_cents)) / 40);
    W += in.pitch_weight;
    E += in.pitch_weight * err;
  }
  if (cell.timing_error) {
    W += in.timing_weight;
    E += in.timing_weight * std::min(1.0, *cell.timing_error / 50);
  }
  W += in.consistency_weight;
  E += in.consistency_weight * std::min(1.0, std::abs(cell.level_db) * 0.125);
  // Weights of pitch or timing without a measurement are not in W, so the remaining parts share
  // the full 100.
  const double base = W > 0 ? 100 * (1 - E / W) : 100.0;
  double penalty = 45 * std::min(cell.missing_seconds / 0.35, 1.0);
  if (cell.pops > 0) penalty += 35 + 5 * static_cast<double>(std::min<std::uint64_t>(cell.pops - 1, 2));
  if (cell.clipped) penalty += 40;
  // Noise costs nothing up to 8 dB above the median, 7.5 at 14 dB and 15 from 20 dB.
  penalty += 15 * std::clamp((cell.noise_db - 8) / 12, 0.0, 1.0);
  cell.score = std::max(base - penalty, 0.0);
}

// The timing's reason: a steady offset, else the events off the others in the direction most
// are, else loose timing.
void timing_reason(const PhraseInput& in, const Cell& cell, const std::vector<double>& off,
                   std::vector<std::string>& why) {
  if (cell.timing_ms && std::abs(*cell.timing_ms) >= 20) {
    why.push_back(
        fmt::format("{:.0f} ms {}", std::abs(*cell.timing_ms), *cell.timing_ms > 0 ? "late" : "early"));
  } else if (!off.empty()) {
    std::size_t positive = 0;
    for (double o : off) positive += o > 0 ? 1 : 0;
    // A tie counts as late. Offsets of 30, 40 and -30 ms report 2 events about 35 ms late; the
    // early one is left out.
    const bool late = 2 * positive >= off.size();
    std::vector<double> K;
    for (double o : off) {
      if ((o > 0) == late) K.push_back(std::abs(o));
    }
    why.push_back(fmt::format("{} {}{} about {:.0f} ms {}", K.size(), in.material.timing_word(),
                              K.size() == 1 ? "" : "s", mean(K) * 1000, late ? "late" : "early"));
  } else if (cell.timing_error && *cell.timing_error >= 30) {
    why.push_back(fmt::format("timing loose (about {:.0f} ms off)", *cell.timing_error));
  }
}

// Reasons: the worst pitch, the timing, each missing run, the pops, clipping, noise and level;
// "clean" when there is none.
void cell_reasons(const PhraseInput& in, const std::optional<PitchFinding>& worst,
                  const std::vector<double>& off,
                  const std::vector<std::pair<std::size_t, std::size_t>>& runs,
                  const std::vector<double>& pop_times, std::size_t sf, std::size_t st, Cell& cell) {
  const double origin = in.options.origin;
  const double s0 = in.frames.start;
  std::vector<std::string>& why = cell.reasons;
  if (in.pitch_weight > 0 && cell.pitch_cents && worst) {
    const double pc = *cell.pitch_cents;
    const std::string prefix = worst->duration >= 0.6 ? "the held " : "";
    const double at = origin + worst->time;
    if (std::abs(pc) >= 60 && worst->own != worst->other) {
      why.push_back(fmt::format("sings {} where the other takes sing {} at {:.1f} s", note_name(worst->own),
                                note_name(worst->other), at));
    } else if (std::abs(pc) >= 15) {
      why.push_back(fmt::format("{:.0f} cents {} on {}{} at {:.1f} s", std::abs(pc),
                                pc >= 0 ? "sharp" : "flat", prefix, note_name(worst->other), at));
    }
  }
  timing_reason(in, cell, off, why);
  for (const auto& [a, b] : runs) {
    const double d = static_cast<double>(b - a) * k_frame;
    const double at = origin + s0 + static_cast<double>(a) * k_frame;
    // The end is tested first, so a run over the whole window reads as a cut-off.
    if (b + 2 >= st) {
      why.push_back(fmt::format("cuts off {:.2f} s early at {:.1f} s", d, at));
    } else if (a <= sf + 2) {
      why.push_back(fmt::format("first {:.2f} s missing at {:.1f} s", d, at));
    } else {
      why.push_back(fmt::format("a word missing: drops out for {:.2f} s at {:.1f} s", d, at));
    }
  }
  for (double p : pop_times) why.push_back(fmt::format("pop at {:.2f} s", origin + p));
  if (cell.clipped) why.push_back("clipped");
  if (cell.noise_db > 8)
    why.push_back(fmt::format("noisier than the other takes (+{:.0f} dB floor)", cell.noise_db));
  if (std::abs(cell.level_db) >= 3) {
    why.push_back(fmt::format("{:.0f} dB {} than the other takes", std::abs(cell.level_db),
                              cell.level_db < 0 ? "quieter" : "louder"));
  }
  if (why.empty()) why.push_back("clean");
}

}  // namespace

void judge(const Phrase& ph, const PhraseInput& in, std::vector<Cell>& cells) {
  const std::vector<TakeTrack>& tr = in.tracks;
  const Frames& fr = in.frames;
  const std::size_t sf = fr.at(ph.sounds_from);
  const std::size_t st = fr.at(ph.sounds_to);
  const std::size_t ps = fr.at(ph.start);
  const std::size_t pe = fr.at(ph.end);
  std::vector<std::size_t> sounding;
  for (std::size_t k = sf; k < st; ++k) {
    if (in.consensus[k]) sounding.push_back(k);
  }
  const double S = static_cast<double>(sounding.size()) * k_frame;

  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < tr.size(); ++i) {
    if (tr[i].usable) usable.push_back(i);
  }
  std::vector<std::optional<double>> firsts(tr.size());
  std::vector<std::optional<double>> levels(tr.size());
  std::vector<std::optional<double>> noises(tr.size());
  std::vector<double> lv;
  std::vector<double> nv;
  for (std::size_t i : usable) {
    firsts[i] = first_sound(tr[i], in, sf, st, ps);
    levels[i] = level_of(tr[i], sounding);
    noises[i] = noise_of(tr[i], ps, pe);
    if (levels[i]) lv.push_back(*levels[i]);
    if (noises[i]) nv.push_back(*noises[i]);
  }
  // The medians include the take being judged. They are used below only for a take with its own
  // value, so the list behind them is not empty there.
  const double median_level = median(lv);
  const double median_noise = median(nv);

  for (std::size_t me : usable) {
    const TakeTrack& t = tr[me];
    Cell& cell = cells[me];
    std::vector<std::size_t> others;
    for (std::size_t o : usable) {
      if (o != me) others.push_back(o);
    }
    std::vector<std::pair<std::size_t, std::size_t>> runs = missing_runs(t, tr, others, in, sf, st);
    const TimingFinds timing = take_timing(me, others, firsts, ph, in, cell);

    // Missing seconds, forgiving a late start.
    const double mu = mean(timing.consensus);
    // A late start already counts as timing, so a gap at the start is forgiven up to 1.6 times the
    // mean lateness plus 0.03 s: 0.1 s late forgives 0.19 s. This must precede the sum and the
    // reasons below.
    if (mu > 0) {
      std::erase_if(runs, [&](const auto& r) {
        return r.first <= sf + 2 && static_cast<double>(r.second - r.first) * k_frame <= 1.6 * mu + 0.03;
      });
    }
    for (const auto& r : runs) cell.missing_seconds += static_cast<double>(r.second - r.first) * k_frame;
    // Missing four fifths of the expected sound, or having no level, makes the cell empty; with no
    // sound expected it is not.
    cell.empty = S > 0 && (cell.missing_seconds >= 0.8 * S || !levels[me]);

    cell.level_db = levels[me] ? *levels[me] - median_level : 0.0;
    cell.noise_db = noises[me] ? *noises[me] - median_noise : 0.0;

    std::vector<double> pop_times;
    pops_and_clips(t, ph, in, cell, pop_times);
    std::optional<PitchFinding> worst;
    measure_pitch(me, others, ph, in, cell, worst);

    // choose charges an empty cell 1000, so a score of 0 and a single reason replace the scoring.
    // Measured fields such as pops stay filled.
    if (cell.empty) {
      cell.score = 0;
      cell.reasons = {"nothing sung here"};
      continue;
    }
    score_cell(in, cell);
    cell_reasons(in, worst, timing.off, runs, pop_times, sf, st, cell);
  }
}

}  // namespace takes::score
