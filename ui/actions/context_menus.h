#pragma once
// The right-click menus of the arrangement as a model: the entries a menu shows for what lay
// under the pointer, whether each is enabled or selected, and what choosing it does. Built
// fresh every frame on the user-interface thread from the project snapshot; the model never
// touches the project: a chosen entry yields an action, which the window turns into a command
// (or a local step such as opening a file dialog). Light header: arguments are JSON text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::menu {

// What choosing an entry does.
struct MenuAction {
  enum class Kind : std::uint8_t {
    none,      // a label, caption or separator
    command,   // send `name` with `args` to the engine
    threaded,  // the same, on a thread of its own (long commands)
    local,     // a step of the window itself, named by `name`, with `args`
  };
  Kind kind = Kind::none;
  std::string name;
  std::string args = "{}";  // a JSON object, compact
  bool operator==(const MenuAction&) const = default;
};

// Local steps the window performs (MenuAction::Kind::local names).
inline constexpr std::string_view k_split_at_playhead = "split_at_playhead";
inline constexpr std::string_view k_duplicate_clips = "duplicate_clips";
inline constexpr std::string_view k_open_editor = "open_editor";
inline constexpr std::string_view k_import_audio = "import_audio";        // {"track", "time"}
inline constexpr std::string_view k_add_track = "add_track";              // {"kind"}
inline constexpr std::string_view k_rename_track = "rename_track";        // {"track", "name"}
inline constexpr std::string_view k_duplicate_track = "duplicate_track";  // {"track"}
inline constexpr std::string_view k_toggle_inserts = "toggle_header_inserts";
inline constexpr std::string_view k_remove_tracks = "remove_tracks";  // {"tracks": [ids]}
inline constexpr std::string_view k_grid = "grid";                    // {"row"}
inline constexpr std::string_view k_rename_marker = "rename_marker";  // {"marker", "name"}
inline constexpr std::string_view k_video_action = "video_action";    // {"action"}
inline constexpr std::string_view k_relink_video = "relink_video";
inline constexpr std::string_view k_toggle_viewer = "toggle_video_viewer";
inline constexpr std::string_view k_toggle_take_lanes = "toggle_take_lanes";  // {"track"}
inline constexpr std::string_view k_take_from_clips = "take_from_clips";      // {"track", "start", "end"}
inline constexpr std::string_view k_comp_auto = "comp_auto";                  // {"target"}
inline constexpr std::string_view k_run_action = "run_action";           // {"id"}: a row of the action table
inline constexpr std::string_view k_open_picker = "open_picker";         // {"target", "replace"?, "anchor"}
inline constexpr std::string_view k_select_device = "select_device";     // {"target", "device"}
inline constexpr std::string_view k_copy_insert = "copy_insert";         // {"target", "device"}
inline constexpr std::string_view k_copy_insert_to = "copy_insert_to";   // {"target", "device", "to"}
inline constexpr std::string_view k_paste_insert = "paste_insert";       // {"targets", "index"?}
inline constexpr std::string_view k_open_window = "open_plugin_window";  // {"target", "device"}
inline constexpr std::string_view k_reload_plugin = "reload_plugin";     // {"target", "device"}
inline constexpr std::string_view k_isolate = "isolate_plugin";          // {"target", "device", "on"}

struct MenuEntry {
  enum class Kind : std::uint8_t {
    item,     // a plain menu button
    label,    // text that does nothing (the clip's name above its menu)
    caption,  // small caps caption
    separator,
    selectable,  // a choice shown selected or not
    checkbox,
    swatches,     // the row of track colours; choosing one sends `action` with "color" added
    submenu,      // `text` opening `children`
    chip,         // a small toggle chip in a grid (`checked`: selected)
    meter,        // submenu `text` holding the meter picker for `action.args` {"bar", "num", "den"}
    insert_slot,  // one insert's row of a chain popup, `action.args` {"target", "device", "position",
                  // "count"}
  };
  Kind kind = Kind::item;
  std::string text;
  std::string hover;  // hover text, empty when none
  bool enabled = true;
  bool checked = false;  // selectable: selected; checkbox: ticked
  MenuAction action;
  std::vector<MenuEntry> children;  // submenu: its entries
  float min_width = 0;              // submenu: its popup's least width in points (0: as wide as needed)
  float scroll_height = 0;          // submenu: its rows scroll within this height in points (0: never)
  bool close_on_click = true;       // false: the popup stays open after a click
  std::uint8_t per_row = 8;         // chip: cells in a row of its grid
  float width = 26, height = 18;    // chip: the cell's size in points
  float gap = 2;                    // chip: points between cells
  bool same_row = false;            // chip: its grid starts on the row above, after a label
  std::uint32_t colour = 0;         // chip: its accent colour (0xrrggbb), 0 for the theme's
  bool kit_chip = false;            // chip: drawn as the widget kit's chip button in `colour`, `gap`
                                    // points apart both ways
  int icon = 0;                     // item: drawn as the kit's icon row with this icon when above 0
  std::string detail;               // icon row: its second, dimmer line
  std::string keys;                 // icon row: the key binding's text ("Ctrl+D"), empty when none
  float space_before = 0;           // item, caption: points of space between it and the row above
  float indent = 0;                 // caption: points between the rows' left edge and its text
  float text_size = 10.5f;          // label: its text's size in points
};

