// The learner's own network, model and band loss: sizes, initialisation, each kernel's exact
// gradient against central finite differences, packing, and learning a target made by a small
// known network.

#include "engine/tonecast/scan/learn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "engine/dsp/tonecast/learned.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/nam/amp_net.h"
#include "engine/tonecast/scan/dist.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/loss.h"
#include "tests/engine/tonecast/scan/song_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace tonecast::neural;

// Seeded noise, the same on each run with a given standard library. normal_distribution's sequence
// may differ between libraries, so the tests compare results with each other or with bounds, not
// with numbers recorded from one run.
std::vector<float> randn(std::size_t n, std::uint32_t seed, float sd) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0, sd);
  std::vector<float> x(n);
  for (float& v : x) v = g(rng);
  return x;
}

// Sums in double, so that the small differences between two nearly equal losses survive in the
// finite-difference checks. Stops at the end of the shorter span.
double dot(std::span<const float> a, std::span<const float> b) {
  double s = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) s += double(a[i]) * b[i];
  return s;
}

TEST(AmpNetwork, SizesLimitsAndInitialisation) {
  tonecast::neural::net::Arch def;
  EXPECT_EQ(def.params(), 739u);
  tonecast::neural::net::Arch gru{tonecast::neural::net::Kind::gru, 1, 8, 0, {}};
  EXPECT_EQ(gru.params(), 257u);
  EXPECT_TRUE(gru.valid());
  // Each entry breaks one limit: width 65, no inputs, 9 inputs, kernel 9, 17 dilations, dilation 0
  // and dilation 4097. The GRU above is valid with kernel 0 and no dilations, so the lower limits
  // on those two do not apply to that kind.
  for (auto bad : {tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 2, 65, 3, {1}},
                   tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 0, 6, 3, {1}},
                   tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 9, 6, 3, {1}},
                   tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 2, 6, 9, {1}},
                   tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 2, 6, 3,
                                               std::vector<std::size_t>(17, 1)},
                   tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 2, 6, 3, {0}},
                   tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 2, 6, 3, {4097}}})
    EXPECT_FALSE(bad.valid());
  EXPECT_EQ(def.init(0), def.init(0));
  EXPECT_NE(def.init(0), def.init(1));
  // The generator's first value for this seed lies where rounding through a double first
  // would land on a tie between two floats and round it the wrong way.
  const tonecast::neural::net::Arch one{tonecast::neural::net::Kind::tcn, 1, 1, 1, {1}};
  // The hexadecimal literal, about -0.2568, names one exact float, and the comparison has no
  // tolerance: a result one rounding step away fails.
  EXPECT_EQ(one.init(273605469)[0], -0x1.06fc74p-2f);

  // A fresh network outputs 0; only its head and output bias have a gradient.
  const auto w = def.init(3);
  const auto x = randn(200, 1, 0.3f);
  const std::span<const float> ins[] = {x, x};
  tonecast::neural::net::Tape tape;
  // Filled with 1 so that the zeros checked below must have been written by forward.
  std::vector<float> out(200, 1.0f);
  tonecast::neural::net::forward(def, w, ins, tape, out, 200);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  std::vector<float> g(def.params(), 0.0f);
  const auto dout = randn(200, 2, 1.0f);
  tonecast::neural::net::backward(def, w, ins, tape, dout, g, nullptr);
  // The last weights are the head, one per layer and channel, followed by a single output bias. A
  // fresh head is all zeros, so the output does not depend on what lies before it yet, and the
  // gradient of those earlier weights is exactly 0.
  const std::size_t head = def.params() - 1 - def.dilations.size() * def.width;
  for (std::size_t k = 0; k < head; ++k) ASSERT_EQ(g[k], 0.0f) << k;
  double head_sum = 0;
  for (std::size_t k = head; k < def.params(); ++k) head_sum += std::fabs(g[k]);
  EXPECT_GT(head_sum, 0.0);
  // Accumulated, never cleared.
  auto twice = g;
  // twice starts as a copy of the first gradient and the same tape is used again. The result must
  // be double: backward adds to what it finds and leaves the tape fit for another pass. Callers
  // therefore have to clear the gradient themselves between steps.
  tonecast::neural::net::backward(def, w, ins, tape, dout, twice, nullptr);
  for (std::size_t k = head; k < def.params(); ++k)
    EXPECT_NEAR(twice[k], 2 * g[k], 1e-4f * std::fabs(g[k]) + 1e-6f);
}

