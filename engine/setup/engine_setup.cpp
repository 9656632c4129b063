#include "engine/setup/engine_setup.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/commands/automation_cmds.h"
#include "engine/commands/clip_paste.h"
#include "engine/commands/core_commands.h"
#include "engine/commands/crossfade_cmd.h"
#include "engine/commands/feedback_cmd.h"
#include "engine/commands/fx_effect_cmd.h"
#include "engine/commands/note_preview_cmd.h"
#include "engine/commands/overview_cmd.h"
#include "engine/commands/phase_cmd.h"
#include "engine/commands/plugdrive_cmds.h"
#include "engine/commands/preset_cmds.h"
#include "engine/commands/record_live_cmd.h"
#include "engine/commands/reference_cmds.h"
#include "engine/commands/render_job_cmds.h"
#include "engine/commands/rider_cmd.h"
#include "engine/commands/stretch_cmds.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/tempo_cmds.h"
#include "engine/commands/timeline_cmds.h"
#include "engine/commands/tone_fix_cmd.h"
#include "engine/commands/track_clone.h"
#include "engine/commands/tune_cmd.h"
#include "engine/content/packs.h"
#include "engine/engine/engine.h"
#include "engine/export/export_cmds.h"
#include "engine/io/monitor_latency.h"
#include "engine/io/start.h"
#include "engine/io/test_tone.h"
#include "engine/library_engine/engine_host.h"
#include "engine/midi_in/dispatch.h"
#include "engine/model/project.h"
#include "engine/modules/breaker/breaker_cmds.h"
#include "engine/modules/chop/chop_cmds.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/modules/sampled/sampled_cmds.h"
#include "engine/modules/tide/tide_cmds.h"
#include "engine/modules/tonecast/tonecast_cmds.h"
#include "engine/modules/tonecast/tonecast_song.h"
#include "engine/modules/video/video_cmds.h"
#include "engine/modules/videz/videz_cmds.h"
#include "engine/modules/vocoder/vocoder_cmd.h"
#include "engine/platform/folders.h"
#include "engine/sounds/dispatch.h"
#include "studio/studio_cmds.h"

namespace setup {
namespace {

// Every command module, each list whole, in the order the catalogue is served in.
using ModuleList = commands::CommandList (*)();
constexpr ModuleList k_modules[] = {
    // The core entries, with the library's project commands in place of the core's own.
    &commands::core_project,
    &commands::library::command_list,
    &commands::core_history_devices,
    &commands::midi_in::command_list,
    &commands::core_editing,
    &takes::commands::command_list,
    &commands::track_clone::command_list,
    &commands::reference::command_list,
    &commands::sounds::command_list,
    &commands::automation_cmd::command_list,
    // Export, with the status of the render jobs it starts.
    &commands::export_::command_list,
    &commands::render_jobs::command_list,
    &commands::tempo_cmds::command_list,
    &commands::tide::command_list,
    &commands::breaker::command_list,
    &commands::sampled::command_list,
    &commands::videz::command_list,
    &commands::tonecast::command_list,
    // The song scan of Tonecast and the song capture it leads to.
    &commands::tonecast_song::command_list,
    &commands::current::command_list,
    // The vocal devices' commands.
    &tune_cmd::command_list,
    &commands::monitor_latency::command_list,
    &vocoder_cmd::command_list,
    // Chop, the piano roll's held notes, and Salvage.
    &chop_cmd::command_list,
    &commands::note_preview::command_list,
    &salvage_cmd::command_list,
    // The plugin preset commands, then driving a plugin's own editor.
    &presets::cmds::command_list,
    &commands::plugdrive::command_list,
    &rider_cmd::command_list,
    &tone_fix_cmd::command_list,
    &overview_cmd::command_list,
    &phase_cmd::command_list,
    &fx_effect_cmd::command_list,
    // The assistant's feedback draft.
    &commands::feedback::command_list,
    &commands::crossfade::command_list,
    &commands::clip_paste::command_list,
    &commands::rec_live::command_list,
    &commands::timeline_cmds::command_list,
    &commands::test_tone::command_list,
    // The project video's commands.
    &commands::video_cmd::command_list,
    // Plugin Studio's tools for outside agents, answered by the window.
    &commands::studio::command_list,
};

}  // namespace

commands::CommandList command_list() {
  commands::CommandList out;
  for (ModuleList list : k_modules) commands::append(out, list());
  return out;
}

engine::EngineServices services(commands::CommandList commands) {
  auto table = commands::CommandTable::make(std::move(commands));
  if (!table) throw std::logic_error(table.error());
  engine::EngineServices out;
  out.commands = std::move(table.value());
  commands::add_services(out);
  io::add_services(out);
  return out;
}

void start_sound_library() { sounds::start_library(); }

void open_preset_store(engine::Engine& engine) {
  const std::filesystem::path settings = platform::settings_dir();
  presets::cmds::use_preset_dir(engine,
                                settings.empty() ? std::filesystem::path("presets") : settings / "presets");
}

std::shared_ptr<engine::Engine> new_engine(double sample_rate) {
  // The table never changes, so every engine of the process shares one.
  static const engine::EngineServices k_program = services(command_list());
  return new_engine(sample_rate, k_program);
}

std::shared_ptr<engine::Engine> new_engine(double sample_rate, engine::EngineServices services) {
  std::shared_ptr<engine::Engine> engine = engine::Engine::create(sample_rate, false, std::move(services));
  library::attach(engine);
  // A kit a Breaker asks for and misses is downloaded from the kit packs.
  content::kits::offer_downloads();
  return engine;
}

}  // namespace setup
