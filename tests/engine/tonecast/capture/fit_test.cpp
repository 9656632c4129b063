// Fitting against a known rig of our own: the voicing, gain and cabinet come back; the
// report's figures and the search's edges.

#include "engine/tonecast/capture/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/render.h"
#include "engine/tonecast/capture/bench.h"

namespace {

namespace fit = tonecast::fit;
namespace feat = tonecast::feat;
using tonecast::Instrument;

// Makes targets whose rig and cabinet are known, then checks what the fitter recovers from them.
// known_rig renders a generated DI through a candidate and a cabinet curve and keeps the
// excitation, the measured features and the curve. The fitting tests put the features, an
// excitation and equal band weights into a Problem, which goes to fit or eval_all. Both take a
// cancel flag and a progress callback that worker threads may call, so callbacks that collect
// values lock a mutex. The remaining tests call the cabinet and score helpers directly.
struct Known {
  tonecast::excite::Excitation ex;
  feat::Features target;
  std::array<float, 60> cab{};
};

// A DI through a candidate rig and a cabinet curve of our own.
Known known_rig(const fit::Cand& cand, double seconds) {
  Known k;
  k.ex.audio = tonecast::bench::performance(1, 6, 48000, seconds);
  k.ex.label = "di";
  const auto curve = tonecast::cab::curve_of(tonecast::cab::model_filters(1), -60, 12);
  // The length comes from curve, so curve_of must give no more than the 60 values k.cab holds.
  std::copy(curve.begin(), curve.end(), k.cab.begin());
  const tonecast::Rig rig = fit::cand_rig(Instrument::guitar, cand);
  const auto pre = tonecast::rig::render_pre(rig, k.ex.audio, 48000);
  const auto out = tonecast::cab::convolve(pre, tonecast::cab::min_phase(k.cab, 1024, 48000));
  // Only these features reach the fitter as its target; the candidate and the curve stay behind
  // for comparison.
  k.target = feat::features(out, false, std::nullopt, 48000);
  return k;
}

TEST(TonecastFit, RecoversAKnownRig) {
  const tonecast::Rig crunch = tonecast::Rig::starter(Instrument::guitar, "crunch");
  // The fields run voicing, gain, tight, push, sag, low clean; the shorter brace lists in the
  // later tests follow the same order.
  const fit::Cand truth{"crunch",
                        26,
                        float(crunch.tight_hz),
                        float(crunch.push_db),
                        float(crunch.sag),
                        float(crunch.low_clean)};
  const Known k = known_rig(truth, 4.5);
  std::array<float, 60> w;
  w.fill(1.0f);
  const fit::Problem p = fit::Problem::make(Instrument::guitar, k.target, w, k.ex);
  std::atomic<bool> cancel{false};
  std::vector<float> seen;
  std::mutex m;
  const auto r = fit::fit(
      p,
      [&](float f) {
        // push_back is not safe from several threads at once. The reads after fit returns take no
        // lock, so they rely on no callback still running by then.
        std::lock_guard l(m);
        seen.push_back(f);
      },
      cancel);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->best.cand.voicing, "crunch");
  // Accepts 21.5 to 30.5 dB, which rules out a result left at 14, the next lower gain in the list
  // the tie test expects.
  EXPECT_NEAR(r->best.cand.gain_db, 26.0f, 4.5f);
  EXPECT_LT(r->best.score, 1.5f);
  EXPECT_LT(r->best.score, r->eq_only.score);
  EXPECT_GE(r->evals, 56u);
  EXPECT_EQ(seen.back(), 1.0f);
  // The derived cabinet follows the true one's shape over the guitar's range.
  const auto [lo, hi] = feat::range(false);
  // The mean difference is taken out first, so only the shape is judged: a derived curve 2 dB
  // higher in every band gives off = 2 and an error of 0. Both loops include hi, hence the + 1 in
  // the divisors.
  double off = 0;
  for (std::size_t i = lo; i <= hi; ++i) off += r->best.cab[i] - k.cab[i];
  off /= double(hi - lo + 1);
  double err = 0;
  for (std::size_t i = lo; i <= hi; ++i) err += std::pow(r->best.cab[i] - k.cab[i] - off, 2);
  EXPECT_LT(std::sqrt(err / double(hi - lo + 1)), 3.0);  // dB RMS; smoothing rounds its peaks
  const tonecast::Report rep = fit::report(p, *r, 1.0f);
  EXPECT_GE(rep.score, 85);
  EXPECT_EQ(rep.target_env.size(), 60u);
  EXPECT_EQ(rep.result_env.size(), 60u);
  EXPECT_EQ(rep.fitted_with, "di");
  const tonecast::Rig eq = fit::to_rig(p, r->eq_only, "x (EQ only)");
  EXPECT_EQ(eq.voicing, "linear");
  EXPECT_EQ(eq.gain_db, 0);
  EXPECT_EQ(eq.tight_hz, 20);
}

TEST(TonecastFit, CancelAfterTheGrid) {
  const Known k = known_rig({"clean", 8, 80, 0, 0.3f, 0}, 2);
  std::array<float, 60> w;
  w.fill(1.0f);
  const fit::Problem p = fit::Problem::make(Instrument::guitar, k.target, w, k.ex);
  // The flag is set before fit starts, and the result must be an error, not a partial match.
  std::atomic<bool> cancel{true};
  const auto r = fit::fit(p, nullptr, cancel);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cancelled");
}