// loss = Σ dout · forward(w, inputs): the gradient against central differences, for the
// weights and the inputs.
void check_network(const tonecast::neural::net::Arch& a, std::uint32_t seed) {
  // Random weights instead of init's: a fresh network has a zero head, which would make nearly all
  // gradients 0 and the comparison empty.
  std::vector<float> w = randn(a.params(), seed, 0.3f);
  const std::size_t T = 48;
  std::vector<std::vector<float>> xs;
  for (std::size_t k = 0; k < a.inputs; ++k) xs.push_back(randn(T, seed + 10 + k, 0.5f));
  const auto dout = randn(T, seed + 20, 1.0f);
  // The scalar loss for any weights and inputs. Each call has its own tape, so no state passes
  // from one evaluation to the next.
  const auto value = [&](const std::vector<float>& wv, const std::vector<std::vector<float>>& in) {
    std::vector<std::span<const float>> sp(in.begin(), in.end());
    tonecast::neural::net::Tape tp;
    std::vector<float> o(T);
    tonecast::neural::net::forward(a, wv, sp, tp, o, T);
    return dot(o, dout);
  };
  std::vector<std::span<const float>> sp(xs.begin(), xs.end());
  tonecast::neural::net::Tape tape;
  std::vector<float> o(T);
  tonecast::neural::net::forward(a, w, sp, tape, o, T);
  std::vector<float> g(a.params(), 0.0f);
  std::vector<std::vector<float>> dx;
  // Passing &dx asks for the gradient with respect to the inputs as well; the test above passes
  // nullptr and gets the weights' gradient only.
  tonecast::neural::net::backward(a, w, sp, tape, dout, g, &dx);
  // A fairly large step: the outputs are floats, and a much smaller one would drown the difference
  // in rounding. Taking the difference on both sides cancels the error term that is linear in the
  // step.
  const float eps = 1e-2f;
  // Tries at most 60 weights spread over the whole range. With 257 weights the stride is 1 + 257 /
  // 60 = 5, which visits 52 of them.
  for (std::size_t k = 0; k < a.params(); k += 1 + a.params() / 60) {
    auto hi = w, lo = w;
    hi[k] += eps;
    lo[k] -= eps;
    const double fd = (value(hi, xs) - value(lo, xs)) / (2 * eps);
    // The tolerance is 0.02 absolute for slopes up to 1 and 2 % of the slope beyond that, so tiny
    // gradients are not held to a relative error that rounding alone would exceed.
    EXPECT_NEAR(g[k], fd, 2e-2 * std::max(1.0, std::fabs(fd))) << "weight " << k;
  }
  // Samples 0, 7, 14 and so on to 42 of the first input only; a second input is not perturbed
  // here.
  for (std::size_t n = 0; n < T; n += 7) {
    auto hi = xs, lo = xs;
    hi[0][n] += eps;
    lo[0][n] -= eps;
    const double fd = (value(w, hi) - value(w, lo)) / (2 * eps);
    EXPECT_NEAR(dx[0][n], fd, 2e-2 * std::max(1.0, std::fabs(fd))) << "input " << n;
  }
}

TEST(AmpNetwork, GradientsMatchFiniteDifferences) {
  // Both network kinds, with one and two inputs. The sequence is 48 samples long, so a dilation of
  // 60 has its older tap before the start for the whole run, where it must add nothing to the
  // output or to the gradient.
  check_network({tonecast::neural::net::Kind::tcn, 2, 3, 3, {1, 2, 5}}, 1);
  check_network({tonecast::neural::net::Kind::tcn, 1, 2, 2, {60}},
                2);  // the older tap reaches past the sequence
  check_network({tonecast::neural::net::Kind::gru, 2, 3, 0, {}}, 3);
}

