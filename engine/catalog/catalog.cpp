/*
 * Builds the catalogue list by passing one vector through the group functions, each appending its
 * entries, so the call order fixes the catalogue order.
 */
#include "engine/catalog/catalog.h"

#include "engine/catalog/core_specs.h"

namespace commands {

std::vector<CmdSpec> specs() {
  std::vector<CmdSpec> out;
  out.reserve(80);
  core::add_project_specs(out);
  core::add_transport_track_specs(out);
  core::add_clip_specs(out);
  core::add_midi_plugin_specs(out);
  core::add_device_analysis_specs(out);
  core::add_audio_specs(out);
  core::add_sampled_specs(out);
  return out;
}

}  // namespace commands
