/*
 * Carries what the views ask for to the application: commands to send, engine values to read, and
 * changes to the selection, panels, dialogs and sounds. AppViewIo gathers a snapshot of the app
 * with the three adapters AppSink, AppEngineReads and AppRequestSink, and a view is drawn from
 * that bundle. The adapters work on one App, so a change made through one is there for the others
 * to read. A command goes out with a reply function; when the reply comes, it is handed the App
 * again, and the reporting forms build new adapters from it. Much of the rest passes straight on
 * to free functions of the feature concerned, which take the App as their first argument.
 */
#include "app/app/view_sink.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/app.h"
#include "app/app/arrange/arrange_replies_app.h"
#include "app/app/arrange/import_file.h"
#include "app/app/arrange/instrument_slot_app.h"
#include "app/app/arrange/peaks_app.h"
#include "app/app/arrange/track_header_app.h"
#include "app/app/arrange/video_lane_app.h"
#include "app/app/assistant/assistant_app.h"
#include "app/app/audio_watch.h"
#include "app/app/audio_window.h"
#include "app/app/cloud/cloud.h"
#include "app/app/cloud/update_card.h"
#include "app/app/cloud/update_run.h"
#include "app/app/commands.h"
#include "app/app/export_window.h"
#include "app/app/hints.h"
#include "app/app/menu/menu_app.h"
#include "app/app/menu/menu_bar.h"
#include "app/app/menu_items.h"
#include "app/app/midi_strip.h"
#include "app/app/picker/picker_app.h"
#include "app/app/picker/scan_app.h"
#include "app/app/privacy_window.h"
#include "app/app/projects/files_panel.h"
#include "app/app/projects/home_host.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/replies.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/app/tempo/meter_picker_app.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/video/video_actions.h"
#include "app/features/arrange/arrange_replies.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/arrange/peaks.h"
#include "app/features/arrange/track_header.h"
#include "app/features/arrange/track_selection.h"
#include "app/features/arrange/video_lane.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/picker/picker.h"
#include "app/features/picker/scan.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/sounds/sounds_panel.h"
#include "app/features/tempo/meter_picker.h"
#include "app/features/ux/ux_state.h"
#include "app/kit/app/consent.h"
#include "app/kit/app/usage_state.h"
#include "app/kit/views/view.h"
#include "engine/automation/param_desc.h"
#include "engine/commands/automation_cmds.h"
#include "engine/commands/preset_browse.h"
#include "engine/commands/preset_cmds.h"
#include "engine/commands/preset_indexer.h"
#include "engine/engine/engine.h"
#include "engine/engine/rec_live.h"
#include "engine/export/job.h"
#include "engine/model/project.h"
#include "engine/platform/file_dialog.h"
#include "engine/platform/folders.h"
#include "engine/presets/store.h"
#include "engine/speech/talk_settings.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"
#include "ui/actions/entries.h"
#include "ui/actions/talk_texts.h"
#include "ui/projects_model/project_dialog.h"

namespace app::app {

namespace {

// Fits a view's reply, which takes the result alone, to the ReplyFn the command queue calls with
// the App as well. A view that passes no reply gets report_command_error_fn instead, so leaving
// the reply out does not mean that a failure goes unhandled.
ReplyFn reply_to_view(views::CommandSink::Reply on_reply) {
  if (!on_reply) return report_command_error_fn();
  return [fn = std::move(on_reply)](App&, const commands::CmdResult& result) { fn(result); };
}

}  // namespace

// Dereferences app.project, so a project has to be in place before a snapshot is taken.
views::Snapshot snapshot_of(const App& app) {
  return views::Snapshot{*app.project, app.selection, app.transport, app.frame_time, app.generation, app.dt};
}

// Cheap enough to build for a single call, as draw_view and chain_list do: there the object is a
// temporary that ends with the statement, so the callee must not keep anything that points into
// it.
AppViewIo::AppViewIo(App& app)
    : snap_(snapshot_of(app)), sink_(app), reads_(app), requests_(app), shared_(app.shared_views) {}

void AppSink::send(std::string_view name, nlohmann::json args, Reply on_reply) {
  send_command(app_, name, std::move(args), reply_to_view(std::move(on_reply)));
}

void AppSink::send_threaded(std::string_view name, nlohmann::json args, Reply on_reply) {
  send_command_threaded(app_, name, std::move(args), reply_to_view(std::move(on_reply)));
}

// For a reply that has to send or report something itself. The sender is not captured: the AppSink
// that sent the command may be gone when the answer comes.
void AppSink::send_threaded_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send_command_threaded(app_, name, std::move(args),
                        [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
                          // Built from the App handed to the reply and valid for this call alone,
                          // so fn must not store a pointer or reference to it.
                          AppSink sink(app);
                          fn(sink, result);
                        });
}

// The same reply wrapping as send_threaded_reporting, but the command goes through send_command
// rather than send_command_threaded.
void AppSink::send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send_command(app_, name, std::move(args),
               [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
                 AppSink sink(app);
                 fn(sink, result);
               });
}