// Training runs a forward and a backward pass for every segment of every step: once the tape
// and the caller's buffers have their sizes, a further pair allocates nothing.
TEST(AmpNetwork, RepeatedPassesAllocateNothing) {
  const tonecast::neural::net::Arch arches[] = {
      {tonecast::neural::net::Kind::tcn, 2, 3, 3, {1, 2, 5}},
      {tonecast::neural::net::Kind::gru, 2, 3, 0, {}},
  };
  for (const auto& a : arches) {
    const std::size_t T = 64;
    const auto w = a.init(7);
    const auto x0 = randn(T, 8, 0.5f), x1 = randn(T, 9, 0.5f), dout = randn(T, 10, 1.0f);
    const std::span<const float> ins[] = {x0, x1};
    tonecast::neural::net::Tape tape;
    std::vector<float> out(T), grad(a.params(), 0.0f);
    std::vector<std::vector<float>> dx;
    // The first pair of passes may allocate: it gives the tape and dx their sizes. out and grad
    // already have theirs.
    tonecast::neural::net::forward(a, w, ins, tape, out, T);
    tonecast::neural::net::backward(a, w, ins, tape, dout, grad, &dx);
    // Counting starts here, after the warm-up. Anything that allocates and is not part of the two
    // passes must stay outside this scope, or it is counted against them.
    test::AllocScope scope;
    tonecast::neural::net::forward(a, w, ins, tape, out, T);
    tonecast::neural::net::backward(a, w, ins, tape, dout, grad, &dx);
    EXPECT_EQ(scope.count(), 0u) << (a.kind == tonecast::neural::net::Kind::gru ? "gru" : "tcn");
  }
}

TEST(AmpNetwork, FirGradient) {
  const auto taps = randn(5, 4, 0.5f), x = randn(30, 5, 1.0f), dy = randn(30, 6, 1.0f);
  // The reference loss, Σ dy[n] · y[n] for a causal filter that takes samples before the start as
  // 0. It is linear in the taps and in the input, so a central difference is exact apart from
  // rounding, whatever the step.
  const auto y_of = [&](const std::vector<float>& t, const std::vector<float>& in) {
    double s = 0;
    for (std::size_t n = 0; n < in.size(); ++n)
      for (std::size_t i = 0; i < t.size() && i <= n; ++i) s += double(dy[n]) * t[i] * in[n - i];
    return s;
  };
  // dx starts at 9, not 0: the check below holds only if fir_backward overwrites it. dtaps starts
  // at 0.
  std::vector<float> dtaps(5, 0.0f), dx(30, 9.0f);
  tonecast::neural::net::fir_backward(taps, x, dy, dtaps, dx);
  for (std::size_t i = 0; i < 5; ++i) {
    auto hi = taps, lo = taps;
    hi[i] += 1e-2f;
    lo[i] -= 1e-2f;
    EXPECT_NEAR(dtaps[i], (y_of(hi, x) - y_of(lo, x)) / 2e-2, 1e-2);
  }
  for (std::size_t j = 0; j < 30; j += 5) {
    auto hi = x, lo = x;
    hi[j] += 1e-2f;
    lo[j] -= 1e-2f;
    EXPECT_NEAR(dx[j], (y_of(taps, hi) - y_of(taps, lo)) / 2e-2, 1e-2);
  }
}

