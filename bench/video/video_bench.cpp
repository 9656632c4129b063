// The per-frame costs of cut finding and of the player's picture path, and the player's frame
// under the playhead while a 1080p file plays.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "video/lib/convert.h"
#include "video/lib/cuts.h"
#include "video/lib/frame.h"
#include "video/lib/player.h"
#include "video/video_cmd/video_cuts.h"

namespace {

std::vector<uint8_t> noise(size_t bytes) {
  std::mt19937 random(1);
  std::vector<uint8_t> out(bytes);
  for (auto& byte : out) byte = static_cast<uint8_t>(random());
  return out;
}

// A 1920 x 1080 picture reduced to the given longest side (the player asks 1280, cut finding 96).
void BM_ConvertBgra1080(benchmark::State& state) {
  const auto bytes = noise(1920 * 1080 * 4);
  const auto longest = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    auto frame = ::video::convert_bgra(bytes, 1920, 1080, 1920 * 4, longest, 0);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_ConvertBgra1080)->Arg(1280)->Arg(192)->Arg(96);

void BM_FrameDifference96(benchmark::State& state) {
  ::video::Frame a{noise(96 * 54 * 4), 96, 54, 0.0};
  ::video::Frame b{noise(96 * 54 * 4), 96, 54, 0.04};
  std::swap(b.pixels[0], b.pixels[1]);
  for (auto _ : state) benchmark::DoNotOptimize(::video::frame_difference(a, b));
}
BENCHMARK(BM_FrameDifference96);

// One hour at 25 fps with motion everywhere, so that many frames gather their neighbours.
void BM_CutsOneHour(benchmark::State& state) {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> difference(0.0, 0.6);
  std::vector<std::pair<double, double>> pairs;
  for (int i = 1; i <= 25 * 3600; ++i) pairs.emplace_back(i / 25.0, difference(random));
  for (auto _ : state) benchmark::DoNotOptimize(::video::cuts_from_differences(pairs, 25.0, 0.5));
}
BENCHMARK(BM_CutsOneHour)->Unit(benchmark::kMillisecond);

// The frame loop at 60 Hz over 10 s of a 1920 x 1080 H.264 file at 30 fps, with the playhead on
// the wall clock. Counters: the wait in the caller for each request and read (p99 and worst, in
// microseconds), and how far the newest published frame trails the frame under the playhead
// (frames; decoding keeps up when the p99 lag is at most one frame).
void BM_PlayerPlayback1080(benchmark::State& state) {
  test_support::TempDir dir("tembrix-video-bench");
  const std::string path = (dir / "play1080.mp4").string();
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=12 "
      "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
      path + "'";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("ffmpeg could not make the 1080p file");
    return;
  }
  using Clock = std::chrono::steady_clock;
  constexpr double k_fps = 30.0;
  for (auto _ : state) {
    auto player = ::video::player::Player::open(path, 1280);
    // Paused on the first picture first, as the viewer does when the video is opened.
    while (!player->has_frame() && !player->error())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<double> waits_us;
    std::vector<double> lags;
    const auto start = Clock::now();
    for (auto tick = start; tick < start + std::chrono::seconds(10);
         tick += std::chrono::microseconds(16667)) {
      std::this_thread::sleep_until(tick);
      const double playhead = std::chrono::duration<double>(Clock::now() - start).count();
      const auto before = Clock::now();
      player->request(playhead, true);
      auto frame = player->newest();
      waits_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
      const double wanted = std::floor(playhead * k_fps + 1e-6);
      const double shown = frame ? std::floor(frame->time * k_fps + 0.25 + 1e-6) : -1;
      lags.push_back(std::max(wanted - shown, 0.0));
    }
    std::sort(waits_us.begin(), waits_us.end());
    std::sort(lags.begin(), lags.end());
    state.counters["wait_p99_us"] = waits_us[waits_us.size() * 99 / 100];
    state.counters["wait_max_us"] = waits_us.back();
    state.counters["lag_p50_frames"] = lags[lags.size() / 2];
    state.counters["lag_p99_frames"] = lags[lags.size() * 99 / 100];
    state.counters["lag_max_frames"] = lags.back();
    state.counters["published"] = static_cast<double>(player->published());
  }
}
BENCHMARK(BM_PlayerPlayback1080)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A generated 1920 x 1080 H.264 file at 25 fps with a hard cut every 20 s (test pictures, then
// bars), `seconds` long; made once per length. Empty when ffmpeg cannot make it.
std::string cuts_file(int seconds) {
  static test_support::TempDir dir("tembrix-video-bench");
  const std::string piece = (dir / "piece1080.mp4").string();
  const std::string path = (dir / ("cuts1080-" + std::to_string(seconds) + ".mp4")).string();
  if (std::filesystem::exists(path)) return path;
  // 40 s made once, then repeated without re-encoding: the length costs no encoding time.
  const std::string make_piece =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=s=1920x1080:r=25:d=20 "
      "-f lavfi -i smptebars=s=1920x1080:r=25:d=20 -filter_complex [0][1]concat=n=2:v=1:a=0 "
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
      piece + "'";
  const std::string repeat = "ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop -1 -i '" + piece +
                             "' -t " + std::to_string(seconds) + " -c copy '" + path + "'";
  if (!std::filesystem::exists(piece) && std::system(make_piece.c_str()) != 0) return {};
  if (std::system(repeat.c_str()) != 0) return {};
  return path;
}

// Cut finding over that file; the length in seconds is the argument. The target: as fast as
// ffmpeg's own scene detection on the same file (the next case), and 10 minutes within 60 s.
// Counters: seconds of video per second of work and the cuts found.
void BM_CutsOf1080File(benchmark::State& state) {
  const auto seconds = static_cast<int>(state.range(0));
  const std::string path = cuts_file(seconds);
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the 1080p file");
    return;
  }
  std::size_t cuts = 0;
  for (auto _ : state) {
    auto found = ::video::video_cuts(path, 0.5);
    if (!found) {
      state.SkipWithError(found.error().c_str());
      return;
    }
    cuts = found->size();
  }
  state.counters["cuts"] = static_cast<double>(cuts);
  state.counters["video_s_per_s"] =
      benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CutsOf1080File)->Arg(120)->Arg(600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// ffmpeg's scene detection over the same file, decoding every picture as cut finding does.
void BM_FfmpegScenesOf1080File(benchmark::State& state) {
  const auto seconds = static_cast<int>(state.range(0));
  const std::string path = cuts_file(seconds);
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the 1080p file");
    return;
  }
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -i '" + path +
                              "' -vf \"select='gt(scene,0.4)'\" -f null -";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg's scene detection failed");
      return;
    }
  }
  state.counters["video_s_per_s"] =
      benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegScenesOf1080File)
    ->Arg(120)
    ->Arg(600)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
