// Speed of the export's file side in multiples of real time, on three minutes of stereo at
// 48 kHz: the loudness measurement with true peak, and writing WAV 24-bit, FLAC 24-bit and
// MP3 320 kbit/s (MP3 includes its read-back and measurement from the file). Then the
// encoding alone (quantising and writing, no measurement; the WAV in one pass) beside sox
// writing the same 24-bit WAV from a float one and flac -5 encoding the same 24-bit WAV, each
// timed as processor time (the tools' as their process's), so a loaded machine moves both
// alike.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/export/audio_file.h"
#include "engine/export/flac_file.h"
#include "engine/export/mp3_encoder.h"
#include "engine/export/quantize.h"
#include "engine/export/wav_file.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kSeconds = 180.0;

struct Song {
  std::vector<float> left, right;
};

// Noise under moving chords: realistic work for the encoders, which do little on pure tones.
const Song& song() {
  static const Song s = [] {
    Song out;
    const auto n = static_cast<std::size_t>(kSeconds * kRate);
    out.left.resize(n);
    out.right.resize(n);
    unsigned seed = 99;
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (seed >> 8) / double(1 << 24) * 2 - 1;
      const double t = i / kRate;
      const double root = 110.0 * std::pow(2.0, static_cast<int>(t / 2) % 5 / 12.0);
      const double chord = std::sin(2 * std::numbers::pi * root * t) +
                           0.6 * std::sin(2 * std::numbers::pi * root * 1.5 * t) +
                           0.3 * std::sin(2 * std::numbers::pi * root * 4 * t);
      out.left[i] = static_cast<float>(0.2 * chord + 0.05 * noise);
      out.right[i] = static_cast<float>(0.2 * chord * 0.8 - 0.05 * noise);
    }
    return out;
  }();
  return s;
}

void set_realtime_counter(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoudnessAndTruePeak(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state) {
    const auto l = analysis::loudness(s.left, s.right, static_cast<float>(kRate));
    const float tp = std::max(analysis::true_peak(s.left), analysis::true_peak(s.right));
    benchmark::DoNotOptimize(l);
    benchmark::DoNotOptimize(tp);
  }
  set_realtime_counter(state);
}
BENCHMARK(BM_LoudnessAndTruePeak)->Unit(benchmark::kMillisecond)->UseRealTime();

void write_file(benchmark::State& state, export_::Format format, const char* ext) {
  if (format == export_::Format::Mp3 && !export_::mp3_available()) {
    state.SkipWithError("the MP3 encoder library is not installed");
    return;
  }
  const Song& s = song();
  const auto dir =
      std::filesystem::temp_directory_path() / ("tembrix_export_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  export_::Encoding e;
  e.format = format;
  e.bit_depth = 24;
  e.mp3_mode = export_::Mp3Mode::Cbr;
  e.tags.title = "Benchmark";
  const std::string path = (dir / (std::string("song.") + ext)).string();
  for (auto _ : state) {
    auto w = export_::write_audio_file(path, s.left, s.right, e, false, kRate);
    if (!w) state.SkipWithError(w.error().c_str());
    benchmark::DoNotOptimize(w);
  }
  set_realtime_counter(state);
  std::filesystem::remove_all(dir);
}

void BM_WriteWav24(benchmark::State& state) { write_file(state, export_::Format::Wav, "wav"); }
void BM_WriteFlac24(benchmark::State& state) { write_file(state, export_::Format::Flac, "flac"); }
void BM_WriteMp3Cbr320(benchmark::State& state) { write_file(state, export_::Format::Mp3, "mp3"); }
BENCHMARK(BM_WriteWav24)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteFlac24)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteMp3Cbr320)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A folder of this process's own under the temporary folder, removed at exit.
const std::filesystem::path& work_dir() {
  struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tembrix_encode_bench_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() { std::filesystem::remove_all(path); }
  };
  static const Dir dir;
  return dir.path;
}

double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double children_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Audio as the tools get it, written once: a float WAV for sox and lame, a quantised 24-bit
// WAV for flac.
std::string tool_input(const Song& s, double rate, const std::string& name, int bits) {
  const std::string path = (work_dir() / (name + std::to_string(bits) + ".wav")).string();
  if (!std::filesystem::exists(path)) {
    std::vector<float> l = s.left, r = s.right;
    if (bits == 24) export_::quantize(l, r, 24, false);
    if (!export_::write_wav(path, l, r, bits, rate, {})) return {};
  }
  return path;
}

std::string source_file(int bits) { return tool_input(song(), kRate, "source", bits); }

void encode(benchmark::State& state, export_::Format format) {
  const std::string path =
      (work_dir() / (format == export_::Format::Wav ? "ours.wav" : "ours.flac")).string();
  export_::Tags tags;
  tags.title = "Benchmark";
  for (auto _ : state) {
    std::vector<float> l = song().left, r = song().right;
    const double start = process_seconds();
    // As the export does it: both quantise while they write.
    util::Status st;
    if (format == export_::Format::Wav) {
      st = export_::quantize_write_wav(path, l, r, 24, false, kRate, tags);
    } else {
      st = export_::write_flac(path, l, r, 24, false, kRate, tags);
    }
    state.SetIterationTime(process_seconds() - start);
    if (!st) state.SkipWithError(st.error().c_str());
  }
  set_realtime_counter(state);
}