TEST(LearnedModel, StartPackUnpackAndRest) {
  std::vector<float> cab(32, 0.0f);
  cab[0] = 1.0f;
  Model m = Model::start(tonecast::neural::net::Arch{}, cab, 5);
  EXPECT_EQ(m.in_gain, (std::vector<float>{6.0f, 1.0f}));
  // The 739 network weights come first and the 32 cabinet taps follow in the same vector.
  EXPECT_EQ(m.weights.size(), 739u + 32u);
  const tonecast::Learned l = m.pack();
  // The packed text carries no '=' padding, but unpack takes it with or without, as the padded
  // copy below shows.
  EXPECT_EQ(l.weights.find('='), std::string::npos);
  const auto back = Model::unpack(l);
  ASSERT_TRUE(back);
  // Exact equality: packing must not round the weights.
  EXPECT_EQ(back->weights, m.weights);
  tonecast::Learned padded = l;
  padded.weights += "==";
  EXPECT_TRUE(Model::unpack(padded));
  tonecast::Learned few = l;
  few.cab_taps = 15;
  EXPECT_FALSE(Model::unpack(few));

  // A network with a non-zero head and bias: after zero_rest silence renders as silence.
  for (std::size_t k = 700; k < 739; ++k) m.weights[k] = 0.1f;
  m.zero_rest();
  const std::vector<float> zeros(512, 0.0f);
  for (float v : m.render(zeros, zeros)) EXPECT_NEAR(v, 0.0f, 2e-3f);
}

TEST(BandLoss, ValuesAndGradient) {
  loss::BandLoss bl;
  bl.resolutions.emplace_back(1024, 512, false, 48000.0f);
  bl.resolutions.emplace_back(2048, 1024, false, 48000.0f);
  const auto target = randn(6144, 7, 0.2f);
  loss::BandWork work;
  std::vector<float> dy(target.size(), 0.0f);
  // No offsets and an output equal to the target: the loss is 0, and the gradient must be exactly
  // 0 too, with no not-a-number from a root taken at 0.
  EXPECT_FLOAT_EQ(bl.eval_offset(target, target, nullptr, work, dy, 1e-6f, 1.0f, nullptr), 0.0f);
  for (float v : dy) ASSERT_EQ(v, 0.0f);
  // A constant 1 dB offset on every band: √(0.25 + 1) − 0.5 per frame.
  std::vector<float> offsets(60, 1.0f);
  // An empty gradient span asks for the value alone.
  EXPECT_NEAR(bl.eval_offset(target, target, offsets.data(), work, {}, 1e-6f, 1.0f, nullptr), 0.618f, 1e-3);
  // Too short for a frame; silence under the threshold.
  EXPECT_FLOAT_EQ(bl.eval_offset(std::span(target).first(1023), std::span(target).first(1023), offsets.data(),
                                 work, {}, 1e-6f, 1.0f, nullptr),
                  0.0f);

  // Noise from another seed and at a lower level, so that the bands differ from the target's and
  // the loss has a slope to check.
  auto out = randn(6144, 8, 0.15f);
  std::fill(dy.begin(), dy.end(), 0.0f);
  std::vector<float> og(60, 0.0f);
  // The scale of 2 goes into both gradients, dy for the samples and og for the band offsets. value
  // evaluates at scale 1 and doubles the result, so the two sides compare like with like.
  bl.eval_offset(out, target, offsets.data(), work, dy, 1e-6f, 2.0f, og.data());
  const auto value = [&](const std::vector<float>& o, const std::vector<float>& off) {
    return 2.0 * bl.eval_offset(o, target, off.data(), work, {}, 1e-6f, 1.0f, nullptr);
  };
  const float eps = 1e-3f;
  for (std::size_t n = 600; n < 6000; n += 811) {
    auto hi = out, lo = out;
    hi[n] += eps;
    lo[n] -= eps;
    const double fd = (value(hi, offsets) - value(lo, offsets)) / (2 * eps);
    EXPECT_NEAR(dy[n], fd, 0.05 * std::fabs(fd) + 1e-3) << n;
  }
  // One low, one middle and one high band stand for the 60 offsets.
  for (std::size_t b : {10u, 30u, 50u}) {
    auto hi = offsets, lo = offsets;
    hi[b] += eps;
    lo[b] -= eps;
    EXPECT_NEAR(og[b], (value(out, hi) - value(out, lo)) / (2 * eps), 1e-3) << b;
  }
}

