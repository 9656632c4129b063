#include "engine/commands/note_preview_cmd.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/graph/note_preview.h"
#include "engine/model/project.h"

namespace note_preview_cmd {

namespace {

using commands::CmdResult;
using commands::Json;

CmdResult preview(engine::Engine& engine, std::string_view, const Json& args) {
  if (!args.contains("track") || !args["track"].is_string()) return util::fail("note_preview needs a track");
  const auto track = commands::resolve_track(engine.project(), args["track"].get<std::string>());
  if (!track) return util::fail(track.error());
  const auto pitch = args.value("pitch", Json());
  if (!pitch.is_number() || pitch.get<double>() < 0 || pitch.get<double>() > 127)
    return util::fail("pitch is a MIDI note 0..127");
  const bool on = args.value("on", true);
  const double velocity =
      args.contains("velocity") && args["velocity"].is_number() ? args["velocity"].get<double>() : 100;
  const auto note = static_cast<std::uint8_t>(pitch.get<double>());
  const auto vel = on ? static_cast<std::uint32_t>(std::clamp(velocity, 1.0, 127.0)) : 0u;
  note_preview::push(*track, note, vel);
  return Json{{"track", *track}, {"pitch", note}, {"on", on}};
}

}  // namespace

::commands::CommandList command_list() {
  Json props{{"track", commands::schema_prop("string", "track id or name")},
             {"pitch", commands::schema_prop("integer", "MIDI note 0..127")},
             {"on", commands::schema_prop("boolean", "true presses the note, false releases it")},
             {"velocity", commands::schema_prop("integer", "1..127, 100 when omitted")}};
  std::vector<commands::CmdSpec> specs{commands::schema_object(
      "note_preview",
      "Hold or release one note on a track's instrument to audition it, without recording and without "
      "changing the project.",
      std::move(props), {"track", "pitch", "on"}, true)};
  return ::commands::routed(std::move(specs), {{"note_preview", &preview}});
}

}  // namespace note_preview_cmd