void AppSink::show_status(std::string text, bool error) { app_.show_status(std::move(text), error); }

void AppSink::request_repaint() {
  // With no ui attached the request is dropped silently, and so is the delayed one below.
  if (app_.ui) app_.ui->request_repaint();
}

void AppSink::request_repaint_after(double seconds) {
  if (app_.ui) app_.ui->request_repaint_after(seconds);
}

views::EngineReads::Tap AppEngineReads::fx_tap(std::string_view device_id) const {
  // The busy flag travels with the tap, so a caller can tell an engine that could not answer just
  // now from a device that has no tap.
  engine::Engine::TapAnswer answer = app_.engine->try_fx_tap(device_id);
  return Tap{answer.busy, std::move(answer.tap)};
}

std::shared_ptr<const pdc::LatencyInfo> AppEngineReads::latency() const { return app_.engine->latency(); }

std::optional<views::EngineReads::ExtStatuses> AppEngineReads::ext_statuses() const {
  return app_.engine->try_ext_statuses();
}

// The pointer leads into the app's own meter table and is good only while that entry stays there;
// use it within the frame rather than store it. An unknown channel gives null, which is different
// from a meter that reads silence.
const MeterState* AppEngineReads::meter(std::string_view channel) const {
  const auto it = app_.meters.find(std::string(channel));
  return it == app_.meters.end() ? nullptr : &it->second;
}

std::optional<double> AppEngineReads::mix_short_term_lufs() const {
  if (!app_.engine) return std::nullopt;
  const nlohmann::json monitor = app_.engine->reference_monitor();
  // When the engine answers with something other than an object, the iterator is set to end() so
  // that find is not relied on, and the test below then falls through to nullopt.
  const auto it = monitor.is_object() ? monitor.find("mix_short_term_lufs") : monitor.end();
  // is_number accepts whole numbers as well as fractions, so -14 and -14.2 both come back as
  // doubles, while a JSON null or a string counts as no reading.
  if (it != monitor.end() && it->is_number()) return it->get<double>();
  return std::nullopt;
}

std::optional<views::EngineReads::ParamList> AppEngineReads::automation_targets(
    std::string_view target) const {
  if (!app_.engine) return std::nullopt;
  auto listed = commands::automation_cmd::automation_targets_opt(*app_.engine, target, false);
  // Two kinds of nothing are kept apart: nullopt above means there is no engine to ask, while an
  // empty list means the engine was there but the lookup gave no answer for this target.
  return listed ? std::move(*listed) : ParamList{};
}

std::vector<std::string> AppEngineReads::midi_inputs() const { return audio_state(app_).midi_inputs; }

// False means that no sync took place: without an engine or a live take, copy is left exactly as
// the caller passed it.
bool AppEngineReads::sync_live_take(engine::LiveCopy& copy) const {
  if (!app_.engine || !app_.engine->live()) return false;
  return app_.engine->live()->sync(copy);
}

// The reference panel (panels).
nlohmann::json AppEngineReads::reference_monitor() const { return app_.engine->reference_monitor(); }
// The export dialog's.
nlohmann::json AppEngineReads::export_status() const {
  // Without an engine the answer is a JSON null, so callers should check for that before they look
  // up fields.
  return app_.engine ? export_::export_status(app_.engine->export_state()) : nlohmann::json();
}

