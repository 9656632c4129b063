#pragma once
// The controls around a track's instrument shared by the track header and the mixer strip: the
// instrument slot, opening a device's window, reloading a stopped plugin and the reply that
// records the connected MIDI inputs. Every edit leaves as a command. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/cmd_result.h"
#include "panels/geometry.h"
#include "panels/theme.h"

namespace model {
struct Track;
struct Plugin;
}  // namespace model
namespace app::views {
class AppRequests;
class CommandSink;
class EngineReads;
struct ViewIo;
}  // namespace app::views

namespace app::track_inserts {

// What a slot of width `width` shows for its instrument: the label and colours, and the open
// zone's width (20, or 0 when the slot is narrower than 92 points).
struct SlotLook {
  std::string label;
  panels::theme::Color label_colour;
  bool power = false;  // a power zone with its dot
  panels::theme::Color dot;
  float open_zone = 0;
  bool reload_icon = false;  // the open zone reloads a stopped plugin
};
// `problem`: the hosted instrument has a run status (it is not running).
SlotLook slot_look(const model::Plugin* instrument, bool problem, bool lit, float width);

// Draws the slot of the track's instrument in `rect`; `salt` keeps the header's and the mixer's
// slots of one track apart ("hdr" in the header).
void instrument_slot(const views::ViewIo& io, panels::Rect rect, const model::Track& track,
                     std::string_view salt);

// Sends "fx_reload" on a thread of its own (a reload can take seconds); the reply shows the
// outcome on the status line.
void reload_plugin(views::CommandSink& sink, const std::string& track_id, const model::Plugin& device);

// The whole-chain popup of a header's insert badge: opens on a click of `control` (or as
// `open_override` forces it); the requests draw the chain menu in it, its caption
// "INSERTS  ·  <TRACK NAME>" first (AppRequests::chain_list).
void chain_popup(views::AppRequests& requests, bool control_clicked, const model::Track& track,
                 panels::Rect anchor, std::optional<bool> open_override = std::nullopt);
// Whether the whole-chain popup of `track` is open (called where `chain_popup` is).
bool chain_popup_open(const model::Track& track);

// Whether `d` is a hosted plugin the engine reports a problem with.
bool has_problem(const views::EngineReads& reads, const model::Plugin* d);

}  // namespace app::track_inserts
