/*
 * Forwards the application-level meter picker calls to the overloads of the same names that take a
 * view interface and a picker state. Each call fetches the MeterPickerState from app.view_states,
 * so the picker, its popup and the flag menu work on shared data.
 */
#include "app/app/tempo/meter_picker_app.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/tempo/apply_from_row.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/widgets.h"
#include "engine/commands/timeline_cmds.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"

namespace app::tempo_ui {

MeterPickerState& state(app::App& app) { return app.view_states.of<MeterPickerState>(); }

bool meter_picker(app::App& app, const std::string& id, ::tempo::Sig current,
                  const std::vector<MeterTarget>& targets) {
  // The AppViewIo temporary lives until the inner call returns, and no longer.
  return meter_picker(app::AppViewIo(app).io(), state(app), id, current, targets);
}

void meter_field_popup(app::App& app, const model::Project& project) {
  (void)project;
  meter_field_popup(app::AppViewIo(app).io(), state(app));
}

void meter_flag_menu(app::App& app, ::tempo::Sig sig, std::uint32_t bar_index) {
  meter_flag_menu(app::AppViewIo(app).io(), state(app), sig, bar_index);
}

}  // namespace app::tempo_ui
