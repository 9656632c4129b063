#pragma once
// What a view asks of the application beside sending commands: changes of the selection, of
// what is open (the device picker, a device's window) and of what other views show (a toast,
// a menu's local step, a row of the action table). A view never reaches another view's state;
// it asks here and the application carries the request out at once, on the main thread, in
// the frame that asked. The application gives one each frame (app/app/view_sink.h) beside the
// `Snapshot` and the `CommandSink` (app/kit/views/view_context.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kit/views/view_context.h"
#include "engine/util/result.h"

namespace model {
struct Plugin;
struct Track;
}  // namespace model
namespace panels {
struct Rect;
}
namespace app::menu {
struct MenuAction;
struct TempoMenuTarget;
}  // namespace app::menu
namespace app::mixer {
struct InsertClipboard;
}
namespace app::palette {
struct PaletteInput;
}
namespace app::sounds_ui {
struct SoundEntry;
}
namespace app::layout {
struct PanelState;
}
namespace app::arrange {
struct Peaks;
}
namespace app::tempo_ui {
struct Grid;
}

// The projects views, the update card and the what's-new cards.
namespace app::firstrun {
struct HomeAction;
}
namespace app::projects_ui {
struct ProjectDialog;
struct DialogInput;
}  // namespace app::projects_ui
namespace app::cloud_ui {
enum class CardAction : std::uint8_t;
}
namespace update {
struct UpdateView;
struct Prefs;
}  // namespace update
// The assistant view (panels).
namespace app::assistant {
struct Services;
}
namespace app::app {
struct StatusMessage;
struct HintStrip;
}  // namespace app::app

namespace app::views {

enum class Slot : std::uint8_t;
struct Area;

class AppRequests {
 public:
  virtual ~AppRequests() = default;

  // The selection. Selecting a device makes its track (unless the master) the selected track
  // and opens the inspector on it.
  virtual void select_track(std::string_view track) = 0;
  // No track selected (nor a multi-selection of tracks).
  virtual void deselect_track() {}
  // A track chosen by name (the command palette): selected, and the track rows scrolled so
  // that it shows near the top.
  virtual void jump_to_track(std::string_view track) { select_track(track); }
  virtual void select_device(std::string_view target, std::string_view device) = 0;
  virtual void deselect_device() = 0;
  // An insert slot picked in a track's list of inserts (with its device selected too): the
  // Delete key removes that insert.
  virtual void select_insert(std::string_view track, std::string_view device) { (void)track, (void)device; }
  virtual void select_clip(std::string_view clip) = 0;
  // The reply for a command that puts a device on `track` ("plugin" in its result): selects
  // it; a refusal goes to the status line.
  virtual CommandSink::Reply select_added_device(std::string track) = 0;

  // The device picker, for an instrument or an effect of `target` (a track id or "master"),
  // replacing device `replace` when given, beside `anchor`.
  virtual void open_picker(bool effect, std::string target, std::optional<std::string> replace,
                           const panels::Rect& anchor) = 0;
  virtual void close_picker() = 0;
  virtual bool picker_open_for(bool effect, std::string_view target) const = 0;
  // Whether the effect picker is open to add an effect (not to replace one) on `target`.
  virtual bool picker_adds_effect_to(std::string_view target) const = 0;
  // Selects the device and opens its window (a built-in device's floating panel, a hosted
  // plugin's editor).
  virtual void open_plugin_window(std::string_view target, const model::Plugin& device) = 0;

