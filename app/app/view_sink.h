/*
 * Lets views work on one App through interfaces: three adapters carry out commands, engine reads
 * and requests on it, and AppViewIo bundles them with a snapshot and the shared view state into
 * one views::ViewIo. The adapters hold nothing but a reference to App, so building them for a
 * single call costs little, and App must outlive them. Commands and requests hold a mutable App,
 * while engine reads hold a const one. A view must not keep the ViewIo, or what it refers to,
 * after its draw call.
 */
#pragma once
// The application's side of the view objects' form: the snapshot of this frame, the command
// sink over the application's command channel and the requests views make of the
// application. Main thread only.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "app/features/views/app_requests.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/engine_reads.h"
#include "app/kit/views/view_context.h"

namespace app::app {

struct App;

// Valid while the frame's project snapshot is (do not keep it past the frame).
views::Snapshot snapshot_of(const App& app);

// Arguments come by value, so a caller can move its json in. The reply may be left out of send and
// send_threaded, but the two reporting forms have no default and need one. Default arguments
// follow the static type of the call, so the {} here has to agree with what calls through
// views::CommandSink get.
class AppSink final : public views::CommandSink {
 public:
  explicit AppSink(App& app) : app_(app) {}
  void send(std::string_view name, nlohmann::json args, Reply on_reply = {}) override;
  void send_threaded(std::string_view name, nlohmann::json args, Reply on_reply = {}) override;
  void send_threaded_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) override;
  void send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) override;
  void show_status(std::string text, bool error) override;
  void request_repaint() override;
  void request_repaint_after(double seconds) override;

 private:
  App& app_;
};

// The engine's answers over the application's engine.
class AppEngineReads final : public views::EngineReads {
 public:
  explicit AppEngineReads(const App& app) : app_(app) {}
  Tap fx_tap(std::string_view device_id) const override;
  // Shared ownership of const data: a view can hold the answer while it draws, even if the
  // application moves on to a newer one, and cannot change it.
  std::shared_ptr<const pdc::LatencyInfo> latency() const override;
  std::optional<ExtStatuses> ext_statuses() const override;
  const MeterState* meter(std::string_view channel) const override;
  std::optional<double> mix_short_term_lufs() const override;
  std::optional<ParamList> automation_targets(std::string_view target) const override;
  std::vector<std::string> midi_inputs() const override;
  // Const towards the application, but copy is a mutable reference, so it is the caller's object
  // that may change.
  bool sync_live_take(engine::LiveCopy& copy) const override;
  // The reference panel (panels).
  nlohmann::json reference_monitor() const override;
  // The export dialog's.
  nlohmann::json export_status() const override;
  // MIDI learn's.
  commands::CmdResult midi_learn_state() const override;
  // The presets panel's.
  std::optional<nlohmann::json> preset_index_status() const override;
  std::optional<nlohmann::json> preset_browse_status() const override;

 private:
  // Const, so an engine read cannot call a method of App that would change it.
  const App& app_;
};

