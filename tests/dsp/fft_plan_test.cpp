// Transforms on a sound path are planned so that their bits do not follow the processor:
// FFTW's portable codelets only, chosen by operation count. FFTW names the codelets it picks
// by instruction set after the set, so a plan's wisdom shows which kind it holds.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/analysis/fft.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/tap/spectrum.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/vocal_rhythm/resonance.h"

namespace {

std::string wisdom() {
  std::string text;
  for (char* w : {fftwf_export_wisdom_to_string(), fftw_export_wisdom_to_string()}) {
    if (w == nullptr) continue;
    text += w;
    std::free(w);
  }
  return text;
}

void forget_wisdom() {
  fftwf_forget_wisdom();
  fftw_forget_wisdom();
}

// The suffixes of FFTW's instruction-set codelets ("n1fv_32_avx", "hc2cfdftv_2_sse2").
bool holds_simd_codelet(const std::string& text) {
  for (const char* set : {"_sse", "_avx", "_kcvi", "_altivec", "_vsx", "_neon", "_generic_simd"})
    if (text.find(set) != std::string::npos) return true;
  return false;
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

TEST(FftPlanning, SoundPathsPlanOnlyPortableCodelets) {
  forget_wisdom();
  {
    dsp::Fft forward(1024), backward(1024, true);
    analysis::RealFft real(2048);
    dsp::tap::Spectrum analyser(4096);
    dsp::vocal_rhythm::resonance::Resonance resonance;
    resonance.prepare(48000.0f, 256);
    std::vector<std::complex<float>> table(768);
    dsp::tide::tables::fft(table, false);
    const std::vector<float> curve(60, 0.0f);
    const std::vector<float> taps = tonecast::cab::min_phase(curve, 512, 48000.0f);
    const std::vector<float> signal(6000, 0.25f);
    (void)tonecast::cab::convolve(signal, taps);
  }
  const std::string planned = wisdom();
  EXPECT_NE(planned.find("codelet"), std::string::npos) << planned;
  EXPECT_FALSE(holds_simd_codelet(planned)) << planned;
}

TEST(FftPlanning, AWidePlanOfTheSameSizeLeavesTheBaselineBitsAlone) {
  const auto in = noise(4096);
  forget_wisdom();
  dsp::Fft fresh(4096);
  const auto alone = transform(fresh, in);

  forget_wisdom();
  dsp::Fft wide(4096, false, dsp::Planning::wide);
  (void)transform(wide, in);
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2, so a wide plan picks instruction-set codelets there:
  // the check above can see them.
  EXPECT_TRUE(holds_simd_codelet(wisdom()));
#endif
  dsp::Fft after(4096);
  const auto with_wide = transform(after, in);
  ASSERT_EQ(alone.size(), with_wide.size());
  EXPECT_EQ(std::memcmp(alone.data(), with_wide.data(), alone.size() * sizeof(alone[0])), 0);
}

}  // namespace