using Menu = std::vector<MenuEntry>;

// Key hints stand eight spaces after an entry's name.
std::string with_key_hint(std::string_view name, std::string_view hint);

// Where the clip lanes were right-clicked: the clip and the track under the pointer and the
// pointer's time (already snapped by the caller, seconds, never below 0).
struct ArrangeTarget {
  std::optional<std::string> clip;
  std::optional<std::string> track;
  double time = 0;
  bool take_lanes_shown = false;  // the clip's track shows its take lanes
};

// The clip lanes' context menu: the clip menu when the clip still exists; else the track's
// section, a separator and the add-track entries; else the add-track entries alone.
Menu arrange_context_menu(const model::Project& project, const ::tempo::TempoMap& map,
                          const ArrangeTarget& target);

// A track header's context menu. `selected_tracks` are the tracks a delete acts on (the whole
// selection when this track is in it, else this track alone); `show_inserts` ticks the inserts
// checkbox; an instrument track's MIDI row holds the input and channel submenus over the
// connected `midi_ports`.
Menu track_header_menu(const model::Track& track, const std::vector<std::string>& selected_tracks,
                       bool show_inserts, const std::vector<std::string>& midi_ports = {});

// The MIDI inputs a track can listen to: "All inputs", each connected port (and the track's own
// port marked "(not connected)" when it is gone), then "No MIDI inputs connected" when none is.
Menu midi_input_menu(const model::Track& track, const std::vector<std::string>& ports);
// "All channels", then "Channel 1" … "Channel 16".
Menu midi_channel_menu(const model::Track& track);
// The track header's MIDI popup: MIDI INPUT caption and list, CHANNEL caption, "All channels"
// and the sixteen channel cells (chips, eight to a row).
Menu midi_popup(const model::Track& track, const std::vector<std::string>& ports);
// The MIDI chip's text: the port without its maker's name, with " · <channel>" when one
// channel is chosen; "Ch <channel>" or "All" without a port.
std::string midi_chip_label(const model::Track& track);
// Whether the port list is due for a refresh while an input menu is open: never asked
// (`last_request` 0 or less) or asked at least 2 s before `now` (seconds of frame time).
bool midi_ports_due(double last_request, double now) noexcept;
// The text entries of a midi_devices result's "inputs" array (JSON text); empty without one.
std::vector<std::string> midi_input_names(std::string_view result_json);

// The HARDWARE INPUT menu of a track's input chip for a device with `channels` inputs (at most
// 32 offered): mono entries, then stereo pairs; the track's current input shows selected.
Menu hardware_input_menu(std::int64_t channels, const model::Track& track);

// A time as bar.beat.quarter-of-a-beat, all counted from 1 (beats are the signature's notes, so
// the last number is the sixteenth in x/4 and the thirty-second in x/8), the same text the
// assistant reads; a time that is not finite or below 0 counts as 0.
std::string bar_beat_text(const ::tempo::TempoMap& map, double seconds);

// A marker's flag menu: its name and position, "Rename", "Loop this section" (from the marker
// to `section_end`, seconds) and "Delete marker".
Menu marker_menu(const automation::Marker& marker, const ::tempo::TempoMap& map, double section_end);
// The marker strip's menu at ruler time `time` (seconds): add a numbered or a named section,
// find sections, remove every marker (only when there are some).
Menu ruler_marker_menu(const model::Project& project, const ::tempo::TempoMap& map, double time);