// Runs `command` with the input file after `before` and the output file after `between`.
void tool(benchmark::State& state, const std::string& in, const std::string& before,
          const std::string& between, const char* out_name) {
  const std::string out = (work_dir() / out_name).string();
  const std::string command = before + " '" + in + "' " + between + " '" + out + "' > /dev/null 2>&1";
  for (auto _ : state) {
    const double start = children_seconds();
    const int status = std::system(command.c_str());
    state.SetIterationTime(children_seconds() - start);
    if (in.empty() || status != 0) {
      state.SkipWithError("the tool is missing or failed");
      break;
    }
  }
  set_realtime_counter(state);
}

void BM_EncodeWav24(benchmark::State& state) { encode(state, export_::Format::Wav); }
void BM_SoxWav24(benchmark::State& state) { tool(state, source_file(32), "sox -D -q", "-b 24", "sox.wav"); }
void BM_EncodeFlac24(benchmark::State& state) { encode(state, export_::Format::Flac); }
void BM_Flac5(benchmark::State& state) { tool(state, source_file(24), "flac -5 -s -f", "-o", "flac.flac"); }
BENCHMARK(BM_EncodeWav24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SoxWav24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EncodeFlac24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Flac5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Whole-file exports beside the command-line encoders on the same audio: the three minutes at
// 44.1 kHz below written by write_audio_file as a 24-bit WAV, a 24-bit FLAC and a 320 kbit/s
// MP3, each with its loudness and true peak (with read-back, the finished file checked too),
// next to sox writing the same 24-bit WAV from a float one, flac -5 encoding the 24-bit WAV
// and lame -q 2 -b 320 encoding the float WAV, all in processor time. Run pinned to one core
// (taskset -c N) to compare on the same core.

constexpr double kMusicRate = 44100.0;

// Four chords a bar under a hi-hat of noise bursts and a kick on every beat at 120 BPM.
const Song& music() {
  static const Song s = [] {
    Song out;
    const auto n = static_cast<std::size_t>(kSeconds * kMusicRate);
    out.left.resize(n);
    out.right.resize(n);
    std::uint32_t seed = 2024;
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      const double hiss = static_cast<double>(seed >> 9) / double(1u << 23) - 1.0;
      const double t = static_cast<double>(i) / kMusicRate;
      const double beat = std::fmod(t, 0.5);
      const double bar = std::floor(t / 2.0);
      const double root = 98.0 * std::pow(2.0, std::fmod(bar * 5.0, 12.0) / 12.0);
      const double tone = std::sin(2 * M_PI * root * t) + 0.5 * std::sin(2 * M_PI * root * 1.26 * t) +
                          0.4 * std::sin(2 * M_PI * root * 1.5 * t);
      const double kick = std::exp(-beat * 30.0) * std::sin(2 * M_PI * 55.0 * beat);
      const double hat = std::fmod(t, 0.25) < 0.03 ? hiss : 0.1 * hiss;
      out.left[i] = static_cast<float>(0.18 * tone + 0.5 * kick + 0.08 * hat);
      out.right[i] = static_cast<float>(0.16 * tone + 0.5 * kick - 0.07 * hat);
    }
    return out;
  }();
  return s;
}

void export_song(benchmark::State& state, export_::Format format, bool read_back) {
  if (format == export_::Format::Mp3 && !export_::mp3_available()) {
    state.SkipWithError("the MP3 encoder library is not installed");
    return;
  }
  export_::Encoding e;
  e.format = format;
  e.bit_depth = 24;
  e.mp3_mode = export_::Mp3Mode::Cbr;
  const std::string path =
      (work_dir() / (std::string("ours.") + std::string(export_::format_name(format)))).string();
  for (auto _ : state) {
    std::vector<float> l = music().left, r = music().right;
    const double start = process_seconds();
    auto w = export_::write_audio_file(path, std::move(l), std::move(r), e, read_back, kMusicRate);
    state.SetIterationTime(process_seconds() - start);
    if (!w) {
      state.SkipWithError(w.error().c_str());
      break;
    }
    state.counters["lufs"] = w->integrated_lufs;
    state.counters["dbtp"] = w->true_peak_dbtp;
  }
  set_realtime_counter(state);
}

std::string music_input(int bits) { return tool_input(music(), kMusicRate, "music", bits); }

void BM_SideWav24(benchmark::State& state) { export_song(state, export_::Format::Wav, false); }
void BM_SideWav24ReadBack(benchmark::State& state) { export_song(state, export_::Format::Wav, true); }
void BM_SideSox(benchmark::State& state) { tool(state, music_input(32), "sox -D -q", "-b 24", "sox.wav"); }
void BM_SideFlac24(benchmark::State& state) { export_song(state, export_::Format::Flac, false); }
void BM_SideFlac24ReadBack(benchmark::State& state) { export_song(state, export_::Format::Flac, true); }
void BM_SideFlac5(benchmark::State& state) {
  tool(state, music_input(24), "flac -5 -s -f", "-o", "flac.flac");
}
void BM_SideMp3Cbr320(benchmark::State& state) { export_song(state, export_::Format::Mp3, false); }
void BM_SideLame(benchmark::State& state) {
  tool(state, music_input(32), "lame -S -q 2 -b 320 --cbr", "", "lame.mp3");
}

// Ours and the tool's in turn, so that a change of load moves both.
BENCHMARK(BM_SideWav24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_SideSox)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_SideWav24ReadBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_SideFlac24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SideFlac5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SideFlac24ReadBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SideMp3Cbr320)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_SideLame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
