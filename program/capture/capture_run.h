#pragma once
// The program's capture mode: the scripted run behind the application's capture seam. A
// screenshot run waits until the window has settled (and with --play has played), captures it
// and closes; a benchmark run plays from a fixed point and reports its frame times; demo runs
// apply their --select words and the made-up recording. Main thread only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app/capture_seam.h"
#include "app/features/arrange/peaks_cache.h"

namespace app::capture {

// One more picture of a screenshot run: the picture's file, then --track, --fx and one --cmd
// entry as the command line gives them for the first.
struct ShotStep {
  std::string file, track, fx, cmd;
  bool operator==(const ShotStep&) const = default;
};

// The steps in the file TEMBRIX_SHOT_STEPS names, one a line: file, track, fx and command
// separated by tabs (a line with fewer fields is skipped). Each later picture undoes the last
// edit, runs its command, selects its track and device and is taken as the first was, so one
// start of the program pictures many devices, each on the project the first started from.
// None when the variable is unset or the file cannot be read.
std::vector<ShotStep> read_shot_steps(const char* path);

// A screenshot run (--screenshot).
struct ScreenshotRun {
  std::string shot_file;
  std::uint32_t shot_frames = 0;
  // Frames in a row that ended with nothing to wait for: the picture is taken on the second,
  // so a state that settled after a frame was drawn is drawn once more first.
  std::uint32_t quiet_frames = 0;
  // When the last frame ended; a frame that waits is not drawn sooner than a display's
  // frame after it.
  std::chrono::steady_clock::time_point last_frame_end{};
  // Playing once --play has started the transport.
  enum class ShotPhase : std::uint8_t { waiting, playing };
  ShotPhase shot_phase = ShotPhase::waiting;
  double play_started_at = 0;
  bool shot_requested = false;
  bool ask_sent = false;  // the --ask request has been handed to the assistant
  std::shared_ptr<std::atomic<bool>> shot_saved = std::make_shared<std::atomic<bool>>(false);
  // The run's later pictures, the next first (see read_shot_steps).
  std::vector<ShotStep> steps;
  // The next step's command has run; its selection waits for the project it made.
  bool step_selecting = false;
  // A step a fixture left for the run: run once the window has settled, and the picture
  // waits for a later frame.
  std::function<void(app::App&)> shot_step;
};

// A benchmark run (--bench): frame times in milliseconds from the 150th frame on.
struct BenchRun {
  std::uint32_t bench_frames = 30;
  std::vector<float> bench_times;
  std::uint32_t frames = 0;
  bool started = false;
};

class Capture final : public app::CaptureRun {
 public:
  explicit Capture(const main::Options& options);

  void song_built(engine::Engine& engine, const app::DemoSong& demo) override;
  void start(app::App& app, const app::DemoSong& demo) override;
  void ready(app::App& app) override;
  void frame_begin(app::App& app, const shell::FrameInfo& frame) override;
  void overlays(app::App& app) override;
  void raw_input(app::App& app, shell::RawInput& input) override;
  bool frame_end(app::App& app, const shell::FrameInfo& frame) override;
  void sound_list(app::App& app, std::vector<sounds_ui::SoundEntry>& entries) override;
  std::optional<nlohmann::json> plugin_status(app::App& app) override;
  bool benching() const override { return bench.has_value(); }

  std::optional<ScreenshotRun> shot;
  std::optional<BenchRun> bench;
  // The --select word, for the hooks before the application exists.
  std::optional<std::string> select;
  // The device picker's screenshot scene waiting to be served (picker_scene.h) and the overlay
  // frames counted meanwhile.
  std::optional<std::string> picker_scene;
  std::uint32_t overlay_frames = 0;
};

// Whether a screenshot run with nothing to wait for has drawn enough frames for its picture:
// not before the 45th (the first frames lay out the windows and measure their contents).
inline constexpr std::uint32_t k_shot_least_frames = 45;
bool shot_settled(std::uint32_t frames);

// The run the options ask for: any screenshot, benchmark, demo or export run; none otherwise.
std::unique_ptr<app::CaptureRun> make_capture(const main::Options& options);

// The capture of the application's run, or none.
Capture* capture_of(const app::App& app);

// One frame of a screenshot run: waits for everything asked for to arrive, then for --ask and
// --play, and asks for the picture; once it is saved, takes the next step's or closes. True
// (the run paces the frames itself).
bool drive_screenshot(app::App& app, ScreenshotRun& s);

// Frame times in ascending order, as the report's median and percentiles read them.
void sort_frame_times(std::vector<float>& times);

// Whether the benchmark holds at this frame: from the 90th frame on it waits while any waveform
// asked for has not arrived, so playback starts and frames are timed with every clip drawn.
bool bench_waits(std::uint32_t frames, const ::app::arrange::PeaksCache& peaks);
// The bench report line for `times` (milliseconds), or none with fewer than `samples`.
std::optional<std::string> bench_report(std::vector<float> times, std::uint32_t samples, std::size_t tracks,
                                        std::size_t clips);

}  // namespace app::capture
