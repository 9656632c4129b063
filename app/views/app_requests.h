#pragma once
// What a view asks of the application beside sending commands: changes of the selection, of
// what is open (the device picker, a device's window) and of what other views show (a toast,
// a menu's local step, a row of the action table). A view never reaches another view's state;
// it asks here and the application carries the request out at once, on the main thread, in
// the frame that asked. The application gives one each frame (app/app/view_sink.h) beside the
// `Snapshot` and the `CommandSink` (app/views/view_context.h).

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/views/view_context.h"

namespace model {
struct Plugin;
struct Track;
}  // namespace model
namespace panels {
struct Rect;
}
namespace app::menu {
struct MenuAction;
}
namespace app::mixer {
struct InsertClip;
}
namespace app::layout {
struct PanelState;
}

namespace app::views {

enum class Slot : std::uint8_t;
struct Area;

class AppRequests {
 public:
  virtual ~AppRequests() = default;

  // The selection. Selecting a device makes its track (unless the master) the selected track
  // and opens the inspector on it.
  virtual void select_track(std::string_view track) = 0;
  virtual void select_device(std::string_view target, std::string_view device) = 0;
  // The same without opening the inspector.
  virtual void select_device_in_place(std::string_view target, std::string_view device) = 0;
  virtual void deselect_device() = 0;
  virtual void select_clip(std::string_view clip) = 0;
  // The reply for a command that adds a device to `track` ("id" in its result): selects it.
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
  // The copied insert (Copy Insert), or none before the first copy.
  virtual std::optional<mixer::InsertClip> copied_insert() const = 0;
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
  virtual void tempo_lane_menus() {}
  virtual void meter_flag_menu(std::pair<std::uint32_t, std::uint32_t> sig, std::uint32_t bar_index) {
    (void)sig, (void)bar_index;
  }

  // A command whose reply asks the application too (selects what it made, shows a toast): the
  // reply gets the sink and the requests of the frame it runs in. `threaded`: on a thread of its
  // own, for commands that may take long.
  using RequestingReply =
      std::function<void(CommandSink& sink, AppRequests& requests, const commands::CmdResult&)>;
  virtual void send_requesting(std::string_view name, nlohmann::json args, RequestingReply on_reply,
                               bool threaded) = 0;
};

}  // namespace app::views
