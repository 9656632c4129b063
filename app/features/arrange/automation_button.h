#pragma once
// The one-letter automation button of a track header (A read, T touch, L latch, W write) and
// its menu: show the automated lanes, hide them all, each lane's visibility, the write mode and
// whether automation moves with clips. The menu collects its commands; they are sent after it.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/automation.h"
#include "panels/geometry.h"
#include "panels/theme.h"

namespace model {
struct Project;
}
namespace app::views {
struct ViewIo;
}

namespace app::automation_ui {

struct AutomationUiState;

// The `automation_lane` target object of a lane: {"target"} with "send", "plugin" and "param",
// or "param", as its key names them.
nlohmann::json lane_target(std::string_view target, std::string_view key);

// A value as its parameter writes it, without ".0 dB" and " dB", ".00 kHz" as " kHz".
std::string short_value(std::string formatted);

// One 60-pt header per shown lane of `target` from `top` down (rows outside `column` skipped):
// name, group, value at the playhead, scale, the On/Off switch and the hide button.
void lane_headers(const views::ViewIo& io, panels::Rect column, const std::string& target,
                  const std::vector<automation::Lane>& lanes, float top, panels::theme::Color colour);

}  // namespace app::automation_ui

namespace app::arrange {

struct MenuCommand {
  std::string name;
  nlohmann::json args;
};

// The button's letter of a mode.
char mode_letter(automation::Mode mode);

// `master_look`: the master's "Mstr" button of the marker strip instead of the letter chip.
// `state` is the arrangement's automation record (`ArrangeState::automation`).
void automation_button(const views::ViewIo& io, automation_ui::AutomationUiState& state, panels::Rect rect,
                       const std::string& target, const std::string& name, bool master_look = false);

}  // namespace app::arrange
