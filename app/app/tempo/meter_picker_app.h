#pragma once
// The meter pickers over the application object: its picker state and the popups it opens.

#include "app/features/tempo/meter_picker.h"

namespace app::app {
struct App;
}

namespace app::tempo_ui {

MeterPickerState& state(app::App& app);

bool meter_picker(app::App& app, const std::string& id, ::tempo::Sig current,
                  const std::vector<MeterTarget>& targets);

void meter_field_popup(app::App& app, const model::Project& project);

void meter_flag_menu(app::App& app, ::tempo::Sig sig, std::uint32_t bar_index);

}  // namespace app::tempo_ui