// The learner's yardstick in these tests: how far the output's tone features lie from the
// target's, and the output's level.
learn::Measure feature_measure(const std::vector<float>& target) {
  // The target's features are worked out once and held through a shared pointer, so copies of the
  // returned function share them and the function does not depend on the target vector's lifetime.
  // The six parts of the distance weigh the same.
  const auto want = std::make_shared<tonecast::feat::Features>(
      tonecast::feat::features(target, false, std::nullopt, 48000));
  return [want](std::span<const float> audio) {
    const auto f = tonecast::feat::features(audio, false, std::nullopt, 48000);
    std::array<float, 6> w;
    w.fill(1.0f);
    return learn::Measured{tonecast::feat::distance(*want, f, w).total, f.level_db};
  };
}

// A guitar part on its own, and a cabinet that passes it unchanged.
std::vector<float> guitar_alone(double seconds) {
  // The guitar plays from the first second to the last with bass and drums off, and the guitar's
  // own track is returned, not the stereo mix.
  scan_fixture::Plan p;
  p.seconds = seconds;
  p.guitar_from = 0;
  p.guitar_to = seconds;
  p.bass = p.drums = false;
  return scan_fixture::render(p).guitar;
}

std::vector<float> one_tap_cabinet() {
  std::vector<float> cab(16, 0.0f);
  cab[0] = 1.0f;
  return cab;
}

TEST(LearningLoop, LearnsATargetMadeByAKnownNetwork) {
  // The teacher: a small known network on top of the same fixed rig (here the DI itself as
  // base and a one-tap cabinet).
  const auto di = guitar_alone(8);
  const std::vector<float> cab = one_tap_cabinet();
  tonecast::neural::net::Arch small{tonecast::neural::net::Kind::tcn, 2, 3, 3, {1, 4}};
  Model teacher = Model::start(small, cab, 11);
  std::mt19937 rng(4);
  std::normal_distribution<float> g(0, 0.4f);
  // A fresh network outputs 0, so without this noise the target would be the base through the
  // cabinet and nothing would be left to learn. The loop stops at network_weights(), which keeps
  // the cabinet taps behind them unchanged.
  for (std::size_t k = 0; k < teacher.network_weights(); ++k) teacher.weights[k] += g(rng);
  learn::Material mat;
  mat.di = di;
  mat.base = di;
  mat.cab = cab;
  mat.target = teacher.render(di, di);
  const auto measure = feature_measure(mat.target);
  // Taken with the same function the learner is given, so the target level and the levels measured
  // during training are on one scale.
  mat.target_level_db = measure(mat.target).level_db;
  // The target was rendered from this very DI, sample for sample, which is what these two flags
  // state; they lead to the "true pair" mode checked below.
  mat.aligned = mat.true_pair = true;
  auto opt = learn::Options::with_steps(150);
  opt.arch = small;
  opt.seg_len = 8192;
  opt.batch = 4;
  opt.threads = 2;
  // 150 steps with a check each 25 leave room for several checkpoints on the way.
  opt.check_every = 25;
  std::atomic<bool> cancel{false};
  std::vector<float> seen;
  const auto outcome = learn::learn(
      mat, measure, opt, [&seen](float f, float) { seen.push_back(f); }, cancel);
  EXPECT_EQ(outcome.mode, "true pair");
  EXPECT_EQ(outcome.steps, 150u);
  EXPECT_TRUE(outcome.improved);
  // Asks for a drop of more than 10 % in the validation measure, not merely for some improvement.
  EXPECT_LT(outcome.best_validation, 0.9f * outcome.initial_validation)
      << outcome.initial_validation << " → " << outcome.best_validation;
  ASSERT_FALSE(seen.empty());
  // The progress callback's first argument runs from 0 at the start to 1 at the end.
  EXPECT_EQ(seen.front(), 0.0f);
  EXPECT_EQ(seen.back(), 1.0f);
  ASSERT_FALSE(outcome.history.empty());
  // The history opens with step 0, the score before any training, as the baseline for later
  // entries.
  EXPECT_EQ(outcome.history.front().first, 0u);
  EXPECT_EQ(outcome.history.front().second, outcome.initial_score);

  // An unaligned DI learns from the target's statistics alone; without the distribution
  // loss nothing is learned.
  mat.aligned = mat.true_pair = false;
  auto stats_opt = opt;
  stats_opt.steps = 20;
  // A null progress callback is accepted.
  const auto stats = learn::learn(mat, measure, stats_opt, nullptr, cancel);
  EXPECT_EQ(stats.mode, "statistics");
  EXPECT_EQ(stats.steps, 20u);
  // The DI is not lined up with the target, so it cannot be compared sample by sample. With the
  // distribution loss off as well, no loss remains and learn returns without taking a step.
  stats_opt.w_dist = 0;
  const auto none = learn::learn(mat, measure, stats_opt, nullptr, cancel);
  EXPECT_EQ(none.mode, "none");
  EXPECT_EQ(none.steps, 0u);
  EXPECT_FALSE(none.improved);
  // A set cancel flag stops at once.
  mat.aligned = mat.true_pair = true;
  // Set before the call, so learn has to look at the flag before its first step.
  cancel = true;
  const auto stopped = learn::learn(mat, measure, opt, nullptr, cancel);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.steps, 0u);
}

