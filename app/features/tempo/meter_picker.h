#pragma once
// The one popup content for choosing a meter: where it applies ("APPLY FROM"), a grid of twelve
// common meters and a field for any other. Choosing sends `meter_set` at once and reports that
// the caller's popup may close. Main thread, inside a popup.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/tempo/tempo_map.h"

namespace app::views {
class CommandSink;
struct ViewIo;
}  // namespace app::views
namespace model {
struct Project;
}

namespace app::tempo_ui {

struct MeterTarget {
  std::int64_t bar = 1;  // from 1, as `meter_set` takes it
  std::string label;
};

// The twelve meters of the grid, in order.
inline constexpr ::tempo::Sig k_common_meters[] = {{4, 4}, {3, 4},  {2, 4}, {5, 4}, {6, 8}, {7, 8},
                                                   {9, 8}, {12, 8}, {5, 8}, {6, 4}, {7, 4}, {3, 8}};

// What the pickers keep between frames: the typed text and the last parse error of each picker,
// by its toolkit id (the picker's `id` under the window and popup it is drawn in).
struct MeterPickerState {
  std::unordered_map<unsigned, std::string> typed;
  std::unordered_map<unsigned, std::string> errors;
};

// True when a meter was applied this frame. The chosen target is remembered per `id` by the
// toolkit, the typed text and the last parse error in `st`. A meter applied past bar 1 asks for
// the tempo lane to show.
bool meter_picker(const views::ViewIo& io, MeterPickerState& st, const std::string& id, ::tempo::Sig current,
                  const std::vector<MeterTarget>& targets);

// The typed-meter row: "Custom", the field on `text` and "Set". Set or Enter with a text that
// is not blank parses it: a meter is sent for `bar`, `applied` set and `text` emptied, or the
// parser's message is put in `error` and nothing is sent.
void set_meter_text(std::string& text, views::CommandSink& sink, std::int64_t bar, bool& applied,
                    std::optional<std::string>& error);

// The targets of the top bar's meter popup: the segment in force from `segment_bar` (1-based;
// "Whole song" from bar 1) and, when the transport stands in a later bar, a new change there.
std::vector<MeterTarget> meter_range_targets(std::int64_t segment_bar, std::int64_t transport_bar);

// The top bar's meter popup: the picker over `meter_range_targets` for the transport position;
// closes the popup when a meter was applied; then the count of meter changes, if any.
void apply_meter_range(const views::ViewIo& io, MeterPickerState& st, ::tempo::Sig current,
                       std::int64_t segment_bar);

// The top bar's meter popup at the transport position: `apply_meter_range` with the meter in
// force there and the first bar of its segment. Call inside the open popup.
void meter_field_popup(const views::ViewIo& io, MeterPickerState& st);

// "<n> meter change<s> in the tempo lane".
std::string meter_change_count(std::size_t n);

// The menu of a meter-change flag of the tempo lane: heading, picker, "Remove this change".
void meter_flag_menu(const views::ViewIo& io, MeterPickerState& st, ::tempo::Sig sig,
                     std::uint32_t bar_index);

// The body of "Meter from bar <bar>" (bar counted from 1): the meter picker with the meter in
// force there and that bar as its one target. An applied meter closes the whole menu, the
// submenu's parents included.
void meter_submenu(const views::ViewIo& io, MeterPickerState& meter, std::int64_t bar, ::tempo::Sig sig);

}  // namespace app::tempo_ui
