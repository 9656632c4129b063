#pragma once
// The one popup content for choosing a meter: where it applies ("APPLY FROM"), a grid of twelve
// common meters and a field for any other. Choosing sends `meter_set` at once and reports that
// the caller's popup may close. Main thread, inside a popup.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tempo/tempo_map.h"

namespace app::app {
struct App;
}

namespace app::tempo_ui {

struct MeterTarget {
  std::int64_t bar = 1;  // from 1, as `meter_set` takes it
  std::string label;
};

// The twelve meters of the grid, in order.
inline constexpr tempo::Sig k_common_meters[] = {{4, 4}, {3, 4},  {2, 4}, {5, 4}, {6, 8}, {7, 8},
                                                 {9, 8}, {12, 8}, {5, 8}, {6, 4}, {7, 4}, {3, 8}};

// True when a meter was applied this frame.
bool meter_picker(app::App& app, const std::string& id, tempo::Sig current,
                  const std::vector<MeterTarget>& targets);

// The menu of a meter-change flag of the tempo lane: heading, picker, "Remove this change".
void meter_flag_menu(app::App& app, tempo::Sig sig, std::uint32_t bar_index);

}  // namespace app::tempo_ui
