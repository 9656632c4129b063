// The training kernels against finite differences (the network, the cabinet taps, the band
// loss), and the small rules the losses and options rest on.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/learned.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/nam/amp_net.h"
#include "engine/tonecast/capture/excite_target.h"
#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/cabinet.h"
#include "engine/tonecast/scan/dist.h"
#include "engine/tonecast/scan/isolate.h"
#include "engine/tonecast/scan/learn.h"
#include "engine/tonecast/scan/loss.h"
#include "engine/tonecast/scan/stereo.h"
#include "engine/tonecast/scan/train.h"

namespace {

namespace tn = tonecast::neural;

std::vector<float> noise_of(std::size_t n, unsigned seed, float scale) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

// A small network whose every weight is nonzero, so every path carries gradient.
tn::Model small_model() {
  tn::learn::Options o;
  o.arch.width = 3;
  o.arch.dilations = {1, 2};
  tn::Model m = tn::Model::start(o.arch, {1.0f, 0.3f, -0.2f}, 5);
  const auto w = noise_of(m.network_weights(), 9, 0.4f);
  std::copy(w.begin(), w.end(), m.weights.begin());
  return m;
}

// Loss sum(c * y) makes dy = c; the gradient of the weights must match central differences.
TEST(TonecastKernels, NetworkGradientMatchesFiniteDifferences) {
  tn::Model m = small_model();
  const std::size_t T = 40, P = m.network_weights();
  const auto a = noise_of(T, 1, 0.5f), b = noise_of(T, 2, 0.5f), c = noise_of(T, 3, 1.0f);
  const std::span<const float> x[2] = {a, b};
  const auto loss = [&](std::span<const float> w) {
    tonecast::neural::net::Tape tape;
    std::vector<float> y(T);
    tonecast::neural::net::forward(m.arch, w, x, tape, y, T);
    double s = 0;
    for (std::size_t t = 0; t < T; ++t) s += double(c[t]) * y[t];
    return s;
  };
  tonecast::neural::net::Tape tape;
  std::vector<float> y(T), grad(P, 0.0f);
  const std::span<const float> w(m.weights.data(), P);
  tonecast::neural::net::forward(m.arch, w, x, tape, y, T);
  tonecast::neural::net::backward(m.arch, w, x, tape, c, grad, nullptr);
  std::vector<float> probe(w.begin(), w.end());
  for (std::size_t i = 0; i < P; ++i) {
    const float h = 1e-2f, keep = probe[i];
    probe[i] = keep + h;
    const double up = loss(probe);
    probe[i] = keep - h;
    const double down = loss(probe);
    probe[i] = keep;
    const double fd = (up - down) / (2 * h);
    EXPECT_NEAR(grad[i], fd, 2e-3 + 2e-2 * std::fabs(fd)) << "weight " << i;
  }
}

TEST(TonecastKernels, CabinetGradientMatchesFiniteDifferences) {
  const auto taps = noise_of(5, 4, 1.0f), pre = noise_of(30, 5, 1.0f), c = noise_of(30, 6, 1.0f);
  tn::train::CabWork work;
  const auto loss = [&](std::span<const float> t, std::span<const float> p) {
    tn::train::Cabinet cab(t.size(), p.size());
    cab.set(t);
    std::vector<float> out(p.size());
    cab.fir(work, p, out);
    double s = 0;
    for (std::size_t i = 0; i < out.size(); ++i) s += double(c[i]) * out[i];
    return s;
  };
  tn::train::Cabinet cab(taps.size(), pre.size());
  cab.set(taps);
  std::vector<float> dtaps(taps.size(), 0.0f), dpre(pre.size());
  cab.backward(work, pre, c, dtaps, dpre);
  // The sum is linear in both, so the differences are exact up to rounding.
  for (std::size_t j = 0; j < taps.size(); ++j) {
    auto t = taps;
    t[j] += 1;
    EXPECT_NEAR(dtaps[j], loss(t, pre) - loss(taps, pre), 1e-4);
  }
  for (std::size_t i = 0; i < pre.size(); ++i) {
    auto p = pre;
    p[i] += 1;
    EXPECT_NEAR(dpre[i], loss(taps, p) - loss(taps, pre), 1e-4);
  }
}

// A cabinet of a thousand taps goes by transform; it must give the direct sums, for segments
// of the length it was set for and shorter, with the taps changed between steps.
TEST(TonecastKernels, LongCabinetsGiveTheDirectSums) {
  tn::train::Cabinet cab(1024, 3000);
  tn::train::CabWork work;
  for (const std::size_t len : {std::size_t(3000), std::size_t(1800)}) {
    const auto taps = noise_of(1024, 12 + unsigned(len), 0.1f), pre = noise_of(len, 13, 1.0f),
               c = noise_of(len, 14, 1.0f);
    cab.set(taps);
    std::vector<float> out(pre.size()), dtaps(taps.size(), 0.5f), dpre(pre.size());
    cab.fir(work, pre, out);
    cab.backward(work, pre, c, dtaps, dpre);
    for (const std::size_t n : {std::size_t(0), std::size_t(500), len - 1}) {
      double want = 0;
      for (std::size_t j = 0; j < taps.size() && j <= n; ++j) want += double(taps[j]) * pre[n - j];
      EXPECT_NEAR(out[n], want, 1e-4) << n;
      double dp = 0;
      for (std::size_t j = 0; j < taps.size() && n + j < c.size(); ++j) dp += double(c[n + j]) * taps[j];
      EXPECT_NEAR(dpre[n], dp, 1e-4) << n;
    }
    // Accumulated onto what the taps' gradient held.
    for (const std::size_t j : {std::size_t(0), std::size_t(700), std::size_t(1023)}) {
      double want = 0.5;
      for (std::size_t n = j; n < c.size(); ++n) want += double(c[n]) * pre[n - j];
      EXPECT_NEAR(dtaps[j], want, 2e-3) << j;
    }
  }
}

TEST(TonecastKernels, BandLossGradientMatchesFiniteDifferences) {
  tn::loss::BandLoss band;
  band.resolutions.emplace_back(512, 256, false, 48000);
  band.lo = 20;
  band.hi = 40;
  const std::size_t n = 1536;
  auto target = noise_of(n, 7, 0.3f), out = noise_of(n, 8, 0.3f);
  tn::loss::BandWork work;
  std::vector<float> dy(n, 0.0f);
  const float value = band.eval_offset(out, target, nullptr, work, dy, 1e-6f, 1.0f, nullptr);
  EXPECT_GT(value, 0.0f);
  for (const std::size_t i : {std::size_t(100), std::size_t(700), std::size_t(1300)}) {
    const float h = 1e-3f;
    auto up = out, down = out;
    up[i] += h;
    down[i] -= h;
    tn::loss::BandWork w2;
    const double fd = (band.eval_offset(up, target, nullptr, w2, {}, 1e-6f, 1, nullptr) -
                       band.eval_offset(down, target, nullptr, w2, {}, 1e-6f, 1, nullptr)) /
                      (2 * h);
    EXPECT_NEAR(dy[i], fd, 1e-3 + 5e-2 * std::fabs(fd)) << "sample " << i;
  }
  // The same signal on both sides: no loss and no gradient.
  std::vector<float> zero(n, 0.0f);
  EXPECT_FLOAT_EQ(band.eval_offset(target, target, nullptr, work, zero, 1e-6f, 1, nullptr), 0.0f);
  for (const float g : zero) EXPECT_EQ(g, 0.0f);
  // A frame at the threshold is left out: with every frame out the loss is 0.
  EXPECT_EQ(band.eval_offset(out, std::vector<float>(n, 0.0f), nullptr, work, {}, 0.0f, 1, nullptr), 0.0f);
}

// One loss of two sizes shared by several workers at once, each with its own work record that
// moves between the sizes: every worker gets the value and gradient of a lone run.
TEST(TonecastKernels, BandLossSharedByWorkersAcrossSizes) {
  tn::loss::BandLoss band;
  band.resolutions.emplace_back(256, 128, false, 48000);
  band.resolutions.emplace_back(2048, 1024, false, 48000);
  const std::size_t n = 6144;
  const auto target = noise_of(n, 3, 0.3f), out = noise_of(n, 4, 0.2f);
  const auto run = [&](std::vector<float>& dy) {
    tn::loss::BandWork work;
    float v = 0;
    for (int pass = 0; pass < 3; ++pass) {
      std::fill(dy.begin(), dy.end(), 0.0f);
      v = band.eval_offset(out, target, nullptr, work, dy, 1e-6f, 1.0f, nullptr);
    }
    return v;
  };
  std::vector<float> lone(n);
  const float want = run(lone);
  ASSERT_GT(want, 0.0f);
  constexpr std::size_t k_workers = 4;
  std::vector<std::vector<float>> dys(k_workers, std::vector<float>(n));
  std::vector<float> got(k_workers);
  {
    std::vector<std::jthread> workers;
    for (std::size_t w = 0; w < k_workers; ++w) workers.emplace_back([&, w] { got[w] = run(dys[w]); });
  }
  for (std::size_t w = 0; w < k_workers; ++w) {
    EXPECT_EQ(got[w], want) << w;
    EXPECT_EQ(dys[w], lone) << w;
  }
}

TEST(TonecastKernels, BandFiltersFollowTheGrid) {
  const auto f1024 = tn::loss::band_filters(46.875f, 1024);
  ASSERT_EQ(f1024[0].size(), 2u);
  EXPECT_EQ(f1024[0][0].bin, 1u);
  EXPECT_FLOAT_EQ(f1024[0][0].weight, 1.0f);
  EXPECT_EQ(f1024[0][1].bin, 2u);
  ASSERT_EQ(f1024[6].size(), 1u);
  EXPECT_EQ(f1024[6][0].bin, 1u);
  const auto f4096 = tn::loss::band_filters(48000.0f / 4096, 4096);
  ASSERT_EQ(f4096[12].size(), 2u);
  EXPECT_EQ(f4096[12][0].bin, 8u);
  EXPECT_NEAR(f4096[12][0].weight, 0.450f, 0.01f);
  for (const auto& band : f4096) {
    float sum = 0;
    for (const auto& p : band) sum += p.weight;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
  }
}

TEST(TonecastKernels, LearnWordsAndOptions) {
  using tn::learn::Learn;
  const std::pair<const char*, std::optional<Learn>> cases[] = {
      {"  Quick ", Learn::quick}, {"REFINE", Learn::refine}, {"long", Learn::refine}, {"off", Learn::off},
      {"false", Learn::off},      {"on", Learn::quick},      {"refit", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(tn::learn::parse_learn(text), want) << text;
  EXPECT_FALSE(tn::learn::Options::of(Learn::off));
  const auto quick = tn::learn::Options::of(Learn::quick), refine = tn::learn::Options::of(Learn::refine);
  EXPECT_EQ(*quick->budget, 50);
  EXPECT_EQ(quick->steps, 2000u);
  EXPECT_EQ(*refine->budget, 300);
  EXPECT_EQ(refine->steps, 12000u);
  EXPECT_FALSE(tn::learn::Options::with_steps(7).budget);
  // The default shape: 739 weights; with a 1024-tap cabinet a warm-up of 1151 samples.
  const tn::Model m = tn::Model::start(quick->arch, std::vector<float>(1024, 0.0f), 1);
  EXPECT_EQ(m.network_weights(), 739u);
  EXPECT_EQ(tn::train::warm_up(m), 1151u);
}

// A fixed network to learn: training on its own output drives the loss down, for the
// convolutional and the recurrent network, by the band loss against the paired target and by
// the distribution loss against the target's statistics alone; cancelling before the first
// step applies none.
TEST(TonecastKernels, TrainingLowersTheLossAndStopsWhenCancelled) {
  const auto di = noise_of(48000, 11, 0.3f);
  std::vector<float> rig(di.size()), target(di.size());
  for (std::size_t i = 0; i < di.size(); ++i) {
    rig[i] = std::tanh(3 * di[i]);
    target[i] = 0.5f * rig[i];  // the network must learn to halve its second input
  }
  struct Case {
    const char* name;
    tonecast::neural::net::Kind kind;
    bool by_statistics;
  };
  for (const Case& c : {Case{"tcn", tonecast::neural::net::Kind::tcn, false},
                        Case{"gru", tonecast::neural::net::Kind::gru, false},
                        Case{"statistics", tonecast::neural::net::Kind::tcn, true}}) {
    SCOPED_TRACE(c.name);
    tonecast::neural::net::Arch arch{c.kind, 2, 3, 3, {1, 2}};
    tn::Model m = tn::Model::start(arch, {1.0f}, 2);
    std::vector<tn::train::Clip> clips(1);
    clips[0] = {di, rig, c.by_statistics ? std::vector<float>{} : target, 1e-6f, 1, c.by_statistics};
    tn::train::Losses losses;
    losses.band.resolutions.emplace_back(1024, 512, false, 48000);
    if (c.by_statistics) {
      tn::loss::DistLoss d;
      d.resolutions.emplace_back(1024, 512, false, 48000);
      losses.stats = d.stats(target, std::nullopt);
      losses.dist = std::move(d);
      losses.w_dist = 1;
    } else {
      losses.w_band = 1;
    }
    tn::train::Config cfg;
    cfg.steps = 60;
    cfg.seg_len = 4096;
    cfg.batch = 2;
    cfg.lr = 0.01f;
    std::atomic<bool> cancel{false};
    std::size_t reports = 0;
    float dist_seen = 0;
    const tn::train::Outcome out = tn::train::train(
        m, clips, losses, cfg,
        [&](const tn::Model&, const tn::train::Progress& p) {
          ++reports;
          EXPECT_EQ(p.step, reports);
          dist_seen = std::max(dist_seen, p.dist.total);
        },
        cancel);
    EXPECT_EQ(out.steps, 60u);
    EXPECT_EQ(reports, 60u);
    EXPECT_LT(out.loss, out.first_loss);
    EXPECT_EQ(dist_seen > 0, c.by_statistics);
    cancel = true;
    const auto before = m.weights;
    const tn::train::Outcome none = tn::train::train(m, clips, losses, cfg, nullptr, cancel);
    EXPECT_TRUE(none.cancelled);
    EXPECT_EQ(none.steps, 0u);
    EXPECT_EQ(m.weights, before);
  }
}

// The cabinet trains at its own rate, pulled back towards where it started; switched off, its
// taps stay as they were while the network still learns.
TEST(TonecastKernels, CabinetTrainsOnlyWhenAsked) {
  const auto di = noise_of(24000, 21, 0.3f);
  std::vector<float> rig(di.size()), target(di.size());
  for (std::size_t i = 0; i < di.size(); ++i) {
    rig[i] = std::tanh(3 * di[i]);
    target[i] = 0.5f * rig[i];
  }
  std::vector<tn::train::Clip> clips(1);
  clips[0] = {di, rig, target, 1e-6f, 1};
  tn::train::Losses losses;
  losses.band.resolutions.emplace_back(1024, 512, false, 48000);
  losses.w_band = 1;
  tn::train::Config cfg;
  cfg.steps = 10;
  cfg.seg_len = 4096;
  cfg.batch = 2;
  const std::vector<float> cab = {1.0f, 0.2f, -0.1f};
  std::atomic<bool> cancel{false};
  const auto taps_after = [&](bool train_cab, float w_cab) {
    tn::Model m = tn::Model::start(
        tonecast::neural::net::Arch{tonecast::neural::net::Kind::tcn, 2, 3, 3, {1, 2}}, cab, 2);
    const auto start = m.weights;
    cfg.train_cab = train_cab;
    losses.w_cab = w_cab;
    tn::train::train(m, clips, losses, cfg, nullptr, cancel);
    EXPECT_NE(std::vector<float>(m.weights.begin(), m.weights.end() - 3),
              std::vector<float>(start.begin(), start.end() - 3));
    return std::vector<float>(m.weights.end() - 3, m.weights.end());
  };
  EXPECT_EQ(taps_after(false, 0), cab);
  const auto free = taps_after(true, 0), pulled = taps_after(true, 1e6f);
  double moved_free = 0, moved_pulled = 0;
  for (std::size_t j = 0; j < cab.size(); ++j) {
    moved_free += std::fabs(free[j] - cab[j]);
    moved_pulled += std::fabs(pulled[j] - cab[j]);
  }
  EXPECT_GT(moved_free, 0.0);
  EXPECT_LT(moved_pulled, moved_free);
}

TEST(TonecastKernels, PackedModelsComeBackBitForBit) {
  tn::Model m = small_model();
  m.weights.resize(m.network_weights());
  m.weights.insert(m.weights.end(), 16, 0.25f);
  m.cab_taps = 16;
  const auto back = tn::Model::unpack(m.pack());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->weights, m.weights);
  EXPECT_EQ(back->in_gain, (std::vector<float>{6.0f, 1.0f}));
  m.zero_rest();
  const std::vector<float> silence(2000, 0.0f);
  for (const float v : m.amp(silence, silence)) EXPECT_NEAR(v, 0.0f, 1e-5f);
}

// The alignment hears only 60 Hz … 1 kHz, and its buffer is zero past the signal.
TEST(TonecastKernels, BandLimitAndSpectralSets) {
  std::vector<float> x(9600);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5f + std::sin(2 * 3.14159265f * 300.0f * float(i) / 48000.0f) +
           std::sin(2 * 3.14159265f * 12000.0f * float(i) / 48000.0f);
  const auto y = tn::learn::band_limit(x, 16384);
  ASSERT_EQ(y.size(), 16384u);
  float peak = 0, imag = 0, tail = 0;
  for (std::size_t i = 4800; i < 9600; ++i) peak = std::max(peak, std::fabs(y[i].real()));
  for (const auto& v : y) imag = std::max(imag, std::fabs(v.imag()));
  for (std::size_t i = 9600; i < y.size(); ++i) tail = std::max(tail, std::fabs(y[i].real()));
  EXPECT_NEAR(peak, 1.0f, 0.15f);  // the 300 Hz tone, without the offset or the 12 kHz tone
  EXPECT_EQ(imag, 0.0f);
  EXPECT_EQ(tail, 0.0f);

  const auto quarter = tn::learn::stft_set({512, 1024, 4096}, 4, false);
  ASSERT_EQ(quarter.size(), 3u);
  EXPECT_EQ(quarter[0].n(), 512u);
  EXPECT_EQ(quarter[0].hop(), 128u);
  EXPECT_EQ(quarter[2].hop(), 1024u);
  EXPECT_EQ(tn::learn::stft_set({1024, 4096}, 2, true)[1].hop(), 2048u);
}

// The array rules of the stereo analysis, the isolation and the excitation builders, at their
// edges: the ends of the smoothing, the floor of the ratio, padding past the window, both ends
// of the register; an empty range gives an empty list.
TEST(TonecastKernels, AnalysisArrayRules) {
  namespace st = tonecast::stereo;
  namespace iso = tonecast::isolate;
  namespace ex = tonecast::excite;
  std::array<float, 41> v{};
  v[0] = 4;
  v[20] = 4;
  v[40] = 8;
  const auto s = st::smooth41(v, 0, 41);
  ASSERT_EQ(s.size(), 41u);
  EXPECT_FLOAT_EQ(s[0], 3.0f);  // v[0] weighed by 0.75
  EXPECT_FLOAT_EQ(s[1], 1.0f);
  EXPECT_FLOAT_EQ(s[19], 1.0f);
  EXPECT_FLOAT_EQ(s[20], 2.0f);
  EXPECT_FLOAT_EQ(s[40], 6.0f);  // v[40] weighed by 0.75
  EXPECT_EQ(st::smooth41(v, 20, 22), (std::vector<float>{2.0f, 1.0f}));

  const std::vector<float> a = {1, 2, 3}, b = {0, 4, 0.01f};
  EXPECT_EQ(st::floored_ratio(a, b, 1, 0, 2), (std::vector<float>{0.5f, 3 / 0.01f}));
  EXPECT_EQ(st::floored_ratio(a, b, 0, 0, 1), std::vector<float>{1 / 0.001f});  // b = 0
  EXPECT_EQ(st::mean_of_two(a, b, 1, 3), (std::vector<float>{3.0f, (3 + 0.01f) * 0.5f}));
  EXPECT_EQ(iso::weighted_sum(a, b, 2, -1, 0, 2), (std::vector<float>{2.0f, 0.0f}));

  const std::vector<double> r = {0.6, 0.59, 1, 1}, p = {1, 1, 0.001, 0.0011};
  EXPECT_EQ(iso::bin_mask(r, p, 1, 1, 0, 4), (std::vector<bool>{true, false, false, true}));

  const std::vector<std::complex<float>> spec(1025, {3, 4});
  const auto powers = iso::frame_power(std::vector<std::vector<std::complex<float>>>{spec, spec});
  ASSERT_EQ(powers.size(), 2u);
  EXPECT_EQ(powers[1], std::vector<float>(1025, 25.0f));
  const std::complex<float> L[] = {{1, 2}, {3, -1}}, R[] = {{2, 1}, {1, 1}};
  EXPECT_EQ(st::bin_cross_power(L, R, 1, 2), (std::vector<st::Cell>{{10, 2, 2}}));

  const std::vector<float> sig = {9, 1, 1, 1, 1, 1}, win = {0.5f, 2};
  EXPECT_EQ(iso::window_frame(sig, 1, win, 0, 2), (std::vector<std::complex<float>>{{0.5f, 0}, {2, 0}}));
  const auto h = ex::hann_frame(sig, 1, 4, 0, 6);
  ASSERT_EQ(h.size(), 6u);
  EXPECT_EQ(h[0], std::complex<float>(0, 0));  // the window starts at 0
  EXPECT_FLOAT_EQ(h[1].real(), 0.5f);
  EXPECT_FLOAT_EQ(h[2].real(), 1.0f);          // and peaks at n / 2
  EXPECT_EQ(h[4], std::complex<float>(0, 0));  // past n: zeros
  EXPECT_EQ(h[5], std::complex<float>(0, 0));

  // Notes 36, 45, 57, 64 and 80 are 65, 110, 220, 330 and 831 Hz; the first note of a
  // segment decides. 120 … 200 Hz keeps 72 … 340 Hz.
  const std::vector<std::vector<int>> pitches = {{45, 40}, {57}, {36}, {64}, {80, 45}};
  const float lo = 110.0f / 0.6f, hi = 220.0f / 1.7f;
  ASSERT_EQ(0.6f * lo, 110.0f);
  ASSERT_EQ(1.7f * hi, 220.0f);
  const std::optional<ex::Register> exact = ex::Register{lo, hi}, wide = ex::Register{120.0f, 200.0f};
  EXPECT_EQ(ex::notes_in_register(pitches, exact, 0, 5), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(ex::notes_in_register(pitches, wide, 0, 5), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(ex::notes_in_register(pitches, wide, 1, 3), std::vector<std::size_t>{1});
  EXPECT_EQ(ex::notes_in_register(pitches, std::nullopt, 0, 5), (std::vector<std::size_t>{0, 1, 2, 3, 4}));

  EXPECT_TRUE(st::smooth41(v, 5, 5).empty());
  EXPECT_TRUE(st::floored_ratio(a, b, 0, 2, 2).empty());
  EXPECT_TRUE(st::mean_of_two(a, b, 3, 3).empty());
  EXPECT_TRUE(st::bin_cross_power(L, R, 1, 1).empty());
  EXPECT_TRUE(iso::weighted_sum(a, b, 1, 1, 1, 1).empty());
  EXPECT_TRUE(iso::window_frame(sig, 0, win, 2, 2).empty());
  EXPECT_TRUE(iso::bin_mask(r, p, 1, 1, 4, 4).empty());
  EXPECT_TRUE(ex::hann_frame(sig, 0, 4, 3, 3).empty());
  EXPECT_TRUE(ex::notes_in_register(pitches, std::nullopt, 2, 2).empty());
}

// The octave bands of a transform and the rules the band and distribution losses read them by.
TEST(TonecastKernels, OctaveBandRules) {
  // 4096 points at 48 kHz: 80 Hz is bin 6.83 → 7; the top band (2560 … 5120 Hz) ends at 437.
  const auto g = tn::loss::octave_bins(4096, 48000.0f / 4096, false);
  EXPECT_EQ(g[0], (std::pair<std::size_t, std::size_t>{7, 14}));
  EXPECT_EQ(g[5], (std::pair<std::size_t, std::size_t>{218, 437}));
  // From 40 Hz at 2 Hz a bin, 2048 points: the top band (1280 … 2560 Hz) stops at n / 2.
  const auto b = tn::loss::octave_bins(2048, 2.0f, true);
  EXPECT_EQ(b[0], (std::pair<std::size_t, std::size_t>{20, 40}));
  EXPECT_EQ(b[5], (std::pair<std::size_t, std::size_t>{640, 1024}));
  const auto half = tn::loss::octave_bins(1024, 32.0f, false);  // 80 Hz at bin 2.5: rounded up
  EXPECT_EQ(half[0], (std::pair<std::size_t, std::size_t>{3, 5}));
  // 256 points: the lowest guitar band rounds to bins 0 … 1; the spectral loss moves it off
  // the DC bin.
  EXPECT_EQ(tn::loss::octave_bins(256, 187.5f, false)[0], (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(tn::loss::Stft(256, 64, false, 48000).octaves()[0], (std::pair<std::size_t, std::size_t>{1, 2}));

  using Band = std::pair<std::size_t, std::size_t>;
  const tn::loss::OctaveBins bands = {Band{10, 17}, Band{10, 18}, Band{5, 5},
                                      Band{0, 0},   Band{3, 40},  Band{3, 40}};
  const std::array<float, 6> weights = {1, 1, 1, 1, 0, 0.5f};
  EXPECT_EQ(tn::loss::usable_bands(bands, weights),
            (std::array<bool, 6>{false, true, false, false, false, true}));
  EXPECT_EQ(tn::loss::band_value_or_zero(2.5f, bands[0]), 0.0f);  // 7 bins
  EXPECT_EQ(tn::loss::band_value_or_zero(2.5f, bands[1]), 2.5f);  // 8 bins
  EXPECT_EQ(tn::loss::band_spread(bands[2], 4.0), 0.0f);          // low = high
  EXPECT_FLOAT_EQ(tn::loss::band_spread(bands[1], 4.0), std::sqrt(4.0001f));
  EXPECT_FLOAT_EQ(tn::loss::band_spread(bands[1], 12.0, 3.0), std::sqrt(4.0001f));

  // Chunks of two: sums 3, 4, 7 over 2 against 2; the odd value left over is no chunk.
  const std::vector<float> values = {1, 2, 4, 0, 3, 4, 100};
  EXPECT_EQ(tn::loss::active_chunks(values, 2, 2.0, 2.0), (std::vector<std::size_t>{2}));
  EXPECT_EQ(tn::loss::active_chunks(values, 2, 2.0, 1.0), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(tn::loss::active_chunks(values, 2, 2.0, 3.5).empty());  // 3.5 is not above itself
}

// A frame counts by the mask entry under its centre; past the mask's end it does not.
TEST(TonecastKernels, MaskedFramesGoByTheCentreSample) {
  const std::vector<float> levels = {1, 2, 3, 4};
  const std::vector<std::uint8_t> mask = {0, 1, 1};  // samples 512 … 1535 count
  // Frames of 1024 with a hop of 256: centres at 512, 768, 1024, 1280 → entries 1, 1, 2, 2.
  EXPECT_EQ(tn::loss::masked_frames(levels, mask, 256, 1024), (std::vector<float>{1, 2, 3, 4}));
  // A hop of 512: centres at 512, 1024, 1536, 2048 → entries 1, 2, 3 (past the end), 4.
  EXPECT_EQ(tn::loss::masked_frames(levels, mask, 512, 1024), (std::vector<float>{1, 2}));
  // Frames of 512: centres at 256, 768, … → entry 0 is clear.
  EXPECT_EQ(tn::loss::masked_frames(levels, mask, 512, 512), (std::vector<float>{2, 3}));
  EXPECT_EQ(tn::loss::masked_frames(levels, std::nullopt, 512, 512), levels);
}

}  // namespace