// A silent DI renders the same through every setting: the tie falls to the first setting
// asked, whichever worker finished first, so the same capture gives the same rig every run.
TEST(TonecastFit, TiesGoToTheFirstSettingAsked) {
  tonecast::excite::Excitation ex;
  ex.audio.assign(24000, 0.0f);
  ex.label = "di";
  const Known k = known_rig({"crunch", 26, 80, 0, 0.3f, 0}, 1);
  std::array<float, 60> w;
  w.fill(1.0f);
  // Takes only the target from k; the excitation is the silent one, so each candidate renders
  // silence and scores the same against that target.
  const fit::Problem p = fit::Problem::make(Instrument::guitar, k.target, w, ex);
  std::atomic<bool> cancel{false};
  const auto r = fit::fit(p, nullptr, cancel);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_FALSE(r->alternatives.empty());
  // Exact equality is intended: a score that differed even slightly would be no tie, and the order
  // below would prove nothing.
  for (const fit::Eval& e : r->alternatives) ASSERT_EQ(e.score, r->best.score);
  EXPECT_EQ(r->best.cand.voicing, "clean");
  EXPECT_EQ(r->best.cand.gain_db, 2.0f);
  std::vector<std::pair<std::string_view, float>> alternatives;
  for (const fit::Eval& e : r->alternatives) alternatives.emplace_back(e.cand.voicing, e.cand.gain_db);
  std::vector<std::pair<std::string_view, float>> want;
  // Voicing is the outer loop and gain the inner one, 15 settings in all, so the first is clean at
  // 2 dB, the expected best.
  for (const std::string_view v : {"clean", "edge", "crunch", "high_gain", "fuzz"})
    for (const float g : {2.0f, 14.0f, 26.0f}) want.emplace_back(v, g);
  EXPECT_EQ(alternatives, want);
}

TEST(TonecastFit, DerivedCabinetOfSilence) {
  feat::Features silent;
  silent.envelope.fill(-200);
  std::array<float, 60> w;
  w.fill(1.0f);
  const auto c = fit::derive_cab(silent, silent, w, false);
  // The end is exclusive, so this copies bands 10 to 50, 41 values, and index 20 after sorting is
  // their median.
  std::vector<float> in_range(c.begin() + 10, c.begin() + 51);
  std::sort(in_range.begin(), in_range.end());
  EXPECT_NEAR(in_range[20], 0.0f, 1e-4f);
  for (const float v : c) {
    EXPECT_GE(v, -48.0f);
    EXPECT_LE(v, 24.0f);
  }
  // Only band 3 is masked in. Band 4 must come back as NaN, which needs isnan because NaN equals
  // nothing, itself included.
  std::array<bool, 60> mask{};
  mask[3] = true;
  const auto b = fit::blend_cab(mask, w, w, w, 0);
  EXPECT_TRUE(std::isnan(b[4]));
  EXPECT_EQ(b[3], 1.0f);
}

TEST(TonecastFit, MatchScores) {
  // Each row is loss, confidence, score. With no loss the score follows 55 + 45 times the
  // confidence, so 0.7 gives 86.5 before rounding; a confidence above 1 counts as 1, so 1.7 still
  // gives 100.
  const std::tuple<double, double, double> cases[] = {
      {0, 1, 100},
      {0, 0, 55},
      {9, 1, 37},
      {2, 0.8, 73},
      {0, 1.7, 100},
      // 86.5 in single precision rounds up; the same inputs widened land just below it.
      {0, 0.7f, 87},
      {9.65819931f, 0.5f, 27}};
  for (const auto& [loss, conf, want] : cases)
    EXPECT_EQ(tonecast::match_score(loss, conf), want) << loss << " " << conf;
}

// The workers share one counter: every setting is evaluated once, whichever worker takes it,
// and the progress reaches the whole; a cancel set before the start evaluates nothing.
TEST(TonecastFit, EverySettingIsEvaluatedOnce) {
  const Known k = known_rig({"clean", 8, 80, 0, 0.3f, 0}, 2);
  std::array<float, 60> w;
  w.fill(1.0f);
  const fit::Problem p = fit::Problem::make(Instrument::guitar, k.target, w, k.ex);
  const std::vector<float> gains = {2, 8, 14, 20, 26};
  std::vector<fit::Cand> cands;
  for (const float g : gains) cands.push_back({"clean", g, 80, 0, 0.3f, 0});
  std::mutex m;
  std::vector<float> reported;
  const fit::Progress progress = [&](float f) {
    std::lock_guard l(m);
    reported.push_back(f);
  };
  std::atomic<bool> cancel{false};
  std::atomic<std::size_t> done{0};
  const std::vector<fit::Eval> evals = fit::eval_all(p, cands, progress, cancel, done, 5.0f);
  std::vector<float> evaluated;
  for (const fit::Eval& e : evals) evaluated.push_back(e.cand.gain_db);
  // Workers may finish in any order, so the results are sorted before they are compared with
  // gains, which is written in ascending order.
  std::sort(evaluated.begin(), evaluated.end());
  EXPECT_EQ(evaluated, gains);
  EXPECT_EQ(done.load(), 5u);
  std::sort(reported.begin(), reported.end());
  // Each report is the finished count over the 5.0f passed in: 1 / 5 is 0.2, up to 5 / 5. A
  // setting counted twice or missed would break the list.
  EXPECT_EQ(reported, (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));

  cancel = true;
  // The first run left 5 here and five values in reported; without both resets the checks for zero
  // and empty would fail.
  done = 0;
  reported.clear();
  EXPECT_TRUE(fit::eval_all(p, cands, progress, cancel, done, 5.0f).empty());
  EXPECT_EQ(done.load(), 0u);
  EXPECT_TRUE(reported.empty());
}

}  // namespace
