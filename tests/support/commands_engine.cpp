/*
 * Gathers the command layer's commands into one list and starts an engine that answers them.
 * commands_list joins the modules' lists in a fixed order; commands_engine puts the caller's list
 * at the end, makes a table of the whole and passes it to the engine together with the layer's
 * services.
 */
#include "tests/support/commands_engine.h"

#include <stdexcept>

#include "engine/commands/automation_cmds.h"
#include "engine/commands/core_commands.h"
#include "engine/commands/crossfade_cmd.h"
#include "engine/commands/overview_cmd.h"
#include "engine/commands/phase_cmd.h"
#include "engine/commands/plugdrive_cmds.h"
#include "engine/commands/record_live_cmd.h"
#include "engine/commands/render_job_cmds.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/tempo_cmds.h"
#include "engine/commands/timeline_cmds.h"
#include "engine/commands/track_clone.h"
#include "engine/engine/engine.h"

namespace test_support {

commands::CommandList commands_list() {
  using commands::append;
  commands::CommandList out = commands::core_project();
  append(out, commands::core_history_devices());
  append(out, commands::core_editing());
  append(out, takes::commands::command_list());
  append(out, commands::track_clone::command_list());
  append(out, commands::automation_cmd::command_list());
  append(out, commands::tempo_cmds::command_list());
  append(out, commands::plugdrive::command_list());
  append(out, overview_cmd::command_list());
  append(out, phase_cmd::command_list());
  append(out, commands::crossfade::command_list());
  append(out, commands::rec_live::command_list());
  append(out, commands::timeline_cmds::command_list());
  append(out, commands::render_jobs::command_list());
  return out;
}

std::shared_ptr<engine::Engine> commands_engine(double sample_rate, commands::CommandList more) {
  commands::CommandList list = commands_list();
  commands::append(list, std::move(more));
  auto table = commands::CommandTable::make(std::move(list));
  // A list that cannot become a table throws with the table's own error text, so a caller never
  // gets an engine without its commands.
  if (!table) throw std::logic_error(table.error());
  engine::EngineServices services;
  services.commands = std::move(table.value());
  commands::add_services(services);
  // The services are moved into the engine, so the table and whatever add_services puts in must be
  // there before this call.
  return engine::Engine::create(sample_rate, false, std::move(services));
}

}  // namespace test_support
