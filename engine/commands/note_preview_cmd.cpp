/*
 * Passes a key press or release to the queue of note previews, and defines the catalogue record
 * for that command. The handler resolves the track under a read lock, lets the lock go, and then
 * pushes the track id, the pitch and one number that holds both the velocity and the on or off
 * state.
 */
#include "engine/commands/note_preview_cmd.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/catalog/command_spec.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"

namespace commands::note_preview {

namespace {

using Json = commands::Json;

// A JSON integer that fits a signed 64-bit value; 60.0 and 1e2 are no integers here.
std::optional<std::int64_t> whole_number(const Json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    // Converting such a value would make it negative, and the pitch clamp would then turn a huge
    // number into note 0. It counts as absent instead.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

commands::CmdResult note_preview(engine::Engine& engine, const Json& args) {
  if (!args.is_object() || !args.contains("track") || !args["track"].is_string())
    return util::fail("track is required");
  // Declared outside the block so that the resolved id outlives the guard.
  std::string track;
  {
    // Held for the look-up only; the preview queue has its own lock.
    const auto state = engine.read_state();
    auto id = commands::resolve_track(state->project, args["track"].get<std::string>());
    if (!id) return util::fail(id.error());
    track = std::move(*id);
  }
  const auto pitch = whole_number(args, "pitch");
  if (!pitch) return util::fail("pitch is required");
  // Out of range pitches are moved to the edge: -5 plays 0 and 200 plays 127.
  const auto note = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*pitch, 0, 127));
  // Only an explicit false releases; a missing or non-boolean "on" is a press.
  const bool on = !(args.contains("on") && args["on"].is_boolean() && !args["on"].get<bool>());
  const auto velocity = whole_number(args, "velocity");
  // The lower bound is 1 because the push below uses 0 to mean release.
  const auto press = static_cast<std::uint32_t>(velocity ? std::clamp<std::int64_t>(*velocity, 1, 127) : 100);
  engine.shared().note_previews.push(track, note, on ? press : 0);
  return Json{{"pitch", note}, {"on", on}};
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "note_preview";
  s.description =
      "Hold or release one note on a track's instrument without recording or changing the project (the piano "
      "roll's keys use this). on true to press, false to release.";
  s.schema = Json{{"type", "object"},
                  {"properties",
                   {{"track", commands::schema_prop("string", "Instrument track")},
                    {"pitch", commands::schema_prop("integer", "MIDI note 0-127")},
                    {"on", commands::schema_prop("boolean", "Press (true, default) or release (false)")},
                    {"velocity", commands::schema_prop("integer", "1 to 127, default 100")}}},
                  {"required", {"track", "pitch"}},
                  {"additionalProperties", false}};
  // The handler takes only a read guard and does not alter the project.
  s.read_only = true;
  return {{.spec = std::move(s), .handler = &::commands::call<&note_preview>}};
}

}  // namespace commands::note_preview
