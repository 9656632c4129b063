// Speed of bringing a song into a project: decoding a 5-minute 44.1 kHz stereo file and
// converting it to 48 kHz, in multiples of real time on one core ("x_realtime"). The files are
// made with ffmpeg on the first run into a temporary folder that is removed at exit.
// BM_DecodeClip reads a 4-second 16-bit mono WAV (a recorded take's size) with its header
// trusted and with FFmpeg's full look at its content, side by side.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/media/decode.h"
#include "engine/media/load.h"
#include "engine/media/resample.h"

namespace {

constexpr double k_seconds = 300;

// Dense material (two independent pink noises, like a full mix) is the hard case for a
// lossless decoder.
class Songs {
 public:
  Songs() {
    std::string templ = (std::filesystem::temp_directory_path() / "tembrix-bench-XXXXXX").string();
    dir_ = mkdtemp(templ.data());
    const std::string source =
        "-f lavfi -i anoisesrc=d=300:c=pink:r=44100:a=0.3:s=1 -f lavfi -i "
        "anoisesrc=d=300:c=pink:r=44100:a=0.3:s=2 "
        "-filter_complex amerge=inputs=2";
    ok_ = make(source + " -c:a flac", "song.flac") &&
          make(source + " -c:a libmp3lame -b:a 320k", "song.mp3") &&
          make("-f lavfi -i anoisesrc=d=4:c=pink:r=48000:a=0.3 -c:a pcm_s16le", "clip.wav");
  }
  ~Songs() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  std::filesystem::path path(const char* name) const { return dir_ / name; }

 private:
  bool make(const std::string& args, const char* name) {
    std::string cmd =
        "ffmpeg -hide_banner -loglevel error -nostdin -y " + args + " '" + (dir_ / name).string() + "'";
    return std::system(cmd.c_str()) == 0;
  }
  std::filesystem::path dir_;
  bool ok_ = false;
};

const Songs& songs() {
  static Songs s;
  return s;
}

void report(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(k_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Load(benchmark::State& state, const char* name) {
  if (!songs().ok()) return state.SkipWithError("ffmpeg could not make the test song");
  for (auto _ : state) {
    auto loaded = media::load(songs().path(name), 48000);
    if (!loaded) return state.SkipWithError(loaded.error().c_str());
    benchmark::DoNotOptimize(loaded->audio->channels.data());
  }
  report(state);
}

void BM_Decode(benchmark::State& state, const char* name) {
  if (!songs().ok()) return state.SkipWithError("ffmpeg could not make the test song");
  for (auto _ : state) {
    auto decoded = media::decode(songs().path(name));
    if (!decoded) return state.SkipWithError(decoded.error().c_str());
    benchmark::DoNotOptimize(decoded->channels.data());
  }
  report(state);
}

void BM_DecodeClip(benchmark::State& state, media::Probe probe) {
  if (!songs().ok()) return state.SkipWithError("ffmpeg could not make the test clip");
  for (auto _ : state) {
    auto decoded = media::decode(songs().path("clip.wav"), probe);
    if (!decoded) return state.SkipWithError(decoded.error().c_str());
    benchmark::DoNotOptimize(decoded->channels.data());
  }
}

void BM_Resample(benchmark::State& state) {
  if (!songs().ok()) return state.SkipWithError("ffmpeg could not make the test song");
  auto decoded = media::decode(songs().path("song.flac"));
  if (!decoded) return state.SkipWithError(decoded.error().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    media::Channels input = decoded->channels;
    state.ResumeTiming();
    auto out = media::resample(std::move(input), 44100, 48000);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}

BENCHMARK_CAPTURE(BM_Load, flac, "song.flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Load, mp3, "song.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, flac, "song.flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, mp3, "song.mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeClip, by_header, media::Probe::by_header)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeClip, full, media::Probe::full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
