// One filter section as devices run it, beside a hand-written direct form I loop with its
// coefficients in locals: the section's inline step should cost about the same.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/dsp/biquad.h"

namespace {

// Times one peak filter at 48 kHz in three ways, each starting from the same noise: a step call
// per sample, a process call per block, and a loop over local floats. The third copies its
// coefficients out of a section set up like the other two, and each counts 1024 items per
// iteration.
constexpr int kBlock = 1024;

std::vector<float> noise_block() {
  std::vector<float> v(kBlock);
  // Xorshift never leaves zero, so the seed must be nonzero; being fixed, it repeats the same
  // samples on every call.
  unsigned s = 12345;
  for (float& x : v) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    x = float(s) / 4294967296.0f - 0.5f;
  }
  return v;
}

void BM_BiquadSection(benchmark::State& state) {
  std::vector<float> in = noise_block(), buf(kBlock);
  dsp::Biquad b;
  b.set(dsp::BiquadKind::Peak, 48000, 1000, 1.0f, 6.0f);
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) buf[i] = b.step(in[i]);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BiquadSection);

void BM_BiquadSectionBlock(benchmark::State& state) {
  std::vector<float> buf = noise_block();
  dsp::Biquad b;
  b.set(dsp::BiquadKind::Peak, 48000, 1000, 1.0f, 6.0f);
  for (auto _ : state) {
    b.process(buf);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BiquadSectionBlock);

void BM_PlainDirectForm(benchmark::State& state) {
  std::vector<float> in = noise_block(), buf(kBlock);
  dsp::Biquad d;
  d.set(dsp::BiquadKind::Peak, 48000, 1000, 1.0f, 6.0f);
  const float b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
  // Declared outside the timed loop, so the filter history runs on from one iteration into the
  // next.
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      const float x = in[i];
      const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      // The older sample moves first: assigning x1 before x2 would lose the previous input.
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      buf[i] = y;
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_PlainDirectForm);

}  // namespace

BENCHMARK_MAIN();
