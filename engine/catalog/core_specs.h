#pragma once
// The core command entries, one table per group in catalogue order, and the shorthands the
// tables are written with. Private to the catalogue.

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "engine/catalog/command_spec.h"

namespace commands::core {

using Json = nlohmann::json;
using Specs = std::vector<CmdSpec>;

// Plain property schemas {"type", "description"}.
inline Json str(std::string_view d = "") { return schema_prop("string", d); }
inline Json num(std::string_view d = "") { return schema_prop("number", d); }
inline Json integer(std::string_view d = "") { return schema_prop("integer", d); }
inline Json boolean(std::string_view d = "") { return schema_prop("boolean", d); }
inline Json array(std::string_view d = "") { return schema_prop("array", d); }
inline Json object(std::string_view d = "") { return schema_prop("object", d); }

// A property schema with more than type and description.
inline Json with(Json prop, std::string_view key, Json value) {
  prop[std::string(key)] = std::move(value);
  return prop;
}

// The properties of an entry: {name: schema, ...}. Written out as pairs in the order the
// entry adds them (the JSON itself keeps its keys sorted).
struct Prop {
  std::string_view name;
  Json schema;
};
inline Json props(std::initializer_list<Prop> list) {
  Json out = Json::object();
  for (const Prop& p : list) out[std::string(p.name)] = p.schema;
  return out;
}
inline Json none() { return Json::object(); }

// Texts several entries share.
inline constexpr std::string_view k_track_or_master = "A track id or track name, or \"master\".";
inline constexpr std::string_view k_clip_id = "Clip id.";

// Entries 1-11: project, history, audio and MIDI devices.
void add_project_specs(Specs& out);
// Entries 12-25: MIDI learn, transport and tracks.
void add_transport_track_specs(Specs& out);
// Entries 26-34: instrument, clips and master.
void add_clip_specs(Specs& out);
// Entries 35-40: MIDI clips and plugins.
void add_midi_plugin_specs(Specs& out);
// Entries 41-57: devices and analysis views.
void add_device_analysis_specs(Specs& out);
// Entries 58-66: audio clip processing and loudness.
void add_audio_specs(Specs& out);
// Entries 67-72: sampled instruments.
void add_sampled_specs(Specs& out);

}  // namespace commands::core