// The split between training and held-out material, the losses chosen by what the DIs are to
// the target, and keeping the last weights.
TEST(LearningLoop, HoldOutModesAndMeasuringTheBestAgain) {
  const auto di = guitar_alone(8);
  const std::vector<float> cab = one_tap_cabinet();
  learn::Material mat;
  mat.di = di;
  mat.base = di;
  mat.cab = cab;
  mat.target = di;
  // Heavy saturation: 0.5 becomes tanh(2) ≈ 0.96. The untrained model passes the DI unchanged and
  // so starts at a clear distance from this target.
  for (float& v : mat.target) v = std::tanh(4 * v);
  const auto measure = feature_measure(mat.target);
  mat.target_level_db = measure(mat.target).level_db;
  // With 0 steps learn only measures the starting point, which lets the split be examined without
  // training.
  auto opt = learn::Options::with_steps(0);
  opt.arch = tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 2, 3, 3, {1, 4}};
  opt.seg_len = 8192;
  opt.batch = 2;
  opt.threads = 2;
  std::atomic<bool> cancel{false};
  // Returns the starting validation measure and the starting score of the whole DI. They differ
  // when part of the material is held out and are equal when nothing is.
  const auto validation_at = [&](const learn::Material& m, float holdout) {
    auto o = opt;
    o.holdout = holdout;
    const auto out = learn::learn(m, measure, o, nullptr, cancel);
    EXPECT_EQ(out.steps, 0u);
    return std::pair{out.initial_validation, out.initial_score};
  };
  // Without a split the whole DI's measure validates; a fraction over a half counts as a half.
  const auto [v3, s3] = validation_at(mat, 0.3f);
  EXPECT_NE(v3, s3);
  EXPECT_EQ(validation_at(mat, 0.6f).first, validation_at(mat, 0.5f).first);
  EXPECT_NE(validation_at(mat, 0.5f).first, v3);
  // A negative fraction holds nothing out, so validation falls back to the score of the whole DI.
  const auto [vn, sn] = validation_at(mat, -0.1f);
  EXPECT_EQ(vn, sn);
  learn::Material short_mat = mat;
  // Four seconds are too short to split, so a fraction of 0.3 has no effect here, while it did on
  // the eight seconds above.
  short_mat.di.resize(4 * 48000);
  short_mat.base.resize(4 * 48000);
  short_mat.target.resize(4 * 48000);
  const auto [v4, s4] = validation_at(short_mat, 0.3f);
  EXPECT_EQ(v4, s4);

  // An unaligned DI with a second one lined up with the target: both losses train.
  opt.steps = 3;
  opt.w_band = 1;
  // The second DI is the one lined up with the target. It feeds the band loss, while the first DI
  // feeds the distribution loss.
  mat.second_di = di;
  mat.second_base = di;
  const auto both = learn::learn(mat, measure, opt, nullptr, cancel);
  EXPECT_EQ(both.mode, "pairs + statistics");
  EXPECT_EQ(both.steps, 3u);
  auto band_only = opt;
  band_only.w_dist = 0;
  EXPECT_EQ(learn::learn(mat, measure, band_only, nullptr, cancel).mode, "pairs");
  // The band loss is still switched on and second_base is still filled, but without a second DI
  // there is no pair to compare, and only the statistics remain.
  mat.second_di.clear();
  EXPECT_EQ(learn::learn(mat, measure, opt, nullptr, cancel).mode, "statistics");

  // The final weights kept: their measure closes the history.
  opt.keep_last = true;
  // A check each 50 steps never falls within a run of 3, so the entry for step 3 can only come
  // from measuring the final weights.
  opt.check_every = 50;
  const auto last = learn::learn(mat, measure, opt, nullptr, cancel);
  EXPECT_EQ(last.steps, 3u);
  ASSERT_GE(last.history.size(), 2u);
  EXPECT_EQ(last.history.back().first, 3u);
  EXPECT_EQ(last.history.back().second, last.best_score);
  // The rule for an improvement: validation must beat its starting value by the fraction min_gain.
  // Keeping the last weights does not relax it.
  EXPECT_EQ(last.improved, last.best_validation < last.initial_validation * (1 - opt.min_gain));
  // No checkpoint can pass a margin of 1, yet the final weights are kept whatever they score;
  // they do not count as an improvement.
  opt.min_gain = 1;
  const auto unchecked = learn::learn(mat, measure, opt, nullptr, cancel);
  EXPECT_EQ(unchecked.history.back(), std::make_pair(std::size_t{3}, unchecked.best_score));
  EXPECT_NE(unchecked.best_validation, unchecked.initial_validation);
  EXPECT_FALSE(unchecked.improved);
}

