// Frame times of the window (the program's own --bench line) on the demo project and on a
// large project (200 tracks, 5,000 clips), at 1600x1000 in a virtual display with Mesa's
// software renderer; then the idle load: the window open on the demo with the transport
// stopped, measured over 10 s. Goals: p99 < 8 ms on the demo, < 16 ms on the large project,
// idle under 2 % of a core. The idle load is taken after the start-up's work, whose load is
// shown 5 s at a time over the first 25 s.
//
// Usage: build/bench/app/frame_bench [frames (default 300) | idle (the idle load alone)]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/window_bench.h"
#include "engine/library/atomic_write.h"
#include "engine/media/wav_writer.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/model/project_file.h"

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

fs::path large_project(const fs::path& folder) {
  model::Project p = model::Project::new_("Large", 48000.0);
  for (int t = 0; t < 200; ++t) {
    model::Track track =
        model::Track::new_(model::TrackKind::instrument, "Track " + std::to_string(t + 1), p.tracks.size());
    for (int c = 0; c < 25; ++c) {
      std::vector<model::Note> notes;
      for (std::uint8_t n = 0; n < 4; ++n)
        notes.push_back({static_cast<std::uint8_t>(60 + n), 100, n * 0.5, 0.5, {}});
      track.clips.push_back(
          model::Clip::midi("Clip " + std::to_string(c + 1), std::move(notes), c * 4.0, 3.5));
    }
    p.tracks.push_back(std::move(track));
  }
  fs::create_directories(folder);
  (void)library::write_atomic(folder / "project.json", model::write_project(p));
  return folder;
}

// 200 audio tracks of 25 clips each over four 8-second recordings: the arrangement draws
// every visible clip's waveform from the cached peaks.
fs::path large_audio_project(const fs::path& folder) {
  fs::create_directories(folder / "audio");
  model::Project p = model::Project::new_("Large audio", 48000.0);
  std::vector<std::string> assets;
  for (int a = 0; a < 4; ++a) {
    std::vector<float> wave(48000 * 8);
    for (std::size_t i = 0; i < wave.size(); ++i)
      wave[i] = 0.6f * std::sin(static_cast<float>(i) * 0.01f * static_cast<float>(a + 1)) *
                std::exp(-static_cast<float>(i % 24000) / 9000.0f);
    const std::span<const float> chans[] = {wave};
    const std::string name = "take" + std::to_string(a + 1) + ".wav";
    (void)assets::write_wav(folder / "audio" / name, chans, 16, 48000);
    model::Asset asset{model::new_id("ast"), name, "audio/" + name, 1, 48000.0, wave.size(), 8.0};
    assets.push_back(asset.id);
    p.assets[asset.id] = asset;
  }
  for (int t = 0; t < 200; ++t) {
    model::Track track =
        model::Track::new_(model::TrackKind::audio, "Audio " + std::to_string(t + 1), p.tracks.size());
    for (int c = 0; c < 25; ++c)
      track.clips.push_back(
          model::Clip::audio("Take " + std::to_string(c + 1), assets[(t + c) % 4], c * 4.0, 3.5));
    p.tracks.push_back(std::move(track));
  }
  (void)library::write_atomic(folder / "project.json", model::write_project(p));
  return folder;
}

std::string run_bench(const fs::path& dir, const std::string& args) {
  return bench_support::bench_lines(bench_support::window_bench_output(TEMBRIX_EXE, dir, args));
}

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The idle window: its own Xvfb, the program on the demo, CPU time over 10 s after 5 s.
void idle_load(const fs::path& root) {
  const std::string display = ":" + std::to_string(90 + getpid() % 100);
  std::fflush(stdout);  // children must not print the buffered lines again
  const pid_t xvfb = fork();
  if (xvfb == 0) {
    execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const pid_t app = fork();
  if (app == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("TEMBRIX_SETTINGS_DIR", (root / "settings-idle").c_str(), 1);
    freopen("/dev/null", "w", stderr);
    freopen("/dev/null", "w", stdout);
    execl(TEMBRIX_EXE, TEMBRIX_EXE, "--demo", (root / "idle").c_str(), "--size", "1600x1000", nullptr);
    _exit(127);
  }
  // The start-up's work first, 5 s at a time, then the idle load once it is over.
  double before = cpu_seconds(app);
  for (int window = 0; window < 5; ++window) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double now = cpu_seconds(app);
    std::printf("start-up %2d-%2d s: %.1f %% of a core\n", window * 5, window * 5 + 5,
                (now - before) / 5.0 * 100.0);
    before = now;
  }
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double used = cpu_seconds(app) - before;
  std::printf("idle: %.2f %% of a core over 10 s from 25 s (transport stopped)\n", used / 10.0 * 100.0);
  kill(app, SIGTERM);
  waitpid(app, nullptr, 0);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string frames = argc > 1 ? argv[1] : "300";
  std::string templ = (fs::temp_directory_path() / "tembrix-frame-bench-XXXXXX").string();
  const fs::path root = mkdtemp(templ.data());
  if (frames == "idle") {
    idle_load(root);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
  }
  std::printf("demo project, 1600x1000:\n%s",
              run_bench(root / "settings", "--bench " + frames + " --size 1600x1000").c_str());
  const fs::path large = large_project(root / "large");
  std::printf(
      "200 tracks, 5000 clips, 1600x1000:\n%s",
      run_bench(root / "settings", quote(large.string()) + " --bench " + frames + " --empty --size 1600x1000")
          .c_str());
  const fs::path audio = large_audio_project(root / "large-audio");
  std::printf(
      "200 audio tracks, 5000 clips with waveforms, 1600x1000:\n%s",
      run_bench(root / "settings", quote(audio.string()) + " --bench " + frames + " --empty --size 1600x1000")
          .c_str());
  idle_load(root);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
