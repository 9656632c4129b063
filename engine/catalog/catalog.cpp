#include "engine/catalog/catalog.h"

#include <atomic>
#include <string_view>

#include "engine/catalog/core_specs.h"

namespace commands {

namespace {

using Specs = std::vector<CmdSpec>;

// A command module's own list of entries, returned in the module's order. Modules above this
// library install their list once at start-up (install_specs); readers may run on any thread.
struct ModuleList {
  std::string_view module;
  std::atomic<SpecList> list;
};

// The modules' lists, each appended whole in this order. A module whose code has not arrived
// yet has no list function, and its slot stays empty.
ModuleList k_modules_before_sampled[] = {
    {"takes::commands", nullptr}, {"track_clone", nullptr},    {"reference", nullptr},
    {"sounds", nullptr},          {"automation_cmd", nullptr}, {"export", nullptr},
    {"tempo_cmds", nullptr},      {"commands::tide", nullptr}, {"commands::breaker", nullptr},
};

ModuleList k_modules_after_sampled[] = {
    {"commands::videz", nullptr},   {"commands::tonecast", nullptr}, {"commands::tonecast_song", nullptr},
    {"commands::current", nullptr}, {"tune_cmd", nullptr},           {"vocoder_cmd", nullptr},
    {"chop_cmd", nullptr},          {"note_preview", nullptr},       {"salvage_cmd", nullptr},
    {"presets::cmds", nullptr},     {"plugdrive::cmds", nullptr},    {"rider_cmd", nullptr},
    {"tone_fix_cmd", nullptr},      {"overview_cmd", nullptr},       {"phase_cmd", nullptr},
    {"fx_effect_cmd", nullptr},     {"feedback", nullptr},           {"crossfade", nullptr},
    {"rec_live", nullptr},          {"timeline_cmds", nullptr},      {"io_fail", nullptr},
    {"video_cmd", nullptr},
};

template <std::size_t N>
void append_modules(Specs& out, const ModuleList (&modules)[N]) {
  for (const ModuleList& m : modules) {
    const SpecList fn = m.list.load(std::memory_order_acquire);
    if (fn == nullptr) continue;
    Specs list = fn();
    for (CmdSpec& spec : list) out.push_back(std::move(spec));
  }
}

template <std::size_t N>
bool install_in(ModuleList (&modules)[N], std::string_view module, SpecList list) {
  for (ModuleList& m : modules) {
    if (m.module != module) continue;
    m.list.store(list, std::memory_order_release);
    return true;
  }
  return false;
}

}  // namespace

bool install_specs(std::string_view module, SpecList list) noexcept {
  return install_in(k_modules_before_sampled, module, list) ||
         install_in(k_modules_after_sampled, module, list);
}

Specs specs() {
  Specs out;
  out.reserve(128);
  core::add_project_specs(out);
  core::add_transport_track_specs(out);
  core::add_clip_specs(out);
  core::add_midi_plugin_specs(out);
  core::add_device_analysis_specs(out);
  core::add_audio_specs(out);
  append_modules(out, k_modules_before_sampled);
  core::add_sampled_specs(out);
  append_modules(out, k_modules_after_sampled);
  return out;
}

}  // namespace commands