  // A row of the action table by id (as a shortcut or the palette runs it).
  virtual void run_action(std::string_view id) = 0;
  // The entry a view's menu chose: a command, or a local step of the window.
  virtual void perform(const menu::MenuAction& action) = 0;
  // The toast at the bottom of the arrangement (shown a few seconds).
  virtual void show_toast(std::string text) = 0;
  // Points the sound browser at a drum pad (`track`, MIDI `note`, the pad's `name`): the pad
  // becomes the target of what it adds, `search` its search text, "Samples" its category, its
  // selection is cleared and its search field takes the keyboard; a closed browser opens and
  // the interface state is saved. The pad's track becomes the selected track. Requests without
  // a sound browser ignore it.
  virtual void aim_sounds_at_pad(std::string track, int note, std::string name, std::string search) {
    (void)track, (void)note, (void)name, (void)search;
  }
  // Records the drum pad a drum sampler's panel offers (`track`, MIDI `note`, the pad's `name`)
  // with the frame time; the sound browser aims at it for half a second. Requests without a
  // sound browser ignore it.
  virtual void note_pad_touched(std::string track, int note, std::string name) {
    (void)track, (void)note, (void)name;
  }
  // The sound the user drags inside the window (out of the sounds browser or a list like it),
  // or null; valid in this frame until `take_sound_drag`. A view that takes the drop ends the
  // drag. The application's own drop handling, after the views, leaves a drop over a rectangle
  // a view shields (app/kit/shell/shell.h `shield_drops`) to that view.
  virtual const sounds_ui::SoundEntry* sound_drag() const { return nullptr; }
  virtual void take_sound_drag() {}
  // Adds the library sound `entry` onto drum pad `note` of `track` the way the sounds browser
  // adds ("sound_add"; its failures shown by the browser's reply). Requests without a sound
  // browser ignore it.
  virtual void add_sound_to_pad(const sounds_ui::SoundEntry& entry, std::string track, int note) {
    (void)entry, (void)track, (void)note;
  }
  // The copied insert (Copy Insert), or none before the first copy.
  virtual std::optional<mixer::InsertClipboard> copied_insert() const = 0;
  // A view's layout settings changed: the window's layout record is saved soon.
  virtual void layout_changed() = 0;
  // The window's layout (which panels are open, their sizes, the lower panel's tab), which the
  // views that lay out the window (the lower panel's tab bar) change here.
  virtual layout::PanelState& panel_layout() = 0;
  // Whether audio clips open in the notes view of the audio editor (a saved preference).
  virtual bool audio_editor_shows_notes() const { return false; }
  // Draws the view of `slot` in `area`: a view hosting others (a tab's content) draws them so.
  virtual void draw_view(Slot slot, const Area& area) { (void)slot, (void)area; }

  // A click on a track's header: plain selects it alone, `extend` (Shift) the range from the
  // anchor, `toggle` (Command) adds or removes it; the clip selection is cleared.
  virtual void click_track(std::string_view track, bool extend, bool toggle) {
    (void)track, (void)extend, (void)toggle;
  }
  // The menus of a track header, drawn inside their open popups: the track menu, the insert
  // chain's list, and the menu of the audio input chip or (`midi`) the MIDI input chip, which
  // exist when `has_chip_menu` says so.
  virtual void track_menu(const model::Track& track) { (void)track; }
  virtual void chain_list(const model::Track& track, const panels::Rect& anchor) {
    (void)track, (void)anchor;
  }
  virtual bool has_chip_menu(bool midi) const {
    (void)midi;
    return false;
  }
  virtual void chip_menu(bool midi, const model::Track& track) { (void)midi, (void)track; }
  // Asks the engine for its MIDI devices again; the reply renews `EngineReads::midi_inputs`.
  virtual void refresh_midi_devices() {}
  // The tempo lane's menus: its context menu while open, the choice carried out; and the menu
  // of the meter change `sig` from bar `bar_index` (0-based), drawn inside its open popup.
  virtual void tempo_lane_menus(const menu::TempoMenuTarget& target) { (void)target; }
  virtual void meter_flag_menu(std::pair<std::uint32_t, std::uint32_t> sig, std::uint32_t bar_index) {
    (void)sig, (void)bar_index;
  }

