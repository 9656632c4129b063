#pragma once
// The command palette's entries for a query: every action of the action table, every item of
// the menu model that is not an action (this desktop shows no menu bar, so the palette is how
// those are reached), the clip and mix commands, tracks, devices, sounds, recent projects and,
// for longer queries, a request to the assistant. Built every frame while the palette is open.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/actions/sound_entry.h"

namespace model {
struct Project;
}
namespace app::app {
struct App;
struct Selection;
}  // namespace app::app
namespace app::menu {
struct MenuBar;
}

namespace app::palette {

struct PaletteTarget {
  enum class Kind { action, menu, command, track, device, sound, recent, ask } kind = Kind::action;
  std::string id;         // action id, menu item id, command name, track id, sound id, or the asked text
  std::string device;     // device: the device id (id holds the track id or "master")
  nlohmann::json args;    // command: its arguments
  std::string done;       // command: the done text
  std::size_t index = 0;  // recent: the index into the recent-projects list
  bool operator==(const PaletteTarget&) const = default;
};

struct PaletteEntry {
  std::string label;
  std::string group;
  std::vector<std::string> keys;      // caps of an action's first binding
  std::optional<std::string> reason;  // present: unavailable now
  PaletteTarget target;
  int score = 0;
  std::string icon;
  std::string keywords;  // seen only by the search
};

// A sound of the sound list, as the palette offers it.
using SoundOffer = sounds_ui::SoundEntry;

// What the entries are built from; the pointers are borrowed for the call.
struct PaletteInput {
  const model::Project* project = nullptr;
  const app::Selection* selection = nullptr;
  const menu::MenuBar* menu = nullptr;              // null: no menu-only entries
  const std::vector<SoundOffer>* sounds = nullptr;  // null: the sound list is not loaded
  std::vector<std::string> recent;                  // recent project names, newest first
};

// The ranked entries for `query`: suggestions chosen by the project's state when it has no
// words; otherwise every matching offer, best first, at most 40, plus the assistant entry for
// queries of 3 bytes or more. Any text is a valid query.
std::vector<PaletteEntry> palette_entries(const PaletteInput& input, std::string_view query);

// Why the action cannot run now, or none.
std::optional<std::string> action_unavailable_reason(const model::Project& project,
                                                     const app::Selection& selection, std::string_view id);

}  // namespace app::palette
