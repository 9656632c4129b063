/*
 * Searches for the gain stage settings and cabinet curve that bring a rendered excitation closest
 * to a target's tone features. Problem::make prepares the weights; fit scores a grid of
 * candidates, refines the best seeds and adds an EQ-only reference. Each candidate goes through
 * Problem::eval, which renders the stages, derives a cabinet to close the remaining spectral gap
 * and measures the result. eval_all spreads these calls over threads that share the read-only
 * Problem, and in_asked_order undoes their completion order. to_rig and report turn the outcome
 * into a rig and its figures.
 */
#include "engine/tonecast/capture/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/render.h"
#include "engine/tonecast/scan/workers.h"

namespace tonecast::fit {
namespace {

// Rendering, features and impulse response all use this rate, so the excitation and audio given to
// measure must be at 48 kHz too.
constexpr float k_rate = 48000;
// Candidates hold views of these literals, which live as long as the program, so results stay
// valid after fit returns.
constexpr std::string_view k_guitar_voicings[] = {"clean", "edge", "crunch", "high_gain", "fuzz"};
constexpr std::string_view k_bass_voicings[] = {"clean", "grit", "driven"};

// The spectrum point nearest to a frequency, ties away from zero.
std::size_t point_of(float f) {
  return static_cast<std::size_t>(std::round(6.0f * std::log2(std::max(f, 1.0f) / 25.0f)));
}

// Weighted RMS of the envelope difference after its weighted mean is removed, so overall level
// does not count: a spectrum 6 dB below the target at every point scores 0.
float spec_error(const Problem& p, std::span<const float, 60> spectrum) {
  const auto [lo, hi] = feat::range(p.bass);
  float wsum = 0, off = 0;
  for (std::size_t i = lo; i <= hi; ++i) {
    wsum += p.weights[i];
    off += p.weights[i] * (p.target->envelope[i] - spectrum[i]);
  }
  const float W = std::max(wsum, 1e-6f);
  off /= W;
  float e = 0;
  for (std::size_t i = lo; i <= hi; ++i) {
    const float d = p.target->envelope[i] - spectrum[i] - off;
    e += p.weights[i] * d * d;
  }
  return std::sqrt(e / W);
}

bool score_less(const Eval& a, const Eval& b) {
  // Total order of floats: NaN scores sort last.
  const bool an = std::isnan(a.score), bn = std::isnan(b.score);
  if (an || bn) return !an && bn;
  return a.score < b.score;
}

// Evaluations come back in completion order; put them back in the order they were asked for,
// so that ties between equal scores fall the same way on every run.
std::vector<Eval> in_asked_order(std::span<const Cand> asked, const std::vector<Eval>& evals) {
  // Exact float comparison works because each Eval carries a copy of its candidate. Candidates
  // that a cancel left unevaluated are dropped.
  std::vector<Eval> ordered;
  ordered.reserve(evals.size());
  for (const Cand& want : asked)
    for (const Eval& e : evals)
      if (e.cand.voicing == want.voicing && e.cand.gain_db == want.gain_db &&
          e.cand.push_db == want.push_db && e.cand.tight_hz == want.tight_hz && e.cand.sag == want.sag &&
          e.cand.low_clean == want.low_clean) {
        ordered.push_back(e);
        break;
      }
  return ordered;
}

Cand starter_cand(Instrument instrument, std::string_view voicing, float gain) {
  const Rig r = Rig::starter(instrument, voicing);
  return Cand{voicing, gain, float(r.tight_hz), float(r.push_db), float(r.sag), float(r.low_clean)};
}

}  // namespace

// Keeps pointers to target and excitation, so both must outlive the Problem. Each octave band gets
// the mean weight of its grid points: 80 to 160 Hz covers points 10 to 15. squash_db stays empty,
// which turns the penalty in eval off.
Problem Problem::make(Instrument instrument, const feat::Features& target, std::span<const float, 60> weights,
                      const excite::Excitation& excitation) {
  Problem p;
  p.target = &target;
  p.excitation = &excitation;
  p.bass = instrument == Instrument::bass;
  std::copy(weights.begin(), weights.end(), p.weights.begin());
  float top = -200;
  for (const float v : target.envelope) top = std::max(top, v);
  const float base = p.bass ? 40.0f : 80.0f;
  for (std::size_t b = 0; b < 6; ++b) {
    const std::size_t start = std::min<std::size_t>(point_of(base * float(1 << b)), 59);
    const std::size_t end = std::clamp<std::size_t>(point_of(base * float(2 << b)), start + 1, 60);
    float sum = 0, band_top = -200;
    for (std::size_t i = start; i < end; ++i) {
      sum += p.weights[i];
      band_top = std::max(band_top, target.envelope[i]);
    }
    // A band whose loudest point lies more than 45 dB under the target's peak gets no weight, so
    // near-silent octaves do not steer the fit.
    p.band_weights[b] = band_top < top - 45 ? 0.0f : sum / float(end - start);
  }
  return p;
}

// Fields a candidate does not carry come from the clean starter, whatever the voicing. Cabinet and
// level stay neutral until to_rig fills them in.
Rig cand_rig(Instrument instrument, const Cand& c) {
  Rig r = Rig::starter(instrument, "clean");
  r.voicing = std::string(c.voicing);
  r.gain_db = c.gain_db;
  r.tight_hz = c.tight_hz;
  r.push_db = c.push_db;
  r.sag = c.sag;
  r.low_clean = c.low_clean;
  r.cab_db.assign(k_curve_points, 0.0f);
  r.level_db = 0;
  return r;
}

float level_at(const Problem& p, const Rig& rig, float gain) {
  const auto& audio = p.excitation->audio;
  std::vector<float> x(audio.begin(),
                       audio.begin() + std::ptrdiff_t(std::min<std::size_t>(audio.size(), 144000)));
  for (float& v : x) v *= gain;
  return excite::active_rms_db(rig::render_pre(rig, x, k_rate));
}

// With w = 0.75, target 4, ref 0 and offset 2 a point becomes 3 + 0.5 = 3.5. The NaN points must
// be filled before the curve is used.
std::array<float, 60> blend_cab(std::span<const bool, 60> mask, std::span<const float, 60> w,
                                std::span<const float, 60> target, std::span<const float, 60> ref,
                                float offset) {
  std::array<float, 60> out;
  for (std::size_t i = 0; i < 60; ++i)
    out[i] = mask[i] ? w[i] * target[i] + (1 - w[i]) * (ref[i] + offset) : std::nanf("");
  return out;
}

// The cabinet is the dB gap between target and stage output at each grid point, pulled towards the
// starter cabinet's shape where the weight is low.
std::array<float, 60> derive_cab(const feat::Features& target, const feat::Features& pre,
                                 std::span<const float, 60> w, bool bass) {
  const auto [lo, hi] = feat::range(bass);
  float tmax = -200, rmax = -200;
  for (std::size_t i = 0; i < 60; ++i) {
    tmax = std::max(tmax, target.envelope[i]);
    rmax = std::max(rmax, pre.envelope[i]);
  }
  std::array<bool, 60> usable{};
  std::array<float, 60> diff{}, ref{};
  const std::vector<float> shape =
      cab::curve_of(cab::starter_cab(bass ? Instrument::bass : Instrument::guitar), -60.0f, 12.0f);
  for (std::size_t i = 0; i < 60; ++i) {
    // Adding 3 to i avoids unsigned wrap, since lo is 2 for bass. Guitar may use points 7 to 54;
    // points far below either side's own peak are left out, as their difference says little.
    usable[i] = i + 3 >= lo && i <= hi + 4 && pre.envelope[i] > rmax - 60 && target.envelope[i] > tmax - 70;
    diff[i] = target.envelope[i] - pre.envelope[i];
    ref[i] = shape[i];
  }
  float wsum = 0, acc = 0;
  for (std::size_t i = lo; i <= hi; ++i) {
    if (!usable[i]) continue;
    wsum += w[i];
    acc += w[i] * (diff[i] - ref[i]);
  }
  // Lifts the starter shape to the average level of the measured difference, so the two can be
  // blended point by point.
  const float offset = wsum > 0 ? acc / wsum : 0.0f;
  std::array<float, 60> c = blend_cab(usable, w, diff, ref, offset);
  const auto first = std::find(usable.begin(), usable.end(), true);
  if (first == usable.end()) {
    for (std::size_t i = 0; i < 60; ++i) c[i] = ref[i] + offset;
  } else {
    const std::size_t f = std::size_t(first - usable.begin());
    // Runs downwards because each point builds on the one above it; 5 dB per point is 30 dB per
    // octave. Above the last usable point the fall is 24 dB per octave.
    for (std::size_t i = f; i-- > 0;) c[i] = c[i + 1] - 5;
    std::size_t last = 59;
    while (!usable[last]) --last;
    for (std::size_t i = last + 1; i < 60; ++i) c[i] = c[i - 1] - 4;
    // Ascending order carries the last usable value through a gap of any width. Together with the
    // two slopes this leaves no masked NaN for the smoothing and the sort.
    for (std::size_t i = f + 1; i < last; ++i)
      if (!usable[i]) c[i] = c[i - 1];
  }
  std::array<float, 60> s;
  for (std::size_t i = 0; i < 60; ++i)
    s[i] = 0.25f * c[i == 0 ? 0 : i - 1] + 0.5f * c[i] + 0.25f * c[i == 59 ? 59 : i + 1];
  std::vector<float> in_range(s.begin() + std::ptrdiff_t(lo), s.begin() + std::ptrdiff_t(hi + 1));
  std::sort(in_range.begin(), in_range.end());
  const float median = in_range[in_range.size() / 2];
  for (float& v : s) v = std::clamp(v - median, -48.0f, 24.0f);
  return s;
}

// Each candidate gets its own derived cabinet before it is scored, so the score mostly reflects
// what a curve cannot mend: dynamics, crest and density.
Eval Problem::eval(const Cand& cand) const {
  Eval e;
  e.cand = cand;
  const Rig rig = cand_rig(instrument(), cand);
  const std::vector<float> pre = rig::render_pre(rig, excitation->audio, k_rate);
  const feat::Features fpre = feat::features(pre, bass, std::nullopt, k_rate);
  e.cab = derive_cab(*target, fpre, weights, bass);
  const std::vector<float> ir = cab::min_phase(e.cab, bass ? 2048 : 1024, k_rate);
  const Measure m = measure(cab::convolve(pre, ir));
  e.dist = m.dist;
  e.spectrum = m.spectrum;
  e.spec_err = m.spec_err;
  if (squash_db) {
    // The two inputs are 12 dB apart, so stages that pass this on unchanged give s near 0, and
    // stages whose output rises by 4 dB give 8. Against a squash_db of 5 that costs 2.5 × (3 - 1)
    // = 5.
    const float s = std::clamp(level_at(*this, rig, 0.5f) - level_at(*this, rig, 2.0f) + 12.0f, -3.0f, 15.0f);
    e.penalty = 2.5f * std::max(std::fabs(s - *squash_db) - 1.0f, 0.0f);
  }
  e.score = e.penalty + m.score;
  // The gain that brings the convolved output to -20 dB.
  e.level_db = -20.0f - m.level_db;
  return e;
}

Measure Problem::measure(std::span<const float> audio) const {
  const feat::Features f = feat::features(audio, bass, std::nullopt, k_rate);
  Measure m;
  m.dist = feat::distance(*target, f, band_weights);
  m.spectrum = f.envelope;
  m.spec_err = spec_error(*this, f.envelope);
  m.score = m.dist.total + 0.5f * m.spec_err;
  m.level_db = f.level_db;
  return m;
}

// Results come in completion order and may be fewer than cands after a cancel. done belongs to the
// caller and runs on across calls, so progress covers the whole fit.
std::vector<Eval> eval_all(const Problem& problem, std::span<const Cand> cands, const Progress& progress,
                           const std::atomic<bool>& cancel, std::atomic<std::size_t>& done, float total) {
  std::vector<Eval> out;
  std::mutex out_mutex;
  std::atomic<std::size_t> next{0};
  const std::size_t workers = std::min(tonecast::worker_limit(), std::max<std::size_t>(cands.size(), 1));
  tonecast::run_chunks(
      workers,
      [&](std::size_t, std::size_t, std::size_t) {
        // Threads claim indices from a shared counter, so a slow candidate holds up just its own
        // thread. An evaluation already begun is finished despite a cancel.
        for (std::size_t i = next.fetch_add(1); i < cands.size() && !cancel.load(); i = next.fetch_add(1)) {
          Eval e = problem.eval(cands[i]);
          {
            std::lock_guard lock(out_mutex);
            out.push_back(std::move(e));
          }
          const std::size_t d = done.fetch_add(1) + 1;
          if (progress) progress(float(d) / total);
        }
      },
      workers);
  return out;
}

util::Result<FitResult> fit(const Problem& problem, const Progress& progress,
                            const std::atomic<bool>& cancel) {
  const Instrument instr = problem.instrument();
  // Tests of a capture's path (its stages, report and landing, not how close its match comes)
  // set TEMBRIX_TONECAST_COARSE_FIT: the grid keeps four gains of each voicing and only the
  // best seed is refined, in one pass; about a quarter of the renders.
  const bool coarse = std::getenv("TEMBRIX_TONECAST_COARSE_FIT") != nullptr;
  std::vector<Cand> grid;
  const std::span<const std::string_view> voicings =
      problem.bass ? std::span<const std::string_view>(k_bass_voicings) : k_guitar_voicings;
  // Gains run from 2 to 62 dB in steps of 6, which makes 55 guitar or 33 bass candidates; the
  // coarse grid has 2, 20, 38 and 56 dB.
  for (const std::string_view v : voicings)
    for (int i = 0; i <= 10; i += coarse ? 3 : 1) grid.push_back(starter_cand(instr, v, float(i * 6 + 2)));
  // The refinement's renders as the progress counts them: twelve per seed and pass, and the
  // EQ-only reference.
  const std::size_t seed_count = coarse ? 1 : 3;
  const std::vector<float> steps = coarse ? std::vector<float>{3.0f} : std::vector<float>{3.0f, 1.5f};
  const float total = float(grid.size() + seed_count * steps.size() * 12 + 1);
  std::atomic<std::size_t> done{0};
  FitResult result;
  std::vector<Eval> evals = in_asked_order(grid, eval_all(problem, grid, progress, cancel, done, total));
  result.evals = grid.size();
  // Has to come before seeds.front(), as a cancelled grid may have left evals empty.
  if (cancel.load()) return util::fail("cancelled");
  std::stable_sort(evals.begin(), evals.end(), score_less);

  std::vector<Eval> seeds;
  for (const Eval& e : evals) {
    if (seeds.size() >= seed_count) break;
    // Grid gains are 6 dB apart, so a seed at 20 dB shuts out 14 and 26 dB of its voicing, and the
    // refinements start from distinct places.
    const bool near = std::any_of(seeds.begin(), seeds.end(), [&](const Eval& s) {
      return s.cand.voicing == e.cand.voicing && std::fabs(s.cand.gain_db - e.cand.gain_db) < 7;
    });
    if (!near) seeds.push_back(e);
  }
  for (const Eval& e : evals) {
    std::size_t same = 0;
    bool near = false;
    for (const Eval& a : result.alternatives) {
      if (a.cand.voicing != e.cand.voicing) continue;
      ++same;
      near = near || std::fabs(a.cand.gain_db - e.cand.gain_db) < 11;
    }
    if (same < 3 && !near) result.alternatives.push_back(e);
  }

  result.best = seeds.front();
  for (const Eval& seed : seeds) {
    Eval current = seed;
    for (const float step : steps) {
      // c refers into current, so current must keep its value until the last statement of the
      // pass; the neighbours and take both work from c.
      const Cand& c = current.cand;
      std::vector<Cand> nb;
      const auto with = [&](auto change) {
        Cand n = c;
        change(n);
        nb.push_back(n);
      };
      with([&](Cand& n) { n.gain_db = std::clamp(c.gain_db - step, 0.0f, 66.0f); });
      with([&](Cand& n) { n.gain_db = std::clamp(c.gain_db + step, 0.0f, 66.0f); });
      with([&](Cand& n) { n.push_db = std::clamp(c.push_db - 3, 0.0f, 12.0f); });
      with([&](Cand& n) { n.push_db = std::clamp(c.push_db + 3, 0.0f, 12.0f); });
      with([&](Cand& n) { n.tight_hz = std::clamp(c.tight_hz * 0.65f, 20.0f, 320.0f); });
      with([&](Cand& n) { n.tight_hz = std::clamp(c.tight_hz * 1.5f, 20.0f, 320.0f); });
      for (const float sag : {0.0f, 0.35f, 0.7f})
        if (std::fabs(sag - c.sag) > 0.05f) with([&](Cand& n) { n.sag = sag; });
      if (problem.bass)
        for (const float lc : {0.0f, 0.4f, 0.8f})
          if (std::fabs(lc - c.low_clean) > 0.05f) with([&](Cand& n) { n.low_clean = lc; });
      std::vector<Eval> pass = eval_all(problem, nb, progress, cancel, done, total);
      result.evals += nb.size();
      if (cancel.load()) return util::fail("cancelled");
      std::vector<Eval> ordered = in_asked_order(nb, pass);
      Cand combined = c;
      bool taken = false;
      // Each neighbour changes at most one field of c, so a differing field tells which ones to
      // compare. The best of them enters combined if it lowers the score by more than 0.02.
      const auto take = [&](auto field) {
        const Eval* best = nullptr;
        for (const Eval& e : ordered)
          if (field(e.cand) != field(c) && (best == nullptr || e.score < best->score)) best = &e;
        if (best != nullptr && best->score < current.score - 0.02f) {
          field(combined) = field(best->cand);
          taken = true;
        }
      };
      // The parentheses make decltype(auto) yield a reference, which lets one accessor both read a
      // const Cand and assign to combined.
      take([](auto& x) -> decltype(auto) { return (x.gain_db); });
      take([](auto& x) -> decltype(auto) { return (x.push_db); });
      take([](auto& x) -> decltype(auto) { return (x.tight_hz); });
      take([](auto& x) -> decltype(auto) { return (x.sag); });
      take([](auto& x) -> decltype(auto) { return (x.low_clean); });
      if (taken) {
        const Cand one[] = {combined};
        std::vector<Eval> comb = eval_all(problem, one, progress, cancel, done, total);
        ++result.evals;
        ordered.insert(ordered.end(), comb.begin(), comb.end());
      }
      // Changes that help alone can hurt together, so the combination competes with the single
      // steps, and current moves only to a lower score.
      const Eval* low = nullptr;
      for (const Eval& e : ordered)
        if (low == nullptr || e.score < low->score) low = &e;
      if (low != nullptr && low->score < current.score) current = *low;
    }
    if (current.score < result.best.score) result.best = current;
  }
  // A voicing outside the grid with no gain or push, so this score shows what the cabinet curve
  // reaches by itself.
  result.eq_only = problem.eval(Cand{"linear", 0, 20, 0, 0, 0});
  ++result.evals;
  if (progress) progress(1.0f);
  // The penalty steers the search but stays out of the returned scores, so it comes off only after
  // best is chosen. The alternatives keep their penalised order and may no longer ascend.
  for (Eval& e : result.alternatives) e.score -= e.penalty;
  result.best.score -= result.best.penalty;
  result.eq_only.score -= result.eq_only.penalty;
  return result;
}

Rig to_rig(const Problem& problem, const Eval& eval, std::string_view name) {
  Rig r = cand_rig(problem.instrument(), eval.cand);
  r.name = std::string(name);
  r.cab_db.assign(eval.cab.begin(), eval.cab.end());
  r.level_db = eval.level_db;
  return r;
}

// Expects the scores as fit returns them, without penalty. Each envelope is given relative to its
// own mean over the instrument's range, so level differences do not show.
Report report(const Problem& problem, const FitResult& result, float confidence) {
  const auto [lo, hi] = feat::range(problem.bass);
  const auto env = [lo = lo, hi = hi](std::span<const float, 60> spectrum) {
    float m = 0;
    for (std::size_t i = lo; i <= hi; ++i) m += spectrum[i];
    m /= float(hi - lo + 1);
    std::vector<float> out(60);
    for (std::size_t i = 0; i < 60; ++i)
      out[i] = float(round_to(std::clamp(spectrum[i] - m, -80.0f, 40.0f), 1));
    return out;
  };
  Report r;
  r.target_env = env(problem.target->envelope);
  r.result_env = env(result.best.spectrum);
  const float loss = result.best.score;
  r.score = match_score(loss, confidence);
  r.confidence = round_to(confidence, 3);
  r.env_err_db = round_to(result.best.spec_err, 3);
  r.dyn_err_db = round_to(double(result.best.dist.dynamics) + result.best.dist.crest, 3);
  r.density_err_db = round_to(result.best.dist.density, 3);
  r.eq_only_loss = round_to(result.eq_only.score, 3);
  r.loss = round_to(loss, 3);
  r.fitted_with = problem.excitation->label;
  r.scored = true;
  return r;
}

}  // namespace tonecast::fit