  // The windows the top bar opens and closes: the projects home (in place of the main layout),
  // the project files panel, the Assistant, the audio settings and the export dialog.
  enum class Window : std::uint8_t { projects_home, files, assistant, audio, export_dialog };
  virtual bool window_open(Window window) const {
    (void)window;
    return false;
  }
  // Opening the audio settings asks for the device lists anew; showing or hiding the files panel
  // and opening the export dialog leave the projects home, which stays over an empty project
  // never saved.
  virtual void set_window_open(Window window, bool open) { (void)window, (void)open; }
  // Whether the project has changes not saved yet.
  virtual bool project_edited() const { return false; }
  // Whether the audio output failed (the audio settings say why).
  virtual bool audio_output_failed() const { return false; }
  // A spoken request as the top bar's voice pill shows it: listening (also while the microphone
  // opens), finishing (the audio ended, the text is awaited) or sending (waiting for its
  // auto-send), with the recent input levels 0..1, newest last. None while no request runs or
  // while the assistant panel, which shows it itself, is open.
  struct VoiceInput {
    enum class Phase : std::uint8_t { listening, finishing, sending };
    Phase phase = Phase::listening;
    std::vector<float> voice_levels;
  };
  virtual std::optional<VoiceInput> voice_input() const { return std::nullopt; }
  // The top bar's SIG popup body (the meter picker); call inside the open popup.
  virtual void meter_field_popup() {}
  // What the command palette offers beside the snapshot: the menu bar, the sound list once read
  // and the recent projects' names (the pointers are valid for the frame).
  virtual void fill_palette_input(palette::PaletteInput& input) const { (void)input; }
  // A menu item by its id: a project command ("new", "open", "save", "recent:N", …), the Edit
  // menu's "cut", "copy" and "paste", "assistant" or "website" (app/app/menu_items.h); an id
  // that is none of these is ignored.
  virtual void run_menu_item(std::string_view id) { (void)id; }
  // Puts the sound `id` of the sound list where the sounds browser would; false when the list
  // has no such sound.
  virtual bool use_listed_sound(std::string_view id) {
    (void)id;
    return false;
  }
  // Opens the cloud panel to share the written mix at `path` as a link.
  virtual void share_newest_bounce(std::string path) { (void)path; }
  // Opens the Assistant with `text` to send; false when there is no Assistant to take it.
  virtual bool ask_assistant(std::string text) {
    (void)text;
    return false;
  }
  // The audio files the user picks in the desktop's file chooser titled "Add audio" (several
  // may be picked); none when cancelled or when there is no chooser. Blocks as a modal dialog.
  virtual std::vector<std::string> choose_audio_files() { return {}; }
  // The Assistant's talk key as its key cap shows it ("off" for none).
  virtual std::string talk_key_label() const { return "off"; }
  // The sound library (app/features/sounds/sound_library.h), whose replies update the sounds browser's
  // record, the selection and the status line: the sound list asked for unless a request is
  // outstanding; `entry` put on `track` (none: a new track) at `start`, a one-shot on the aimed
  // pad's track on that pad; its `part` alone ("bass") on a new track; an audition and its stop;
  // a star; a sound folder added.
  virtual void request_sound_list() {}
  virtual void use_sound(const sounds_ui::SoundEntry& entry, const std::optional<std::string>& track,
                         double start) {
    (void)entry, (void)track, (void)start;
  }
  virtual void add_sound_part(const sounds_ui::SoundEntry& entry, std::string part, double start) {
    (void)entry, (void)part, (void)start;
  }
  virtual void preview_sound(const sounds_ui::SoundEntry& entry) { (void)entry; }
  virtual void stop_preview() {}
  virtual void set_sound_favorite(const std::string& id, bool on) { (void)id, (void)on; }
  virtual void add_sound_folder(const std::string& path) { (void)path; }
  // Whether a click on a sound auditions it (an interface setting), and its change (saved).
  virtual bool audition_on_click() const { return false; }
  virtual void set_audition_on_click(bool on) { (void)on; }
  // Whether replies of sent commands are still to come.
  virtual bool replies_pending() const { return false; }
  // Whether this is the demo run, which opens no desktop chooser.
  virtual bool demo_run() const { return false; }
  // The sound list once read, else null (valid for the frame).
  virtual const std::vector<sounds_ui::SoundEntry>* sound_list() const { return nullptr; }
  // The plugin scan: its status ("plugins_status", asked for at a fixed pace while a view shows
  // it; null before the first answer), whether a scan runs, and a scan started (`retry`: a part
  // of a skipped file's name to try again instead of a full scan).
  virtual const nlohmann::json* poll_plugin_scan() { return nullptr; }
  virtual bool plugin_scan_running() const { return false; }
  virtual void start_plugin_scan(const std::optional<std::string>& retry) { (void)retry; }
  // Starts dragging `entry` out of a list (the sounds browser's drag, which a drop puts to use)
  // unless a sound is dragged already; whether it started.
  virtual bool start_sound_drag(const sounds_ui::SoundEntry& entry) {
    (void)entry;
    return false;
  }
  // The project files panel's requests: the folder's listing (project_files, whose reply fills
  // the panel's record); the project's status (project_status), read when more than `interval`
  // seconds have passed since the last read, which also sets the edited mark, else none; a file shown
  // in the file manager; files put on new tracks at `start`; a project job (project_restore…)
  // whose `done_text` the status says when it succeeds.
  virtual void request_project_files() {}
  virtual std::optional<nlohmann::json> poll_project_status(double interval);
  virtual void reveal_in_folder(const std::string& path) { (void)path; }
  virtual void import_files(const std::vector<std::string>& paths, double start) { (void)paths, (void)start; }
  virtual void run_project_job(std::string_view name, nlohmann::json args, std::string done_text);

