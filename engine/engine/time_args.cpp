/*
 * Converts in two passes over the same key list: the first only looks for a text worth reading and
 * hands the arguments back as they came when there is none, the second overwrites the texts in a
 * copy while the read guard is held. The length comes last because it is measured from the
 * converted start.
 */
#include "engine/engine/time_args.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/time_language.h"
#include "engine/engine/engine.h"
#include "engine/util/json_number.h"

namespace commands::timeline_cmds {
namespace {

constexpr std::array<std::string_view, 7> k_time_keys{"start",      "end",      "time",          "from",
                                                      "loop_start", "loop_end", "first_downbeat"};

bool converts(std::string_view key, bool from_is_time) { return from_is_time || key != "from"; }

}  // namespace

util::Result<nlohmann::json> time_range(engine::Engine& engine, const nlohmann::json& args,
                                        bool from_is_time) {
  if (!args.is_object()) return args;
  bool any = false;
  for (std::string_view key : k_time_keys) {
    auto it = args.find(key);
    any = any || (it != args.end() && it->is_string() && converts(key, from_is_time));
  }
  auto length = args.find("length");
  any = any || (length != args.end() && length->is_string());
  if (!any) return args;

  nlohmann::json out = args;
  const engine::ReadGuard state = engine.read_state();
  const model::Project& project = state->project;
  for (std::string_view key : k_time_keys) {
    auto it = out.find(key);
    // Values that are already numbers stay as they are, so a numeric start can stand beside a
    // textual end.
    if (it == out.end() || !it->is_string() || !converts(key, from_is_time)) continue;
    auto t = automation::parse_time(project, it->get_ref<const std::string&>());
    if (!t) return util::fail(t.error());
    *it = util::finite_or_null(*t);
  }
  auto len = out.find("length");
  if (len != out.end() && len->is_string()) {
    auto start = out.find("start");
    // A textual start is a number by now, so "bar 17" anchors the length at that bar's seconds.
    // Without a numeric start the length is measured from 0.
    const double anchor = start != out.end() && start->is_number() ? start->get<double>() : 0.0;
    auto d = automation::duration_from(project, anchor, len->get_ref<const std::string&>());
    if (!d) return util::fail(d.error());
    *len = util::finite_or_null(std::abs(*d));
  }
  return out;
}

}  // namespace commands::timeline_cmds