// MIDI learn's.
std::optional<nlohmann::json> AppEngineReads::preset_index_status() const {
  if (!app_.engine) return std::nullopt;
  // Read only under the preset store's lock, taken without waiting: while the store is busy
  // the window keeps the copy it has rather than wait on the indexer's thread.
  const presets::cmds::Shared shared = presets::cmds::shared_of(*app_.engine);
  std::unique_lock lock(shared.preset_store->mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  // The returned value is made before the lock is released at the end of the scope, so the whole
  // read happens under the store's mutex.
  return shared.preset_indexer->status();
}

std::optional<nlohmann::json> AppEngineReads::preset_browse_status() const {
  if (!app_.engine) return std::nullopt;
  return presets::cmds::browse_status(*app_.engine);
}

commands::CmdResult AppEngineReads::midi_learn_state() const {
  // A missing engine is reported as a failed result, so the caller handles it in the same way as a
  // command that failed.
  if (!app_.engine) return util::fail("no engine");
  return app_.engine->command("midi_learn_state", nlohmann::json::object());
}

// The app:: prefix is needed: inside the class the plain name finds this method, not the free
// function that works on a Selection.
void AppRequestSink::select_track(std::string_view track) { app::select_track(app_.selection, track); }

// The single selected track and the list of selected tracks are separate fields, and both have to
// be emptied or the list would still hold tracks. The selected device is left alone;
// deselect_device clears that.
void AppRequestSink::deselect_track() {
  app_.selection.selected_track.reset();
  app_.selection.selected_tracks.clear();
}

// Selects first and scrolls second, so an id that is not in the project still goes through
// select_track but leaves the scroll position as it was.
void AppRequestSink::jump_to_track(std::string_view track) {
  select_track(track);
  const std::vector<model::Track>& tracks = app_.project->tracks;
  const auto at =
      std::find_if(tracks.begin(), tracks.end(), [&](const model::Track& t) { return t.id == track; });
  if (at == tracks.end()) return;
  const auto index = static_cast<std::size_t>(at - tracks.begin());
  // The row's top as the arrangement last laid the rows out (lanes opened under a track push
  // the later ones down), else whole rows of the track height.
  auto& arrange = app_.shared_views.arrange;
  const float y = arrange.row_top(index, tracks.size());
  // Leaves 60 units of room above the row, and never scrolls above the top. A row top of 300 gives
  // a scroll of 240; a row top of 40 would give -20 and is held at 0.
  arrange.vscroll = std::max(0.0f, y - 60);
}

void AppRequestSink::select_device(std::string_view target, std::string_view device) {
  track_inserts::select_device(app_, std::string(target), std::string(device));
}

void AppRequestSink::deselect_device() { app_.selection.selected_device.reset(); }

void AppRequestSink::select_insert(std::string_view track, std::string_view device) {
  app_.selection.insert_selection = DeviceRef{std::string(track), std::string(device)};
}

void AppRequestSink::select_clip(std::string_view clip) {
  app::select_clip(app_.selection, *app_.project, clip);
}

// The reply captures the App by reference and not this object, which may be a short-lived adapter.
// The track is bound now, so a later change of selection does not alter which track the reply acts
// for.
views::CommandSink::Reply AppRequestSink::select_added_device(std::string track) {
  // The application outlives every reply it drains.
  return [&app = app_, fn = picker::select_added_device(std::move(track))](
             const commands::CmdResult& result) { fn(app, result); };
}

// A value in replace names what the pick takes the place of; without one the pick is an addition,
// which is the difference picker_adds_effect_to tests.
void AppRequestSink::open_picker(bool effect, std::string target, std::optional<std::string> replace,
                                 const panels::Rect& anchor) {
  picker::open_picker(app_, effect ? picker::PickerMode::effect : picker::PickerMode::instrument,
                      std::move(target), std::move(replace), anchor);
}

// The picker counts as closed once its target is empty; the rest of its state is not touched here.
void AppRequestSink::close_picker() { picker::state(app_).target.reset(); }

bool AppRequestSink::picker_open_for(bool effect, std::string_view target) const {
  return picker::picker_open_for(app_, effect ? picker::PickerMode::effect : picker::PickerMode::instrument,
                                 target);
}

// The order of the two tests matters: target is dereferenced only after picker_open_for has said
// that the picker is open for this target.
bool AppRequestSink::picker_adds_effect_to(std::string_view target) const {
  return picker::picker_open_for(app_, picker::PickerMode::effect, target) &&
         !picker::state(app_).target->replace;
}

void AppRequestSink::open_plugin_window(std::string_view target, const model::Plugin& device) {
  track_inserts::open_plugin_window(app_, std::string(target), device);
}

void AppRequestSink::run_action(std::string_view id) { shortcuts::run_action(app_, id); }

void AppRequestSink::perform(const menu::MenuAction& action) { menu::perform(app_, action); }

void AppRequestSink::show_toast(std::string text) { arrange::show_toast(app_, std::move(text)); }

// Points the sounds browser at one pad: sets the aim, prepares the search, makes sure the panel is
// open, then selects the pad's track.
void AppRequestSink::aim_sounds_at_pad(std::string track, int note, std::string name, std::string search) {
  // track is copied here rather than moved because select_track needs it at the end. A pad named
  // Kick gets the label "Kick pad".
  app_.shared_views.sounds.pad_aim = sounds_ui::PadAim{track, note, name + " pad"};
  sounds_ui::SoundsBrowserState& s = sounds_ui::sounds_view(app_.view_table).record();
  s.search = std::move(search);
  // The earlier pick belonged to the previous search, so it is dropped along with it.
  s.selected.reset();
  // The filter is stored as an index, so it is looked up by label and does not depend on the order
  // of the list. If no filter has the label "Samples", the current one stays.
  const auto& filters = sounds_ui::sound_filters();
  for (std::size_t i = 0; i < filters.size(); ++i)
    if (filters[i].label == std::string_view("Samples")) s.filter = static_cast<int>(i);
  s.focus_search = true;
  // The open flag lives both in the panel state and in the saved UX state, so they are set
  // together. Saving happens only when the panel was closed, so aiming at pad after pad does not
  // write the state each time.
  if (!app_.panels.sounds_open) {
    app_.panels.sounds_open = ux::state(app_).sounds_open = true;
    ux::save_ux_state(ux::state(app_));
  }
  select_track(track);
}

// The sounds browser's drag, read and ended by drop targets among the views (the Breaker pads).
void AppRequestSink::note_pad_touched(std::string track, int note, std::string name) {
  // The frame time is stored with the pad so that a reader can tell how long ago the touch was; a
  // new touch replaces the old one.
  app_.shared_views.sounds.touched_pad = views::SoundsShared::TouchedPad{
      sounds_ui::PadAim{std::move(track), note, std::move(name) + " pad"}, app_.frame_time};
}

// Points at the entry held in the shared state, or is null when nothing is being dragged. The
// pointer goes stale as soon as take_sound_drag empties that entry.
const sounds_ui::SoundEntry* AppRequestSink::sound_drag() const {
  const std::optional<sounds_ui::SoundEntry>& dragged = app_.shared_views.sounds.dragged;
  return dragged ? &*dragged : nullptr;
}

// Ends the drag without handing the sound over: a drop target must first use or copy what
// sound_drag points to.
void AppRequestSink::take_sound_drag() { app_.shared_views.sounds.dragged.reset(); }

void AppRequestSink::add_sound_to_pad(const sounds_ui::SoundEntry& entry, std::string track, int note) {
  // A pad is addressed by track and note, so no part is given and the start is 0; add_sound_part
  // does the reverse, with a part and a start but no track or note.
  sounds_ui::add_sound(app_, entry, track, note, std::nullopt, 0);
}

std::optional<mixer::InsertClipboard> AppRequestSink::copied_insert() const {
  return app_.shared_views.mixer.insert_clip;
}

// Records when the layout last changed, not just that it did, so each further change moves the
// mark to the current frame.
void AppRequestSink::layout_changed() { app_.layout_pending = app_.frame_time; }

// There is no default case, which lets the compiler warn when a new Window value is not handled.
// The return after the switch covers a value outside the enumeration.
bool AppRequestSink::window_open(Window window) const {
  switch (window) {
    case Window::projects_home:
      return projects_ui::home_state(app_).show_home;
    case Window::files:
      return app_.panels.files_open;
    case Window::assistant:
      return app_.panels.assistant_open;
    case Window::audio:
      return audio_state(app_).audio_open;
    case Window::export_dialog:
      return export_ui::dialog_of(app_).open;
  }
  return false;
}

void AppRequestSink::set_window_open(Window window, bool open) {
  switch (window) {
    case Window::projects_home:
      // The command is a toggle, so it is sent only when the wanted state differs from the present
      // one. Asking to open a home that is already showing would otherwise toggle it.
      if (open != window_open(window))
        projects_ui::handle_app_command(app_, {projects_ui::AppCommand::Kind::ToggleProjects, 0, {}});
      return;
    case Window::files:
      app_.panels.files_open = open;
      // The projects home is hidden on closing the files panel as well as on opening it.
      projects_ui::home_state(app_).show_home = false;
      return;
    case Window::assistant:
      app_.panels.assistant_open = open;
      return;
    case Window::audio:
      audio_state(app_).audio_open = open;
      // The lists are asked for on each opening, so the window does not rely on what was read the
      // last time.
      if (open) app::request_device_lists(app_);
      return;
    case Window::export_dialog:
      // Closing just drops the flag. Opening hides the projects home first and then goes through
      // open_export_dialog, which gets the chance to set the dialog up; setting the flag alone
      // would skip that.
      if (!open) {
        export_ui::dialog_of(app_).open = false;
      } else {
        projects_ui::home_state(app_).show_home = false;
        export_ui::open_export_dialog(app_, std::nullopt);
      }
      return;
  }
}

bool AppRequestSink::project_edited() const { return app_.edited; }

// Tells what a voice request is doing while the assistant panel is closed. With the panel open, or
// with nothing being sent or recorded, there is no value.
std::optional<views::AppRequests::VoiceInput> AppRequestSink::voice_input() const {
  if (app_.panels.assistant_open) return std::nullopt;
  const assistant::AssistantUi& view = assistant::assistant_panel(app_.view_table).record();
  VoiceInput out;
  // The phases are tested from the latest to the earliest, since several flags can be set at once:
  // a pending request wins over a talk still held, and a talk that is finishing or has a finish_by
  // wins over plain listening.
  if (view.pending)
    out.phase = VoiceInput::Phase::sending;
  else if (view.talk && (view.talk_finishing || view.finish_by))
    out.phase = VoiceInput::Phase::finishing;
  else if (view.talk)
    out.phase = VoiceInput::Phase::listening;
  else
    return std::nullopt;
  out.voice_levels.assign(view.levels.begin(), view.levels.end());
  return out;
}

// Only the problem state counts as failed; any other state of the output gives false.
bool AppRequestSink::audio_output_failed() const {
  return output_status(app_).state == AudioOutputStatus::State::problem;
}

void AppRequestSink::meter_field_popup() { tempo_ui::meter_field_popup(app_, *app_.project); }

// The menu and the sounds are handed over as pointers to the app's own data, so the input is for
// use now, not for keeping. Recent names are appended, so the caller should pass an input whose
// list is still empty.
void AppRequestSink::fill_palette_input(palette::PaletteInput& input) const {
  const App& app = app_;
  input.menu = &menu::menu_bar(app);
  // Null until a list has been stored; the palette has to allow for that.
  input.sounds = sound_list();
  // Uses find, so opening the palette before the projects home has any state simply gives no
  // recent names.
  if (const auto* home = app.view_states.find<projects_ui::HomeState>())
    for (const projects_ui::ProjectRef& r : projects_ui::read_recent(home->library_reply))
      input.recent.push_back(r.name);
}

void AppRequestSink::run_menu_item(std::string_view id) { app::run_menu_item(app_, id); }

// Returns false when no list is loaded or the id is not in it. True means that the sound was found
// and passed to use_sound, not that the placing succeeded.
bool AppRequestSink::use_listed_sound(std::string_view id) {
  const auto& list = app_.shared_views.sounds.entries;
  if (!list) return false;
  const auto found =
      std::find_if(list->begin(), list->end(), [&](const sounds_ui::SoundEntry& e) { return e.id == id; });
  if (found == list->end()) return false;
  const sounds_ui::SoundEntry sound = *found;  // the list may be replaced while it is added
  // The caller gives no place, so the track and start are worked out from the app's present state.
  const sounds_ui::UseTarget where = sounds_ui::use_target(app_, sound);
  sounds_ui::use_sound(app_, sound, where.track, where.start);
  return true;
}

void AppRequestSink::share_newest_bounce(std::string path) {
  cloud_ui::share_newest_bounce(app_, std::filesystem::path(std::move(path)));
}

// True says that the text was passed on to the assistant; how the request ends is not known at
// this point.
bool AppRequestSink::ask_assistant(std::string text) {
  assistant::send_request(app_, std::move(text));
  return true;
}

std::vector<std::string> AppRequestSink::choose_audio_files() {
  util::Result<std::vector<std::string>> chosen =
      platform::choose_files("Add audio", "Audio", {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"});
  // A failure is shown in the status strip here and comes back as an empty list, so callers need
  // only treat an empty list as nothing to import.
  if (!chosen) {
    app_.show_status(chosen.error(), true);
    return {};
  }
  return std::move(*chosen);
}

std::string AppRequestSink::talk_key_label() const {
  const std::string& key = assistant::assistant_panel(app_.view_table).record().voice.key;
  // The stored key is shown by name only if it is among the talk key choices; any other value
  // reads as "off".
  return speech::talk_key_choice_label({key}) ? talk::talk_key_label(key) : "off";
}

void AppRequestSink::request_sound_list() { sounds_ui::request_sound_list(app_); }

void AppRequestSink::use_sound(const sounds_ui::SoundEntry& entry, const std::optional<std::string>& track,
                               double start) {
  sounds_ui::use_sound(app_, entry, track, start);
}

void AppRequestSink::add_sound_part(const sounds_ui::SoundEntry& entry, std::string part, double start) {
  sounds_ui::add_sound(app_, entry, std::nullopt, std::nullopt, std::move(part), start);
}

void AppRequestSink::preview_sound(const sounds_ui::SoundEntry& entry) {
  sounds_ui::preview_sound(app_, entry);
}

void AppRequestSink::stop_preview() { sounds_ui::stop_preview(app_); }

void AppRequestSink::set_sound_favorite(const std::string& id, bool on) {
  sounds_ui::set_sound_favorite(app_, id, on);
}

void AppRequestSink::add_sound_folder(const std::string& path) { sounds_ui::add_sound_folder(app_, path); }

bool AppRequestSink::audition_on_click() const { return ux::state(app_).audition; }

// Saved at once rather than at exit, so the choice is kept as soon as it is made.
void AppRequestSink::set_audition_on_click(bool on) {
  ux::state(app_).audition = on;
  ux::save_ux_state(ux::state(app_));
}

bool AppRequestSink::replies_pending() const { return !app_.reply_fns.empty(); }

bool AppRequestSink::demo_run() const { return app_.demo; }

// Null means that no list has been stored yet, while a pointer to an empty vector means that the
// list came and holds nothing. The pointer should not be kept over frames, because the list can be
// replaced.
const std::vector<sounds_ui::SoundEntry>* AppRequestSink::sound_list() const {
  const auto& list = app_.shared_views.sounds.entries;
  return list ? &*list : nullptr;
}

// Polls before reading, so the status returned is the newest the poll has left. Null means that no
// status is there yet. Because of the poll this is not a plain getter.
const nlohmann::json* AppRequestSink::poll_plugin_scan() {
  picker::poll_plugin_status(app_);
  const picker::PluginScan& scan = picker::plugin_scan(app_);
  return scan.status ? &*scan.status : nullptr;
}

bool AppRequestSink::plugin_scan_running() const { return picker::scan_running(app_); }

void AppRequestSink::start_plugin_scan(const std::optional<std::string>& retry) {
  picker::request_plugin_scan(app_, retry);
}

bool AppRequestSink::start_sound_drag(const sounds_ui::SoundEntry& entry) {
  std::optional<sounds_ui::SoundEntry>& dragged = app_.shared_views.sounds.dragged;
  // One drag at a time: a second start is refused and the first sound stays. The drag has to be
  // ended through take_sound_drag or the like before another can begin.
  if (dragged) return false;
  dragged = entry;
  return true;
}

void AppRequestSink::request_project_files() {
  send_command_threaded(app_, "project_files", nlohmann::json::object(), &projects_ui::on_project_files);
}

// Can be called every frame: it asks the engine only after more than interval has passed since the
// last read, and gives nullopt in between. With an interval of 2 and the last read at 10.0, a call
// at 12.0 still gives nullopt and one at 12.1 reads.
std::optional<nlohmann::json> AppRequestSink::poll_project_status(double interval) {
  projects_ui::HomeState& home = projects_ui::home_state(app_);
  if (app_.frame_time - home.status_poll_at <= interval) return std::nullopt;
  // Stamped before the command runs, so a failing read is spaced out just like a good one and is
  // not repeated each frame.
  home.status_poll_at = app_.frame_time;
  const commands::CmdResult r = app_.engine->command("project_status", nlohmann::json::object());
  // A failed read is kept as its error text: the panel shows no autosave state from it, and the
  // next read waits its interval like any other.
  if (!r) return nlohmann::json(r.error());
  // This is where project_edited gets its answer, so that answer is as old as the last good read.
  // A failed read leaves the earlier flag standing.
  app_.edited = projects_ui::flag_of(*r, "unsaved_changes");
  return *r;
}

void AppRequestSink::reveal_in_folder(const std::string& path) { projects_ui::reveal_project(app_, path); }

void AppRequestSink::import_files(const std::vector<std::string>& paths, double start) {
  // No track is named, which leaves the choice of track to import_file; import_files_to_track is
  // the form that fixes it.
  arrange::import_file(app_, paths, std::nullopt, start);
}

void AppRequestSink::run_project_job(std::string_view name, nlohmann::json args, std::string done_text) {
  projects_ui::run_project_command(app_, name, std::move(args), std::move(done_text));
}

layout::PanelState& AppRequestSink::panel_layout() { return app_.panels; }

bool AppRequestSink::audio_editor_shows_notes() const { return ux::ui_prefs(app_).audio_editor_notes; }

void AppRequestSink::draw_view(views::Slot slot, const views::Area& area) {
  // A view can use this to draw another view. The nested one gets a new snapshot, so it sees
  // changes made earlier in the same frame.
  app_.view_table.at(slot).draw(AppViewIo(app_).io(), area);
}

void AppRequestSink::click_track(std::string_view track, bool extend, bool toggle) {
  // The flags come before the track here but after it in this method's own parameters; extend and
  // toggle are both bool, so a swap would compile without complaint.
  arrange_edit::select_track_click(app_.selection, *app_.project, extend, toggle, track);
}

void AppRequestSink::track_menu(const model::Track& track) { track_inserts::track_menu(app_, track); }

void AppRequestSink::chain_list(const model::Track& track, const panels::Rect&) {
  mixer::chain_popup_list(AppViewIo(app_).io(), track.id);
}

bool AppRequestSink::has_chip_menu(bool) const { return true; }

// The two input kinds have separate popups. The hardware one is also given the input channels,
// read at the time of drawing so that it follows a change of device.
void AppRequestSink::chip_menu(bool midi, const model::Track& track) {
  if (midi) {
    menu::midi_popup_draw(app_, track);
  } else {
    menu::hardware_input_popup(app_, track, track_inserts::input_channels(app_));
  }
}

void AppRequestSink::refresh_midi_devices() {
  send_command_threaded(app_, "midi_devices", nlohmann::json::object(), &on_midi_devices);
}

void AppRequestSink::tempo_lane_menus(const menu::TempoMenuTarget& target) {
  menu::tempo_lane_menus(app_, *app_.project, target);
}

void AppRequestSink::meter_flag_menu(std::pair<std::uint32_t, std::uint32_t> sig, std::uint32_t bar_index) {
  tempo_ui::meter_flag_menu(app_, sig, bar_index);
}

// The device picker's.
const std::vector<std::string>& AppRequestSink::recent_picks() const { return ux::state(app_).recent; }

// Saves on every pick, so the list that recent_picks returns is also kept for the next run.
void AppRequestSink::note_recent_pick(const std::string& id) {
  ux::push_recent(ux::state(app_), id);
  ux::save_ux_state(ux::state(app_));
}

// The editor tab's.
std::vector<std::size_t>* AppRequestSink::selected_notes() { return &app_.selection.selected_notes; }

// Like selected_notes, this hands out the selection's own field and not a copy: what the editor
// writes through the pointer is at once the app's state.
bool* AppRequestSink::notes_focus() { return &app_.selection.notes_focus; }

void AppRequestSink::set_vocal_editor_active(bool active) { app_.selection.vocal_editor_active = active; }

void AppRequestSink::set_audio_editor_shows_notes(bool notes) {
  ux::ui_prefs(app_).audio_editor_notes = notes;
  ux::save_audio_editor_view(app_);
}

// Doubles as the request for the waveform, whereas audio_peaks_ready below only looks up what has
// already arrived and starts nothing.
std::shared_ptr<const arrange::Peaks> AppRequestSink::audio_peaks(const std::string& asset) {
  return arrange::request_peaks(app_, asset);
}

bool AppRequestSink::audio_peaks_ready(const std::string& asset) const {
  return app_.shared_views.arrange.peaks.ready.count(asset) > 0;
}

// The flag says whether snapping is on, and the grid is returned either way, so callers must check
// the flag before they snap to the grid.
std::pair<bool, tempo_ui::Grid> AppRequestSink::arrangement_snap() const {
  return {app_.shared_views.arrange.snap, app_.shared_views.arrange.grid};
}

// The add-track menu's.
void AppRequestSink::open_sounds_browser() { app_.panels.sounds_open = ux::state(app_).sounds_open = true; }

// The audio settings window's.
void AppRequestSink::request_device_lists() { app::request_device_lists(app_); }
void AppRequestSink::audio_setup(std::string_view name, nlohmann::json args) {
  // Another set-up may bring another rate: the clips' waveforms are asked for afresh.
  if (name == "audio_configure") app_.shared_views.arrange.peaks.clear();
  send_command_threaded(app_, name, std::move(args), &on_audio_setup_reply);
}
void AppRequestSink::retry_audio_output() { audio_settings::send_audio_configure(app_); }
void AppRequestSink::toggle_midi_learn() { midi_ui::toggle_midi_learn(app_); }

// The status strip's.
const StatusMessage* AppRequestSink::status_message() const {
  // A message whose time is up counts as none, even though it is still stored; visibility is
  // judged against the frame time, so it holds steady within one frame.
  return app_.status && status_visible(*app_.status, app_.frame_time) ? &*app_.status : nullptr;
}
HintStrip AppRequestSink::key_hints() const { return hint_strip(app_); }
bool AppRequestSink::sounds_browser_open() const { return app_.panels.sounds_open; }
void AppRequestSink::toggle_sounds_browser() { sounds_ui::toggle_sounds_panel(app_); }
bool AppRequestSink::news_seen() const { return ux::state(app_).news_seen; }
void AppRequestSink::mark_news_seen() {
  ux::state(app_).news_seen = true;
  ux::save_ux_state(ux::state(app_));
}

// The usage-sharing notice's and the Privacy dialog's.
util::Status AppRequestSink::save_usage_sharing(bool on, const std::optional<std::string>& heard_from) {
  // The name is passed as a view into heard_from, which lasts for this call. The conversion is
  // spelled out to keep the missing case missing rather than turn it into an empty string.
  return app::save_usage_sharing(*app_.host, on,
                                 heard_from ? std::optional<std::string_view>(*heard_from) : std::nullopt);
}

// For replies that also change the selection or open something: fn gets a request adapter beside
// the sink.
void AppRequestSink::send_requesting(std::string_view name, nlohmann::json args, RequestingReply on_reply,
                                     bool threaded) {
  // Both adapters are made when the reply runs and end with it. Neither this object nor the
  // caller's sink is captured, since they may not last that long.
  ReplyFn reply = [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
    AppSink sink(app);
    AppRequestSink requests(app);
    fn(sink, requests, result);
  };
  if (threaded)
    send_command_threaded(app_, name, std::move(args), std::move(reply));
  else
    send_command(app_, name, std::move(args), std::move(reply));
}

// The arrangement panel's requests.

void AppRequestSink::select_clips(const std::vector<std::string>& ids) {
  // An empty list clears the selection; it also guards the code below, where front() and begin() +
  // 1 need at least one id.
  if (ids.empty()) {
    app_.selection.selected_clip.reset();
    app_.selection.selected_clips.clear();
    return;
  }
  app::select_clip(app_.selection, *app_.project, ids.front());
  // The first id becomes the main selected clip and only the others go into selected_clips: a, b,
  // c gives a as the clip and b, c as the list. The assignment comes last so that it replaces
  // whatever select_clip left in the list.
  app_.selection.selected_clips.assign(ids.begin() + 1, ids.end());
}

// Moves the selected track without touching the list of selected tracks; clear_selected_tracks is
// there for a caller that wants that too. The device is then brought into line with the new track.
void AppRequestSink::focus_lane_track(std::string_view track) {
  app_.selection.selected_track = std::string(track);
  app::keep_device_with_track(app_.selection);
}

void AppRequestSink::clear_selected_tracks() { app_.selection.selected_tracks.clear(); }

void AppRequestSink::select_new_clip(std::string_view clip) { arrange::select_new_clip(app_, clip); }

void AppRequestSink::import_files_to_track(const std::vector<std::string>& paths, const std::string& track,
                                           double start) {
  arrange::import_file(app_, paths, track, start);
}

void AppRequestSink::arrange_context_menu() { menu::arrange_context_popup(app_, *app_.project); }

// The projects views, the update card and the what's-new cards.
void AppRequestSink::request_projects_list() { projects_ui::request_projects_list(app_); }

void AppRequestSink::carry_out_home_action(const firstrun::HomeAction& action) {
  projects_ui::carry_out(app_, action);
}

void AppRequestSink::start_beat_project(std::optional<std::string> kit_name,
                                        std::optional<std::string> kit_pack) {
  projects_ui::start_beat_project(app_, std::move(kit_name), std::move(kit_pack));
}

std::optional<projects_ui::ProjectDialog> AppRequestSink::resolve_project_dialog(
    projects_ui::ProjectDialog dialog, const projects_ui::DialogInput& input) {
  return projects_ui::resolve_dialog(app_, std::move(dialog), input);
}

// The report starts as a JSON null, and that is turned into a null pointer so the view can tell no
// report from an empty one.
const nlohmann::json* AppRequestSink::audio_devices_report() const {
  const nlohmann::json& report = audio_state(app_).audio_devices;
  return report.is_null() ? nullptr : &report;
}

bool AppRequestSink::audio_retry_running() const { return audio_state(app_).audio_watch.retry_in_flight; }

// One audio_configure at a time; under a fixed sample problem (capture runs) there is nothing
// to retry.
void AppRequestSink::retry_output_from_welcome() {
  AudioWatch& w = audio_state(app_).audio_watch;
  // The override is tested first, because taking the flag and then sending nothing would leave it
  // without the reply that clears it.
  if (audio_problem_override() || take_audio_retry_flag(w)) return;
  send_command_threaded(app_, "audio_configure", nlohmann::json::object(),
                        [](App& a, const commands::CmdResult& r) {
                          // Cleared on failure as well as on success, and before the shared
                          // handler runs; otherwise a failed try would block the next one.
                          audio_state(a).audio_watch.retry_in_flight = false;
                          on_audio_setup_reply(a, r);
                        });
}

void AppRequestSink::check_updates_now() { cloud_ui::check_updates_now(app_); }

void AppRequestSink::save_update_prefs(const update::Prefs& prefs) {
  cloud_ui::save_update_prefs(app_, prefs);
}

void AppRequestSink::update_card_action(cloud_ui::CardAction action, const update::UpdateView& view) {
  cloud_ui::carry_out_card_action(app_, action, view);
}

// The assistant view and its rail (panels).
assistant::Services AppRequestSink::assistant_services() { return assistant::services_of(app_); }

// The panel counts as squeezed out only while it is not shown as a rail. open_assistant_panel
// tests the same pair to decide whether to make room.
bool AppRequestSink::assistant_squeezed() const { return app_.regions.squeezed && !app_.panels.rail; }

bool AppRequestSink::assistant_busy() const { return assistant::request_running(app_); }

bool AppRequestSink::assistant_connected() const {
  return assistant::assistant_panel(app_.view_table).record().connected();
}

void AppRequestSink::open_assistant_panel() {
  app_.panels.assistant_open = true;
  // When space is short, the sounds and files panels give way to the assistant. The test has to
  // come before rail is reset below, since it reads the old value.
  if (app_.regions.squeezed && !app_.panels.rail) {
    app_.panels.sounds_open = false;
    app_.panels.files_open = false;
  }
  app_.panels.rail = false;
  // The keyboard goes to the composer, so what is typed next is the request.
  assistant::assistant_panel(app_.view_table).record().focus_composer = true;
  // Marks the layout as changed in the way layout_changed does, since up to four panel flags have
  // just moved.
  app_.layout_pending = app_.frame_time;
}
// The lanes under the tracks (automation, takes, video) and the meter picker.
void AppRequestSink::reveal_tempo_lane() {
  views::ArrangeShared& arrangement = app_.shared_views.arrange;
  // Only mode 0 is changed, to 2; a lane already in another mode keeps it, so asking twice does no
  // harm.
  if (arrangement.tempo_lane_mode == 0) arrangement.tempo_lane_mode = 2;
}

bool AppRequestSink::video_commands_available() const { return menu::video_commands_available(app_); }

bool AppRequestSink::finding_video_cuts() const { return video_ui::video_actions(app_).finding_cuts; }

void AppRequestSink::relink_video() { video_ui::relink_video(app_); }

// The result is dropped on purpose, so a caller does not learn from this whether the id was
// carried out.
void AppRequestSink::run_video_action(std::string_view id) { (void)video_ui::video_action(app_, id); }

}  // namespace app::app