  // The device picker's (app/features/picker/picker_panel.h): the ids of the entries chosen in it
  // lately, newest first (valid for the frame), and one chosen now, put first and saved.
  virtual const std::vector<std::string>& recent_picks() const {
    static const std::vector<std::string> k_none;
    return k_none;
  }
  virtual void note_recent_pick(const std::string& id) { (void)id; }

  // The editor tab's (app/app/views/lower_tabs.h): the selected clip's selected notes (indexes,
  // shared with the Delete key and select-all) and whether the notes had the last click, both
  // changed in place by the clip editors (null without an application); whether the audio clip
  // is open in the vocal note editor; the notes view chosen (saved); the cached waveform peaks
  // of an asset (null: asked for in the background) and whether they are in; the arrangement's
  // snapping (on or off, and its grid), which the warp markers follow.
  virtual std::vector<std::size_t>* selected_notes() { return nullptr; }
  virtual bool* notes_focus() { return nullptr; }
  virtual void set_vocal_editor_active(bool active) { (void)active; }
  virtual void set_audio_editor_shows_notes(bool notes) { (void)notes; }
  virtual std::shared_ptr<const arrange::Peaks> audio_peaks(const std::string& asset) {
    (void)asset;
    return nullptr;
  }
  virtual bool audio_peaks_ready(const std::string& asset) const {
    (void)asset;
    return false;
  }
  virtual std::pair<bool, tempo_ui::Grid> arrangement_snap() const;

  // The add-track menu's (app/features/ux/add_track_menu.h): the sound browser shown (as the interface
  // state remembers it).
  virtual void open_sounds_browser() {}

  // The arrangement panel's requests. The clip selection: `ids` in order, the first the primary
  // clip with its track (as `select_clip`), the others further clips; none clears both. A click
  // in a lane's empty space makes its track the selected one (a device of another track drops);
  // a press in the lanes ends a multi-selection of tracks. A clip a command just made is
  // selected from the snapshot still waiting when its reply runs.
  virtual void select_clips(const std::vector<std::string>& ids) { (void)ids; }
  virtual void focus_lane_track(std::string_view track) { (void)track; }
  virtual void clear_selected_tracks() {}
  virtual void select_new_clip(std::string_view clip) { (void)clip; }
  // Files put on audio track `track` at `start` (as `import_files` does on new tracks).
  virtual void import_files_to_track(const std::vector<std::string>& paths, const std::string& track,
                                     double start) {
    (void)paths, (void)track, (void)start;
  }
  // The lanes' context menu, drawn inside its open popup.
  virtual void arrange_context_menu() {}

