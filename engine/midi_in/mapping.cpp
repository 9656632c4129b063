/*
 * Converts between controls, controller values and commands. mapping_command scales a value and
 * builds the command's arguments without touching the engine, and apply_mapping sends the result.
 * controller_num reads controller names as people type them.
 */
#include "engine/midi_in/mapping.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/util/ascii.h"
#include "engine/util/quote.h"

namespace midi_in {

using nlohmann::json;

std::optional<model::MidiMap> target_of_command(engine::Engine& engine, std::string_view name,
                                                const json& args) {
  const auto& table = engine.services().commands;
  // An engine without a command table is treated like an unknown name.
  const commands::Command* command = table != nullptr ? table->find(name) : nullptr;
  if (command == nullptr || command->learn == nullptr) return std::nullopt;
  return command->learn(engine, args);
}

util::Result<std::pair<std::string, json>> mapping_command(const model::MidiMap& map, std::uint8_t value) {
  const double p = static_cast<double>(value) / 127.0;
  // The log curve divides by min, so a min of 0 or less uses the linear one. For 20 to 20000,
  // value 64 gives about 650 on the log curve and about 10089 on the linear one.
  double x =
      map.log && map.min > 0 ? map.min * std::pow(map.max / map.min, p) : map.min + p * (map.max - map.min);
  // Rounds to the nearest whole number: 0 to 3 at value 64 is about 1.51 and becomes 2.
  if (map.stepped) x = std::round(x);
  // Depends on the control and not on the value, so all moves of one mapping carry the same
  // gesture.
  const std::string gesture = "midi-" + map.track + "-" + map.plugin.value_or("") + "-" + map.param;
  // JSON has no infinity or NaN, so such a result is sent as null.
  const json number = std::isfinite(x) ? json(x) : json(nullptr);
  if (!map.plugin) {
    json args = {{"track", map.track}, {"gesture", gesture}, {"from_midi", true}};
    if (map.param == "volume") {
      args["volume_db"] = number;
    } else if (map.param == "pan") {
      args["pan"] = number;
    } else if (map.param == "mute" || map.param == "solo" || map.param == "arm") {
      // Switches go by the controller's position and ignore min, max and stepped: 63 is off, 64 is
      // on.
      args[map.param == "arm" ? "armed" : map.param] = p >= 0.5;
    } else {
      return util::fail("unknown track control " + util::quoted(map.param));
    }
    return std::pair<std::string, json>{"track_set", std::move(args)};
  }
  json args = {{"target", map.track},
               {"plugin", *map.plugin},
               {"params", {{map.param, number}}},
               {"gesture", gesture},
               {"from_midi", true}};
  return std::pair<std::string, json>{"fx_set", std::move(args)};
}

commands::CmdResult apply_mapping(engine::Engine& engine, const model::MidiMap& map, std::uint8_t value) {
  auto cmd = mapping_command(map, value);
  if (!cmd) return util::fail(cmd.error());
  return engine.command(cmd->first, std::move(cmd->second));
}

std::optional<std::uint8_t> controller_num(std::string_view text) {
  const std::string t = util::ascii_lower(util::trim_ascii(text));
  struct Named {
    std::string_view name;
    std::uint8_t num;
  };
  static constexpr Named k_names[] = {{"mod", 1},         {"modwheel", 1},       {"mod wheel", 1},
                                      {"modulation", 1},  {"breath", 2},         {"volume", 7},
                                      {"expression", 11}, {"sustain", 64},       {"pedal", 64},
                                      {"damper", 64},     {"sustain pedal", 64}, {"sostenuto", 66},
                                      {"soft", 67},       {"soft pedal", 67},    {"bend", 128},
                                      {"pitch", 128},     {"pitchbend", 128},    {"pitch bend", 128},
                                      {"pressure", 129},  {"aftertouch", 129},   {"channel pressure", 129}};
  // Names are compared whole and before any number is read, so "volume" gives 7.
  for (const Named& n : k_names)
    if (t == n.name) return n.num;
  std::string_view rest = t;
  while (rest.substr(0, 2) == "cc") rest.remove_prefix(2);
  rest = util::trim_ascii(rest);
  // std::from_chars does not accept a plus sign, so one is removed here: "CC +74" gives 74.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  // A number of one byte (leading zeros are fine), taken when it is a controller's.
  std::uint8_t v = 0;
  const char* end = rest.data() + rest.size();
  const auto [stop, error] = std::from_chars(rest.data(), end, v);
  // Trailing text as in "74x", numbers too big for a byte and 120 to 255 are refused, so "cc 128"
  // does not mean pitch bend.
  if (error != std::errc() || stop != end || v > 119) return std::nullopt;
  return v;
}

}  // namespace midi_in