TEST(LearningLoop, AlignedRawFindsTheLag) {
  const auto a = randn(96000, 9, 0.3f);
  std::vector<float> b(96000, 0.0f);
  // b is a delayed by 480 samples, 10 ms at 48 kHz; the copy leaves out the last 480 samples of a
  // so that it ends exactly at the end of b.
  std::copy(a.begin(), a.end() - 480, b.begin() + 480);
  const auto self = learn::aligned_raw(a, a);
  ASSERT_TRUE(self);
  EXPECT_EQ(self->first, 0);
  EXPECT_NEAR(self->second, 1.0f, 0.01f);
  // A positive lag means that the second signal is the late one.
  EXPECT_EQ(learn::aligned_raw(a, b)->first, 480);
  // One sample less than a second at 48 kHz is too short to align.
  EXPECT_FALSE(learn::aligned_raw(std::span(a).first(47999), a));
}

}  // namespace

namespace {

loss::DistLoss small_dist() {
  loss::DistLoss d;
  d.resolutions.emplace_back(1024, 512, false, 48000.0f);
  d.resolutions.emplace_back(4096, 2048, false, 48000.0f);
  return d;
}

// Noise under a 220 Hz tone whose level swings slowly between 0.06 and 0.3. One swing takes about
// 18850 samples, so the 24000-sample targets hold a full one and their level statistics have a
// real spread.
std::vector<float> tone_burst(std::size_t n, std::uint32_t seed) {
  auto x = randn(n, seed, 0.05f);
  for (std::size_t i = 0; i < n; ++i)
    x[i] += float(0.3 * std::sin(2 * std::numbers::pi * 220.0 * double(i) / 48000) *
                  (0.6 + 0.4 * std::sin(double(i) / 3000.0)));
  return x;
}

// Every band and every octave weighted alike.
std::pair<std::array<float, 60>, std::array<float, 6>> even_weights() {
  std::pair<std::array<float, 60>, std::array<float, 6>> w;
  w.first.fill(1.0f);
  w.second.fill(1.0f);
  return w;
}

TEST(DistLoss, EqualStatisticsGiveTheFloorAndNoGradient) {
  const auto d = small_dist();
  const auto target = tone_burst(24000, 1);
  const auto stats = d.stats(target, std::nullopt);
  const auto weights = even_weights();
  const auto& q = weights.first;
  const auto& ow = weights.second;
  std::vector<std::vector<loss::DistWork>> work;
  std::vector<float> g(target.size(), 0.0f);
  const std::span<const float> segs[] = {target};
  // grads runs parallel to segs: one gradient span for each segment, of the same length.
  const std::span<float> grads[] = {g};
  const auto t = d.eval(segs, stats, q, ow, work, grads, 1.0f);
  // The spectrum term bottoms out at 0.1, not 0, when the statistics agree. The other terms
  // vanish, so this floor is the whole total.
  EXPECT_NEAR(t.spectrum, 0.1f, 1e-5);
  EXPECT_NEAR(t.dynamics, 0.0f, 1e-5);
  EXPECT_NEAR(t.crest, 0.0f, 1e-6);
  EXPECT_NEAR(t.total, 0.1f, 1e-5);
  for (float v : g) ASSERT_NEAR(v, 0.0f, 1e-6f);
  // A mask of zeros leaves nothing active in the target.
  const std::vector<std::uint8_t> none(100, 0);
  // With nothing active there is no spread to measure, and it takes the small value 0.01 instead
  // of 0.
  EXPECT_EQ(d.stats(target, std::span<const std::uint8_t>(none)).res[0].level_spread, 0.01f);
}

TEST(DistLoss, GradientMatchesFiniteDifferences) {
  const auto d = small_dist();
  const auto target = tone_burst(24000, 2);
  const auto stats = d.stats(target, std::nullopt);
  const auto weights = even_weights();
  const auto& q = weights.first;
  const auto& ow = weights.second;
  // Two segments of half the target's length and of different character: the loss compares
  // statistics, so neither has to match the target in length or line up with it.
  auto a = randn(12000, 3, 0.1f), b = tone_burst(12000, 4);
  for (float& v : b) v *= 0.5f;
  std::vector<std::vector<loss::DistWork>> work;
  // Takes both segments even when only one is perturbed, because the statistics are pooled over
  // the batch and each segment's gradient depends on the other.
  const auto total = [&](const std::vector<float>& x0, const std::vector<float>& x1) {
    const std::span<const float> segs[] = {x0, x1};
    return double(d.eval(segs, stats, q, ow, work, {}, 1.0f).total);
  };
  std::vector<float> ga(a.size(), 0.0f), gb(b.size(), 0.0f);
  const std::span<const float> segs[] = {a, b};
  const std::span<float> grads[] = {ga, gb};
  d.eval(segs, stats, q, ow, work, grads, 1.0f);
  const float eps = 2e-3f;
  double largest = 0;
  // Looks at the same positions as the loop below. Without this guard, gradients near 0 would pass
  // on the absolute tolerance of 0.002 alone.
  for (std::size_t n = 1500; n < 11000; n += 1733) largest = std::max(largest, double(std::fabs(ga[n])));
  EXPECT_GT(largest, 0.02);  // a gradient worth checking
  for (std::size_t n = 1500; n < 11000; n += 1733) {
    auto hi = a, lo = a;
    hi[n] += eps;
    lo[n] -= eps;
    const double fd = (total(hi, b) - total(lo, b)) / (2 * eps);
    EXPECT_NEAR(ga[n], fd, 0.05 * std::fabs(fd) + 2e-3) << n;
    auto hb = b, lb = b;
    hb[n] += eps;
    lb[n] -= eps;
    const double fdb = (total(a, hb) - total(a, lb)) / (2 * eps);
    EXPECT_NEAR(gb[n], fdb, 0.05 * std::fabs(fdb) + 2e-3) << n;
  }
}

}  // namespace
