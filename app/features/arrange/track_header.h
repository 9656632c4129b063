#pragma once
// A track header of the arrangement: selection, name, number, the M S R I toggles, volume and
// the insert row with its pills (bypass, select, drag start) and add button. The pills and the
// header register the drop places of a device dragged between headers. Main thread.

#include <cstddef>
#include <string>
#include <vector>

#include "panels/geometry.h"

namespace model {
struct Track;
}
namespace app::arrange {
struct ArrangeState;
}
namespace app::views {
struct ViewIo;
}

namespace app::track_inserts {

// Which rows a header of height h shows.
enum class HeaderMode { hidden_inserts, full, two_rows, one_row };
HeaderMode header_mode(float h, bool hide_inserts);

// Draws from the snapshot, acts through the io and keeps its drag, rename and drop places in
// the arrangement's record.
void track_header(const views::ViewIo& io, arrange::ArrangeState& state, panels::Rect rect, std::size_t index,
                  const model::Track& track);

// The text of an audio track's input chip: "In <a>", "In <a>+<b>" (1-based) or "No input".
std::string input_chip_label(const model::Track& track);
// The text of an instrument track's MIDI chip: the port without its maker's first word, and
// the channel ("All" for every port on every channel).
std::string midi_input_label(const model::Track& track);
// The MIDI chip's hover text: "MIDI in: <port>, <channel>" and " (not connected)" when the
// track names a port that is not among the connected ones.
std::string midi_chip_hover(const model::Track& track, const std::vector<std::string>& connected);
bool midi_port_missing(const model::Track& track, const std::vector<std::string>& connected);

// Follows, draws and drops the device dragged between headers; after all headers were drawn.
void header_insert_drag(const views::ViewIo& io, arrange::ArrangeState& state);

}  // namespace app::track_inserts
