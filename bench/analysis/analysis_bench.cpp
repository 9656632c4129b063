// Onset detection, beat tracking and pitch tracking on 3 minutes of stereo 48 kHz audio (mixed
// to mono first, as the commands do), as x real time on one core. When aubio's command-line
// tools are installed the same audio, written to a WAV file, is run through aubioonset,
// aubiotrack and aubiopitch in the same run (their time includes reading the file).
// BM_ComplexFft / BM_RealFft time one transform of the sizes the devices and analyses use,
// planned as every transform of the program is (by estimate, the processor's vector codelets
// allowed), beside the same transform on FFTW's portable codelets alone.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/analysis/analyze.h"
#include "engine/analysis/beat.h"
#include "engine/analysis/fft.h"
#include "engine/analysis/pitch.h"
#include "engine/analysis/spectra.h"
#include "engine/media/wav_writer.h"

namespace {

constexpr double k_rate = 48000;
constexpr double k_seconds = 180;

struct Song {
  std::vector<float> left, right, mono;
  std::filesystem::path wav;
};

// A song-like signal: a sung-like line (one note a beat, with vibrato) over a drum pattern at
// 124 beats per minute and a little noise, slightly different in each channel.
const Song& song() {
  static const Song s = [] {
    Song out;
    const auto n = static_cast<std::size_t>(k_rate * k_seconds);
    out.left.assign(n, 0.0f);
    out.right.assign(n, 0.0f);
    const double beat = 60.0 / 124.0;
    const int line[] = {57, 60, 64, 62, 60, 59, 57, 55};
    std::uint32_t seed = 1;
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / k_rate;
      const auto b = static_cast<std::size_t>(t / beat);
      const double in_beat = t - double(b) * beat;
      const double hz =
          440.0 * std::pow(2.0, (line[b % 8] - 69) / 12.0 +
                                    0.3 / 12.0 * std::sin(2 * std::numbers::pi * 5.5 * t) / 12.0);
      phase += 2 * std::numbers::pi * hz / k_rate;
      seed = seed * 1664525u + 1013904223u;
      const double noise = ((seed >> 8) / double(1 << 24) * 2.0 - 1.0);
      const double kick =
          b % 2 == 0 ? std::exp(-in_beat / 0.08) * std::sin(2 * std::numbers::pi * 55 * in_beat) : 0.0;
      const double snare = b % 2 == 1 ? std::exp(-in_beat / 0.05) * noise : 0.0;
      const double voice = 0.25 * std::sin(phase) * std::min(1.0, in_beat / 0.01);
      out.left[i] = static_cast<float>(0.5 * kick + 0.3 * snare + voice + 0.01 * noise);
      out.right[i] = static_cast<float>(0.5 * kick + 0.25 * snare + 0.9 * voice + 0.01 * noise);
    }
    out.mono = analysis::to_mono(out.left, out.right, 0, n);
    out.wav = std::filesystem::temp_directory_path() / "tembrix_analysis_bench.wav";
    const std::span<const float> chans[] = {out.left, out.right};
    (void)media::write_wav(out.wav, chans, 16, k_rate);
    return out;
  }();
  return s;
}

void real_time(benchmark::State& state) {
  state.counters["x_real_time"] =
      benchmark::Counter(k_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Onsets(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::onsets(s.mono, float(k_rate), 1.0f));
  real_time(state);
}

void BM_BeatTrack(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state)
    benchmark::DoNotOptimize(analysis::beat::track(s.mono, analysis::beat::Options{}, float(k_rate)));
  real_time(state);
}

void BM_PitchTrack(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::pitch_track(s.mono, float(k_rate)));
  real_time(state);
}

// One aubio tool on the same audio; skipped when the tool is missing.
void aubio(benchmark::State& state, const std::string& tool, const std::string& options) {
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError((tool + " is not installed (Debian aubio-tools)").c_str());
    return;
  }
  const Song& s = song();
  const std::string command = tool + " " + options + " -i '" + s.wav.string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError((tool + " failed").c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  real_time(state);
}

void BM_AubioOnset(benchmark::State& state) { aubio(state, "aubioonset", "-B 1024 -H 256"); }
void BM_AubioTrack(benchmark::State& state) { aubio(state, "aubiotrack", "-B 1024 -H 256"); }
void BM_AubioPitch(benchmark::State& state) { aubio(state, "aubiopitch", "-B 2048 -H 256 -p yinfft"); }

void BM_ComplexFft(benchmark::State& state) {
  dsp::Fft fft(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < fft.size(); ++i) fft.cdata()[i] = {float(i % 7) - 3.0f, float(i % 5) - 2.0f};
  for (auto _ : state) {
    fft.run();
    benchmark::DoNotOptimize(fft.cdata());
  }
}

// The same transform on FFTW's portable codelets alone, for the ratio the vector codelets give.
void BM_ComplexFftPortable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  dsp::thread_safe_fft_planner();
  fftwf_complex* buf = fftwf_alloc_complex(static_cast<std::size_t>(n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, buf, buf, FFTW_FORWARD, dsp::fft_plan_flags() | FFTW_NO_SIMD);
  for (int i = 0; i < n; ++i) {
    buf[i][0] = float(i % 7) - 3.0f;
    buf[i][1] = float(i % 5) - 2.0f;
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(buf);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(buf);
}

void BM_RealFft(benchmark::State& state) {
  analysis::RealFft fft(static_cast<std::size_t>(state.range(0)));
  // A forward real transform leaves its input as it was.
  for (std::size_t i = 0; i < fft.size(); ++i) fft.samples()[i] = float(i % 7) - 3.0f;
  for (auto _ : state) {
    fft.forward();
    benchmark::DoNotOptimize(fft.bins());
  }
}

BENCHMARK(BM_ComplexFft)->RangeMultiplier(4)->Range(1024, 16384);
BENCHMARK(BM_ComplexFftPortable)->RangeMultiplier(4)->Range(1024, 16384);
BENCHMARK(BM_RealFft)->RangeMultiplier(2)->Range(1024, 4096);
BENCHMARK(BM_Onsets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeatTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AubioOnset)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AubioTrack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AubioPitch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