  // The projects views (the projects home, the welcome screen, the project dialogs, the
  // library cards): the projects list asked for while it is stale and none is in flight; what the
  // home or its bar chose carried out by the project actions (opening the project already open
  // only hides the home; whatever replaces the open project first passes the unsaved-changes
  // gate); the make-a-beat project started with an installed kit's name or the starter kit's
  // pack id; the dialog's answer of this frame carried out, giving what the dialog slot holds
  // next (none closes it).
  virtual void request_projects_list() {}
  virtual void carry_out_home_action(const firstrun::HomeAction& action) { (void)action; }
  virtual void start_beat_project(std::optional<std::string> kit_name, std::optional<std::string> kit_pack) {
    (void)kit_name, (void)kit_pack;
  }
  virtual std::optional<projects_ui::ProjectDialog> resolve_project_dialog(
      projects_ui::ProjectDialog dialog, const projects_ui::DialogInput& input);
  // The audio output as the newest audio_devices report tells it (null before one), whether a
  // retry of the output runs, and the welcome card's retry started (one at a time; a failure
  // is told in the status line).
  virtual const nlohmann::json* audio_devices_report() const { return nullptr; }
  virtual bool audio_retry_running() const { return false; }
  virtual void retry_output_from_welcome() {}
  // The self-update: a check started now, its preferences saved, and what the update card's
  // clicked button asks for, on the status `view` the card showed.
  virtual void check_updates_now() {}
  virtual void save_update_prefs(const update::Prefs& prefs) { (void)prefs; }
  virtual void update_card_action(cloud_ui::CardAction action, const update::UpdateView& view) {
    (void)action, (void)view;
  }

  // The assistant view and its rail (panels): what the assistant's requests and voice use of the
  // application (its engine and plugin host, the talk mics; whether this run may read the
  // keychain and send requests, which requests without an application allow neither); whether
  // the rail stands in for the full panel only because the window is too narrow for both it and
  // the left panel; and the full panel opened from the rail (a window that narrow closes the
  // left panel to make room).
  virtual assistant::Services assistant_services();
  virtual bool assistant_squeezed() const { return false; }
  // Whether the assistant runs a request, and whether it has its access (stored credentials).
  virtual bool assistant_busy() const { return false; }
  virtual bool assistant_connected() const { return false; }
  virtual void open_assistant_panel() {}

  // The audio settings window's (app/app/audio_window.h): both device lists asked for again
  // unless a refresh is in flight (their replies renew the window's record); an audio set-up
  // command (`audio_configure` with a choice's arguments, `audio_control_panel`) on a one-shot
  // thread, whose failure reaches the status line before the lists are read again; the
  // background retry of the output; free MIDI learn on or off.
  virtual void request_device_lists() {}
  virtual void audio_setup(std::string_view name, nlohmann::json args);
  virtual void retry_audio_output() {}
  virtual void toggle_midi_learn() {}

  // The usage-sharing notice's and the Privacy dialog's: stores a sharing answer (with the
  // heard-from word, if any) in the settings.
  virtual util::Status save_usage_sharing(bool on, const std::optional<std::string>& heard_from);

  // The status strip's (app/app/layout/status_strip.h): the status message while it shows (null
  // else); the key hints of what the window is doing (the device report is
  // `audio_devices_report`); the sounds browser shown and its toggle (remembered in the interface
  // state); the "What's new" chip seen, and its click (the what's-new card's "Got it" too):
  // remembered as news seen (saved).
  virtual const app::StatusMessage* status_message() const { return nullptr; }
  virtual app::HintStrip key_hints() const;
  virtual bool sounds_browser_open() const { return false; }
  virtual void toggle_sounds_browser() {}
  virtual bool news_seen() const { return true; }
  virtual void mark_news_seen() {}

  // A command whose reply asks the application too (selects what it made, shows a toast): the
  // reply gets the sink and the requests of the frame it runs in. `threaded`: on a thread of its
  // own, for commands that may take long.
  using RequestingReply =
      std::function<void(CommandSink& sink, AppRequests& requests, const commands::CmdResult&)>;
  virtual void send_requesting(std::string_view name, nlohmann::json args, RequestingReply on_reply,
                               bool threaded) = 0;

  // The lanes under the tracks (automation, takes, video) and the meter picker.
  // A meter change past the first bar was made: a tempo lane switched off turns automatic so
  // the change shows.
  virtual void reveal_tempo_lane() {}
  // The project's video: whether its commands can run now, whether a search for its cuts runs,
  // the dialog asking where a missing file is now, and a video action by id (app/app/video/video_actions.h).
  virtual bool video_commands_available() const { return false; }
  virtual bool finding_video_cuts() const { return false; }
  virtual void relink_video() {}
  virtual void run_video_action(std::string_view id) { (void)id; }
};

}  // namespace app::views
