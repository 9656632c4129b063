// Transforms are planned by FFTW's operation count alone, never by timing: one input gives the
// same bits in every run and whatever was planned before, and the vector codelets the planner
// may pick stay within -120 dB of full scale of the portable ones.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/analysis/fft.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/tap/spectrum.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/vocal_rhythm/resonance.h"

namespace {

void forget_wisdom() {
  fftwf_forget_wisdom();
  fftw_forget_wisdom();
}

std::vector<std::complex<float>> noise(std::size_t n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<std::complex<float>> v(n);
  for (auto& c : v) c = {u(rng), u(rng)};
  return v;
}

std::vector<std::complex<float>> transform(dsp::Fft& fft, const std::vector<std::complex<float>>& in) {
  std::copy(in.begin(), in.end(), fft.cdata());
  fft.run();
  return {fft.cdata(), fft.cdata() + fft.size()};
}

TEST(FftPlanning, EveryTransformGivesTheSameBitsWhateverWasPlannedBefore) {
  const auto in = noise(4096);
  forget_wisdom();
  dsp::Fft fresh(4096);
  const auto alone = transform(fresh, in);
  {
    // Other sizes and kinds planned in between, as the devices and analyses do.
    dsp::Fft a(1024), b(1024, true), c(8192);
    analysis::RealFft real(2048);
    dsp::tap::Spectrum analyser(4096);
    dsp::vocal_rhythm::resonance::Resonance resonance;
    resonance.prepare(48000.0f, 256);
    std::vector<std::complex<float>> table(768);
    dsp::tide::tables::fft(table, false);
    const std::vector<float> curve(60, 0.0f);
    const std::vector<float> taps = tonecast::cab::min_phase(curve, 512, 48000.0f);
    (void)tonecast::cab::convolve(std::vector<float>(6000, 0.25f), taps);
  }
  dsp::Fft again(4096);
  const auto after = transform(again, in);
  ASSERT_EQ(alone.size(), after.size());
  EXPECT_EQ(std::memcmp(alone.data(), after.data(), alone.size() * sizeof(alone[0])), 0);
}

// A plan shared by several threads, each on a buffer of its own, gives every thread the bits
// a plan of its own gives, forward and backward.
TEST(FftPlanning, ASharedPlanGivesEachThreadTheBitsOfItsOwnPlan) {
  for (const bool inverse : {false, true}) {
    const auto in = noise(2048);
    dsp::Fft own(2048, inverse);
    const auto expected = transform(own, in);
    const dsp::FftPlan shared(2048, inverse);
    std::vector<std::vector<std::complex<float>>> results(4);
    {
      std::vector<std::jthread> threads;
      for (auto& result : results)
        threads.emplace_back([&] {
          for (int round = 0; round < 8; ++round) {
            dsp::FftBuffer buf(2048);
            std::copy(in.begin(), in.end(), buf.data());
            shared.run(buf.data());
            result.assign(buf.data(), buf.data() + buf.size());
          }
        });
    }
    for (const auto& result : results) {
      ASSERT_EQ(result.size(), expected.size());
      EXPECT_EQ(std::memcmp(result.data(), expected.data(), expected.size() * sizeof(expected[0])), 0)
          << (inverse ? "backward" : "forward");
    }
  }
}

TEST(FftPlanning, VectorCodeletsStayWithin120DecibelsOfThePortableOnes) {
  for (const std::size_t n : {256u, 1024u, 4096u, 6144u}) {
    const auto in = noise(n);
    forget_wisdom();
    dsp::Fft planned(n);
    const auto got = transform(planned, in);
    // The same transform on FFTW's portable codelets alone.
    std::vector<std::complex<float>> portable(in);
    auto* p = reinterpret_cast<fftwf_complex*>(fftwf_alloc_complex(n));
    std::memcpy(p, portable.data(), n * sizeof(portable[0]));
    fftwf_plan plan = fftwf_plan_dft_1d(int(n), p, p, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_NO_SIMD);
    fftwf_execute(plan);
    std::memcpy(static_cast<void*>(portable.data()), p, n * sizeof(portable[0]));
    fftwf_destroy_plan(plan);
    fftwf_free(p);
    // Full scale of an unnormalised transform of samples within +-1 is n per component.
    double worst = 0;
    for (std::size_t k = 0; k < n; ++k) worst = std::max(worst, double(std::abs(got[k] - portable[k])));
    EXPECT_LT(20 * std::log10(std::max(worst, 1e-30) / double(n)), -120.0) << n;
  }
}

}  // namespace
