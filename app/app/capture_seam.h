#pragma once
// The one seam of scripted runs (screenshots, benchmarks, demo words): the program's capture
// mode hands the application a run object, and the application calls it at fixed points of its
// start-up and of every frame. A run without one is a user's run; nothing of the fixtures is
// reached from anywhere else. Main thread only.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace engine {
class Engine;
}
namespace app::main {
struct Options;
}
namespace app::sounds_ui {
struct SoundEntry;
}
namespace app::shell {
struct FrameInfo;
struct RawInput;
}  // namespace app::shell

namespace app::app {

struct App;
struct DemoSong;

class CaptureRun {
 public:
  virtual ~CaptureRun() = default;
  // Before the window opens, once the demo song is built and saved: what the run adds to it.
  virtual void song_built(engine::Engine& engine, const DemoSong& demo) = 0;
  // Start-up, once the start values and the demo's selection are set: the words that prepare
  // the song and the panels, and the scripted export.
  virtual void start(App& app, const DemoSong& demo) = 0;
  // Start-up, last: the screen the run asks for.
  virtual void ready(App& app) = 0;
  // Each frame, after the snapshot and the meters were read.
  virtual void frame_begin(App& app, const shell::FrameInfo& frame) = 0;
  // Each frame, after the main layout and a dragged sound, before the overlays are drawn.
  virtual void overlays(App& app) = 0;
  // The raw input of the coming frame.
  virtual void raw_input(App& app, shell::RawInput& input) = 0;
  // Each frame, after everything was drawn; true while the run paces the frames itself.
  virtual bool frame_end(App& app, const shell::FrameInfo& frame) = 0;
  // A sound list arrived (the sounds browser's and the device picker's entries): the run may
  // show made-up hosted plugins and presets in place of the computer's own.
  virtual void sound_list(App& app, std::vector<sounds_ui::SoundEntry>& entries) = 0;
  // The plugin scan status the run shows in place of the plugin host's, or none; while it shows
  // one the host is neither asked nor made to scan.
  virtual std::optional<nlohmann::json> plugin_status(App& app) = 0;
  // Whether a benchmark is measuring (the hosted dialogs stay closed meanwhile).
  virtual bool benching() const = 0;
};

// Makes the run the options ask for, or none.
using CaptureFactory = std::unique_ptr<CaptureRun> (*)(const main::Options& options);

}  // namespace app::app