// What the arrangement knows of the video for its lane's menu.
struct VideoLaneState {
  bool cut_search_running = false;
  bool has_video = false;                  // a video whose file resolves
  std::optional<std::string> sound_track;  // the track imported with the video
  std::size_t hit_points = 0;
  bool viewer_hidden = false;
  double playhead = 0;             // seconds
  bool commands_available = true;  // the engine has the video commands
};
// The hover of a video row the engine cannot carry out yet (the row is disabled).
inline constexpr std::string_view k_no_video_commands = "Video editing is not in this build yet";

// The tonic chips and scale rows of the top bar's key popup; the project's key and scale show
// selected when they are among them.
inline constexpr std::string_view k_key_names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                     "F#", "G",  "G#", "A",  "A#", "B"};
inline constexpr std::string_view k_scale_names[9] = {
    "major",    "minor", "dorian", "mixolydian", "lydian", "phrygian", "minor pentatonic", "major pentatonic",
    "chromatic"};
Menu key_popup(std::string_view key, std::string_view scale);

// Where the tempo lane was right-clicked: the tempo point under the pointer (if any), the
// pointer's position in quarter-note beats (snapped by the lane) and the tempo its height
// stands for (bpm, clamped to 20..400 and rounded to 0.5 by the lane).
struct TempoMenuTarget {
  std::optional<std::size_t> point;
  double beat = 0;
  double bpm = 120;
};
// The tempo lane's menu: on a point, its tempo, hold or glide and delete; on an empty spot, the
// bar, adding a tempo point, the meter from that bar, removing the signature change starting
// there, and one tempo for the whole song. Tempo commands go on their own threads.
Menu tempo_lane_menu(const model::Project& project, const ::tempo::TempoMap& map,
                     const TempoMenuTarget& target);

// The "Copy to" submenu of an insert: every track in project order, then "Master", without
// the insert's own channel `source` (a track id or "master"); a choice copies the device
// there on its own thread, and its reply reports the copy.
Menu copy_to_menu(const model::Project& project, std::string_view source, std::string_view device);

// The automation mode chips of a track's automation menu: "Read", "Touch", "Latch" and "Write"
// with their colours (in `colour`, 0xrrggbb) and hover texts; the current mode is selected.
// `target` names the track in the command (a track id or "master").
Menu mode_chips(std::string_view mode, std::string_view target);

// One automatable parameter of a target as the automation menu lists it (engine order).
struct AutomationParam {
  std::string key;         // the lane key: "volume", "send:<bus>", "fx:<device>:<param>"
  std::string label;       // its readable name
  std::string group;       // "Master", "Track", "Sends" or the device's name
  std::string value_text;  // the current value as its parameter writes it
};
// The JSON object (text) that names the lane of a key in automation commands.
using LaneArgs = std::function<std::string(std::string_view key)>;
struct AutomationMenuInput {
  std::string_view name;    // the track's name, shown in capitals
  std::string_view target;  // the track id or "master"
  const automation::Automation* automation = nullptr;
  bool any_shown = false;      // a lane of the target is shown
  bool follows_clips = false;  // the project's automation moves with clips
  std::vector<AutomationParam> params;
};
// The automation menu: caption, mode chips, "Show automated lanes", "Hide all lanes" (while a
// lane is shown), the parameters (Master, Track and Sends under captions, each device as a
// submenu), "Automation moves with clips". Hiding all lanes is a `k_queue` action.
Menu automation_menu(const AutomationMenuInput& in, const LaneArgs& lane_args);

// A local action whose "commands" argument lists {"name", "args"} to send in order.
inline constexpr std::string_view k_queue = "queue";
// The commands a chosen action queues, (name, JSON arguments text): one for a command, the
// list of a queue action, none otherwise.
std::vector<std::pair<std::string, std::string>> queued_commands(const MenuAction& action);

// The vocal notes editor's key and scale lists: the twelve keys with the one at `key` (its
// position) selected, the eleven scales with `scale` selected. A choice other than the current
// one is local `k_tune_change` {"field": "key" or "scale", "value": the name}, which the editor
// applies by tuning the clip again; the current one does nothing.
inline constexpr std::string_view k_tune_change = "tune_change";
Menu key_list_popup(std::size_t key);
Menu scale_list_popup(std::string_view scale);

