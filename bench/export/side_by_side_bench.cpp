// Whole-file exports beside the command-line encoders on the same audio: three minutes of
// stereo at 44.1 kHz written by write_audio_file as a 24-bit WAV, a 24-bit FLAC and a 320 kbit/s
// MP3, each with its loudness and true peak (and, with read-back, the finished file checked),
// next to sox writing the same 24-bit WAV from a float one, flac -5 encoding the 24-bit WAV
// and lame -q 2 -b 320 encoding the float WAV. Everything is timed as processor time (the
// tools' as their process's, this program's as its own), so a loaded machine moves both
// alike; run it pinned to one core (taskset -c N) to compare on the same core.
//
// Registers into the export benchmark program, whose main is in export_bench.cpp.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/export/audio_file.h"
#include "engine/export/mp3_encoder.h"
#include "engine/export/quantize.h"
#include "engine/export/wav_file.h"

namespace {

constexpr double kSongRate = 44100.0;
constexpr double kSongLength = 180.0;

struct Stereo {
  std::vector<float> left, right;
};

// Four chords a bar under a hi-hat of noise bursts and a kick on every beat at 120 BPM.
const Stereo& music() {
  static const Stereo s = [] {
    Stereo out;
    const auto n = static_cast<std::size_t>(kSongLength * kSongRate);
    out.left.resize(n);
    out.right.resize(n);
    std::uint32_t seed = 2024;
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      const double hiss = static_cast<double>(seed >> 9) / double(1u << 23) - 1.0;
      const double t = static_cast<double>(i) / kSongRate;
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

const std::filesystem::path& scratch() {
  struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tembrix_side_by_side_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() { std::filesystem::remove_all(path); }
  };
  static const Dir dir;
  return dir.path;
}

double own_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double tool_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void count_song(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSongLength * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
      (scratch() / (std::string("ours.") + std::string(export_::format_name(format)))).string();
  for (auto _ : state) {
    std::vector<float> l = music().left, r = music().right;
    const double start = own_seconds();
    auto w = export_::write_audio_file(path, std::move(l), std::move(r), e, read_back, kSongRate);
    state.SetIterationTime(own_seconds() - start);
    if (!w) {
      state.SkipWithError(w.error().c_str());
      break;
    }
    state.counters["lufs"] = w->integrated_lufs;
    state.counters["dbtp"] = w->true_peak_dbtp;
  }
  count_song(state);
}

// The song as the tools get it: a float WAV for sox and lame, a quantised 24-bit WAV for flac.
std::string tool_input(int bits) {
  const std::string path = (scratch() / ("in" + std::to_string(bits) + ".wav")).string();
  if (!std::filesystem::exists(path)) {
    std::vector<float> l = music().left, r = music().right;
    if (bits == 24) export_::quantize(l, r, 24, false);
    if (!export_::write_wav(path, l, r, bits, kSongRate, {})) return {};
  }
  return path;
}

void run_tool(benchmark::State& state, int input_bits, const std::string& before, const std::string& between,
          const char* out_name) {
  const std::string in = tool_input(input_bits);
  const std::string out = (scratch() / out_name).string();
  const std::string command = before + " '" + in + "' " + between + " '" + out + "' > /dev/null 2>&1";
  for (auto _ : state) {
    const double start = tool_seconds();
    const int status = std::system(command.c_str());
    state.SetIterationTime(tool_seconds() - start);
    if (in.empty() || status != 0) {
      state.SkipWithError("the tool is missing or failed");
      break;
    }
  }
  count_song(state);
}

void BM_SideWav24(benchmark::State& state) { export_song(state, export_::Format::Wav, false); }
void BM_SideWav24ReadBack(benchmark::State& state) { export_song(state, export_::Format::Wav, true); }
void BM_SideSox(benchmark::State& state) { run_tool(state, 32, "sox -D -q", "-b 24", "sox.wav"); }
void BM_SideFlac24(benchmark::State& state) { export_song(state, export_::Format::Flac, false); }
void BM_SideFlac24ReadBack(benchmark::State& state) { export_song(state, export_::Format::Flac, true); }
void BM_SideFlac5(benchmark::State& state) { run_tool(state, 24, "flac -5 -s -f", "-o", "flac.flac"); }
void BM_SideMp3Cbr320(benchmark::State& state) { export_song(state, export_::Format::Mp3, false); }
void BM_SideLame(benchmark::State& state) { run_tool(state, 32, "lame -S -q 2 -b 320 --cbr", "", "lame.mp3"); }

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