// The requests of views carried out on the application.
class AppRequestSink final : public views::AppRequests {
 public:
  explicit AppRequestSink(App& app) : app_(app) {}
  void select_track(std::string_view track) override;
  void deselect_track() override;
  void jump_to_track(std::string_view track) override;
  void select_device(std::string_view target, std::string_view device) override;
  void deselect_device() override;
  void select_insert(std::string_view track, std::string_view device) override;
  void select_clip(std::string_view clip) override;
  // Hands back a callback instead of a finished selection. Its type is the one CommandSink::send
  // takes as on_reply, so the selection can wait for the answer of the command that adds the
  // device. The track comes by value so that the callback can own it after this call has returned.
  views::CommandSink::Reply select_added_device(std::string track) override;
  void open_picker(bool effect, std::string target, std::optional<std::string> replace,
                   const panels::Rect& anchor) override;
  void close_picker() override;
  bool picker_open_for(bool effect, std::string_view target) const override;
  bool picker_adds_effect_to(std::string_view target) const override;
  void open_plugin_window(std::string_view target, const model::Plugin& device) override;
  // Takes an action's id. The lower panel's buttons pass "lower_full" and "lower_fold" and use the
  // same ids for their shortcut tooltips.
  void run_action(std::string_view id) override;
  void perform(const menu::MenuAction& action) override;
  void show_toast(std::string text) override;
  void aim_sounds_at_pad(std::string track, int note, std::string name, std::string search) override;
  void note_pad_touched(std::string track, int note, std::string name) override;
  const sounds_ui::SoundEntry* sound_drag() const override;
  void take_sound_drag() override;
  void add_sound_to_pad(const sounds_ui::SoundEntry& entry, std::string track, int note) override;
  std::optional<mixer::InsertClipboard> copied_insert() const override;
  // Tells the application that a view has written into panel_layout(); the writes go through a
  // plain reference, so nothing else announces them.
  void layout_changed() override;
  bool window_open(Window window) const override;
  void set_window_open(Window window, bool open) override;
  bool project_edited() const override;
  bool audio_output_failed() const override;
  std::optional<VoiceInput> voice_input() const override;
  void meter_field_popup() override;
  void fill_palette_input(palette::PaletteInput& input) const override;
  void run_menu_item(std::string_view id) override;
  bool use_listed_sound(std::string_view id) override;
  void share_newest_bounce(std::string path) override;
  bool ask_assistant(std::string text) override;
  std::vector<std::string> choose_audio_files() override;
  std::string talk_key_label() const override;
  void request_sound_list() override;
  void use_sound(const sounds_ui::SoundEntry& entry, const std::optional<std::string>& track,
                 double start) override;
  void add_sound_part(const sounds_ui::SoundEntry& entry, std::string part, double start) override;
  void preview_sound(const sounds_ui::SoundEntry& entry) override;
  void stop_preview() override;
  void set_sound_favorite(const std::string& id, bool on) override;
  void add_sound_folder(const std::string& path) override;
  bool audition_on_click() const override;
  void set_audition_on_click(bool on) override;
  bool replies_pending() const override;
  bool demo_run() const override;
  const std::vector<sounds_ui::SoundEntry>* sound_list() const override;
  const nlohmann::json* poll_plugin_scan() override;
  bool plugin_scan_running() const override;
  void start_plugin_scan(const std::optional<std::string>& retry) override;
  bool start_sound_drag(const sounds_ui::SoundEntry& entry) override;
  void request_project_files() override;
  std::optional<nlohmann::json> poll_project_status(double interval) override;
  void reveal_in_folder(const std::string& path) override;
  void import_files(const std::vector<std::string>& paths, double start) override;
  void run_project_job(std::string_view name, nlohmann::json args, std::string done_text) override;
  // A mutable reference, not a copy: lower_tabs writes the chosen tab, the fold and the
  // inspector's state straight into it and reads them back later in the same draw. A copy would
  // lose the clicks.
  layout::PanelState& panel_layout() override;
  // Passed to clip_editor as audio_notes: true opens audio clips in the notes view, false in the
  // audio editor. Clips of other kinds ignore it.
  bool audio_editor_shows_notes() const override;
  // The lower panel draws the chosen tab and the inspector through this, naming a slot and an
  // area, so it needs no knowledge of the view that fills the slot.
  void draw_view(views::Slot slot, const views::Area& area) override;
  void click_track(std::string_view track, bool extend, bool toggle) override;
  void track_menu(const model::Track& track) override;
  void chain_list(const model::Track& track, const panels::Rect& anchor) override;
  bool has_chip_menu(bool midi) const override;
  void chip_menu(bool midi, const model::Track& track) override;
  void refresh_midi_devices() override;
  void tempo_lane_menus(const menu::TempoMenuTarget& target) override;
  void meter_flag_menu(std::pair<std::uint32_t, std::uint32_t> sig, std::uint32_t bar_index) override;
  // The device picker's.
  const std::vector<std::string>& recent_picks() const override;
  void note_recent_pick(const std::string& id) override;
  // The editor tab's.
  std::vector<std::size_t>* selected_notes() override;
  // May be null, as may selected_notes(): editor_tab then uses locals that last for one draw, so
  // selection and focus are not kept. It calls both methods twice, first to test and then to
  // dereference, so two calls in a row must give the same answer.
  bool* notes_focus() override;
  // Called on each draw of the editor tab that finds a selected clip, with true just for the notes
  // view, so it must be cheap to repeat with an unchanged value.
  void set_vocal_editor_active(bool active) override;
  void set_audio_editor_shows_notes(bool notes) override;
  std::shared_ptr<const arrange::Peaks> audio_peaks(const std::string& asset) override;
  bool audio_peaks_ready(const std::string& asset) const override;
  // The order counts: editor_tab unpacks the pair into the warp hooks, snap first and grid second.
  std::pair<bool, tempo_ui::Grid> arrangement_snap() const override;
  // The add-track menu's.
  void open_sounds_browser() override;
  // The assistant view and its rail (panels).
  assistant::Services assistant_services() override;
  bool assistant_squeezed() const override;
  bool assistant_busy() const override;
  bool assistant_connected() const override;
  void open_assistant_panel() override;
  // The audio settings window's.
  void request_device_lists() override;
  void audio_setup(std::string_view name, nlohmann::json args) override;
  void retry_audio_output() override;
  void toggle_midi_learn() override;
  // The usage-sharing notice's and the Privacy dialog's.
  util::Status save_usage_sharing(bool on, const std::optional<std::string>& heard_from) override;
  // The status strip's.
  const app::StatusMessage* status_message() const override;
  app::HintStrip key_hints() const override;
  bool sounds_browser_open() const override;
  void toggle_sounds_browser() override;
  bool news_seen() const override;
  void mark_news_seen() override;
  void send_requesting(std::string_view name, nlohmann::json args, RequestingReply on_reply,
                       bool threaded) override;
  // The arrangement panel's requests.
  void select_clips(const std::vector<std::string>& ids) override;
  void focus_lane_track(std::string_view track) override;
  void clear_selected_tracks() override;
  void select_new_clip(std::string_view clip) override;
  void import_files_to_track(const std::vector<std::string>& paths, const std::string& track,
                             double start) override;
  void arrange_context_menu() override;
  // The projects views, the update card and the what's-new cards.
  void request_projects_list() override;
  void carry_out_home_action(const firstrun::HomeAction& action) override;
  void start_beat_project(std::optional<std::string> kit_name, std::optional<std::string> kit_pack) override;
  std::optional<projects_ui::ProjectDialog> resolve_project_dialog(
      projects_ui::ProjectDialog dialog, const projects_ui::DialogInput& input) override;
  const nlohmann::json* audio_devices_report() const override;
  bool audio_retry_running() const override;
  void retry_output_from_welcome() override;
  void check_updates_now() override;
  void save_update_prefs(const update::Prefs& prefs) override;
  void update_card_action(cloud_ui::CardAction action, const update::UpdateView& view) override;
  // The lanes under the tracks (automation, takes, video) and the meter picker.
  void reveal_tempo_lane() override;
  bool video_commands_available() const override;
  bool finding_video_cuts() const override;
  void relink_video() override;
  void run_video_action(std::string_view id) override;

 private:
  App& app_;
};

// This frame's view io over the application: `AppViewIo(app).io()` for one call (valid while
// the frame's snapshot is).
class AppViewIo {
 public:
  explicit AppViewIo(App& app);
  // The braced list fills ViewIo by position, so its order must follow ViewIo's. The result refers
  // to members of this object. In a call such as draw(AppViewIo(app).io(), area) the temporary
  // lives until the full expression ends, which covers the draw; storing the ViewIo in a variable
  // first would leave it dangling.
  views::ViewIo io() { return {snap_, sink_, reads_, requests_, shared_}; }

 private:
  // Taken once in the constructor, so the views drawn with this io share one snapshot object.
  views::Snapshot snap_;
  AppSink sink_;
  AppEngineReads reads_;
  AppRequestSink requests_;
  // A reference, unlike the members above: what views write here, such as the editor tab's
  // inspector_in_place, has to last from frame to frame, beyond this short-lived object.
  views::SharedViews& shared_;
};

}  // namespace app::app
