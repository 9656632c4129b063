#pragma once
// The application object: the whole state of the interface, created once when the window
// opens and owned by the frame loop, which alone reads and changes it (main thread). Work of
// other threads arrives only through the reply channel and the project mailbox.
//
// Views draw from `project` (the newest snapshot) and change the project only by sending
// commands (`send_command`, app/app/commands.h); they never edit the project.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/app/audio_watch.h"
#include "app/app/capture_seam.h"
#include "app/app/commands.h"
#include "app/features/views/shared_views.h"
#include "app/kit/app/mailbox.h"
#include "app/kit/app/status.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/view.h"
#include "app/kit/views/view_state.h"
#include "headless/startup/options.h"
#include "ui/actions/selection.h"

namespace library {
class Host;
}

namespace app::app {

// What the demo builder left for the interface.
struct DemoSong {
  std::optional<std::string> folder;      // where the demo was saved
  std::optional<std::string> failed;      // why the demo asked for could not be built
  std::optional<std::string> not_opened;  // why the project named at start-up is not open
  std::optional<std::string> vocal_track;
  std::optional<std::string> vocal_clip;
  std::optional<DeviceRef> device;  // shown in the inspector first
};

// The engine's listener (registered by App::create): a full copy of the changed project, made
// before the mailbox's lock is taken, replaces any snapshot no frame has taken yet, and the
// window is asked for a frame. Any thread that changes the project; once per change.
void on_project_changed(ProjectMailbox& mailbox, shell::Context& ui, const model::Project& project);

struct App final : shell::Application {
  // Engine access.
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<library::Host> host;
  std::shared_ptr<shell::Context> ui;

  // Commands.
  CommandChannel::Sender command_tx;
  ReplyChannel::Sender reply_tx;
  ReplyChannel::Receiver reply_rx;
  std::unordered_map<std::uint64_t, ReplyFn> reply_fns;
  std::uint64_t next_request = 1;

  // Snapshot.
  std::shared_ptr<ProjectMailbox> mailbox;
  ProjectPtr project;
  std::uint64_t generation = 1;

  // Frame and status.
  double frame_time = 0;
  double dt = 0;
  std::optional<StatusMessage> status;
  std::unordered_map<std::string, MeterState> meters;
  TransportStatus transport;

  Selection selection;

  // Window layout.
  layout::PanelState panels;
  // Per-project layout: the key last loaded, the record as last loaded or saved, and the frame
  // time of an unsaved change.
  std::optional<std::string> layout_key;
  nlohmann::json layout_saved;
  std::optional<double> layout_pending;
  layout::Regions regions;  // of the last frame

  // Start-up.
  bool demo = false;
  main::Options startup;

  // The scripted run of a screenshot, benchmark or demo run (app/app/capture_seam.h), or none.
  std::unique_ptr<CaptureRun> capture;

  // The state each view keeps between frames, owned through its own accessor.
  views::ViewStates view_states;
  // The state views share, handed to them in each frame's view io.
  views::SharedViews shared_views;
  // The view of each slot (they refer to the records above).
  views::ViewTable view_table;

  // The link listener (kept alive with the application).
  std::shared_ptr<void> url_listener;

  // Project bookkeeping.
  std::uint64_t edited_generation = 0;
  bool edited = false;
  bool close_confirmed = false;

  // Built by `create`; the engine must have a project library.
  App() = default;
  ~App() override;

  // Main thread, once, from the window's creation callback. Registers the project listener,
  // starts "tembrix-edits", reads the state files and starts the scripted run given.
  static std::unique_ptr<App> create(std::shared_ptr<engine::Engine> engine,
                                     std::shared_ptr<shell::Context> ui, const main::Options& options,
                                     const DemoSong& demo, std::unique_ptr<CaptureRun> capture = nullptr);

  // The shell's interface.
  // Main thread, before each frame: the plugin host's main-thread work (loads, editors).
  void logic() override;
  void update(const shell::FrameInfo& frame) override;
  // The raw input of the coming frame: the scripted gestures of the insert fixtures.
  void raw_input_hook(shell::RawInput& input) override;
  // No reply awaited, no item of the toolkit active (a field being typed in or dragged) and the
  // idle pace (`repaint_delay`).
  bool idle() const override;
  void on_exit() override;
  std::array<float, 4> clear_color() const override;
  bool persist_ids() const override { return !scripted(); }
  // A screenshot or benchmark run: it reads and writes no state files and never asks.
  bool scripted() const { return startup.screenshot.has_value() || startup.bench.has_value(); }

  // Frame steps, public for the frame loop's tests.
  void drain_replies();
  void swap_snapshot();
  void read_meters(const nlohmann::json& meters_json);
  // Sets the status line at the current frame time; an error also counts as a shown error.
  void show_status(std::string text, bool error);
  // The delay of the next frame the end-of-frame pacing asks for (0.016 or 0.25 s).
  double repaint_delay() const;
};

// The window's close request of this frame: with unsaved changes the close is cancelled and the
// unsaved-changes prompt holds the quit (its answer closes the window); otherwise the close is
// confirmed and the session ends. Capture runs count their project as saved, so they never ask.
void close_request_step(App& app, bool close_requested);

// --track and --fx (`app.startup`): selects the track by name (ASCII case ignored) or the
// master, and the device of that type on it ("instrument": its instrument). A screenshot run
// that takes several pictures selects each picture's the same way.
void apply_track_option(App& app);

// The window title of a project: "<name> — Tembrix", with " — Edited" before the product.
std::string window_title(const std::string& project_name, bool edited);

}  // namespace app::app