// The arrangement's grid menu: the eight grid settings, the current one selected. A choice's
// action is local `k_grid` with {"row": its index in `tempo_ui::grid_choices()`}.
Menu snap_menu(const tempo_ui::Grid& current);

// A take's Rating submenu: the caption, then "–" and 1 to 5, the take's rating selected; a
// choice rates take `position` (from 0) of the clip `clip`.
Menu take_rating_menu(std::uint8_t rating, std::string_view clip, std::size_t position);

// The controller numbers a controller lane can show, ascending: 0 to 119 without the ones the
// piano roll has lanes of its own for (1, 2, 11 and 64).
std::vector<std::uint8_t> cc_choices();
// The controller lane menu's "Other CC" submenu: each of `cc_choices` by its controller name,
// the lane's `controller` selected; its rows scroll within 260 points. A choice's action is
// local `k_lane_controller` with {"controller"}, which the lane takes as its controller.
inline constexpr std::string_view k_lane_controller = "lane_controller";
MenuEntry cc_picker(std::uint8_t controller);

// The most input channels the microphone list offers in a row; a device is taken to have at
// most this many.
inline constexpr std::uint32_t k_mic_channels_max = 64;
// The microphone channel list: "In 1" … "In n" with n the larger of the device's channels and
// the chosen one, then "All" (channel 0); the chosen one selected. A choice's action is local
// "mic_channel" with {"channel"}. Past k_mic_channels_max rows the list stops, and a saved
// channel beyond them stands alone before "All", so a stray number in the settings file
// (up to 2^32 - 1) never makes the list that long.
Menu mic_channel_menu(std::uint32_t channels, std::uint32_t chosen);

// The answers to "how did you hear about us", (id, label), in the order shown.
struct HeardFrom {
  std::string_view id, label;
};
inline constexpr HeardFrom k_heard_from[] = {{"search", "Google or another search"},
                                             {"ai", "ChatGPT or another AI"},
                                             {"youtube", "YouTube"},
                                             {"social", "TikTok, Instagram or X"},
                                             {"forum", "Reddit or a forum"},
                                             {"friend", "A friend"},
                                             {"other", "Somewhere else"}};
// The answer after a click on chip `id`: the selected chip clears it, another takes its place.
std::optional<std::string> heard_from_click(const std::optional<std::string>& answer, std::string_view id);

// The duration of an unused file in the clean-up list: "12.5 s" below a minute (one decimal),
// else "m:ss.s" ("1:05.3", "10:00.0").
std::string cleanup_duration(double seconds);

// The entry whose text is `text` (key hints included), or null.
const MenuEntry* find_entry(const Menu& menu, std::string_view text);

}  // namespace app::menu

namespace app::video_ui {

// The video lane's menu and a hit point's menu. Without the engine's video commands every row
// but the viewer switch is disabled.
menu::Menu video_lane_menu(const menu::VideoLaneState& video);
menu::Menu hit_point_menu(std::string_view hit_id, bool commands_available = true);

}  // namespace app::video_ui

namespace app::takes_ui {

// The takes entries of a clip's menu, appended to `menu`: gathering the clips of its kind
// stacked with it into takes when it has no take group; showing the lanes (`lanes_shown` says
// whether they are), comping (audio only) and flattening a group; unflattening a flattened one.
void takes_menu(menu::Menu& menu, const model::Track& track, const model::Clip& clip, bool lanes_shown);

}  // namespace app::takes_ui

namespace app::arrange_edit {

// The track menu's delete item for the `count` tracks it applies to (the track selection when
// the track is in it, else the track alone), with its key: "Delete track" or "Delete N tracks".
std::string delete_tracks_label(std::size_t count);

}  // namespace app::arrange_edit

namespace app::midi_ui {

// An instrument track's MIDI routing entries, each a submenu: "MIDI input: <port>" ("all" without
// one) over the connected `midi_ports`, and "MIDI channel: <n>" ("all" for every channel). None for
// audio and bus tracks.
menu::Menu midi_input_chip(const model::Track& track, const std::vector<std::string>& midi_ports);

}  // namespace app::midi_ui

namespace app::track_inserts {

// The track menu's "Show inserts in track headers" check box, ticked while the headers show
// their inserts (`shown`); choosing it runs the "track_inserts" action.
menu::MenuEntry header_inserts_toggle(bool shown);

}  // namespace app::track_inserts
