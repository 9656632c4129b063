/*
 * Sets, moves and reports the project's loop range. The range is stored in seconds, while requests
 * may give times, bar spans or clips, so nearly every path goes through a tempo map built from the
 * project. loop_set turns its arguments into two second values, checks them and only then writes
 * them. loop_nudge does the same inside its own edit, starting from the stored range. Both answer
 * with loop_json, read from the project after the write, so a caller sees the range as it was
 * finally stored.
 */
#include "engine/commands/loop_cmds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace commands::timeline_cmds {

using commands::CmdResult;
using commands::Json;

namespace {

// Accepts a number only when it fills the whole trimmed text: " +9 " gives 9, while "9x" and an
// empty text give none. The plus sign is dropped by hand because from_chars does not accept one.
std::optional<double> decimal(std::string_view s) {
  s = util::trim_ascii(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A time as "bar.beat" with both counted from 1.
std::string bar_beat_text(const tempo::TempoMap& map, double t) {
  const tempo::BarPos p = map.bar_beat_at_sec(t);
  // The small addition keeps a rounding error from showing the beat before: 1.9999999 beats into
  // the bar reads as beat 3, not 2.
  const auto beat = static_cast<std::int64_t>(std::floor(p.in_bar + 1e-6)) + 1;
  return std::to_string(p.bar + 1) + "." + std::to_string(beat);
}

// `t` moved by `n` bars, keeping its beats into the bar and pulled back to the end of a
// shorter target bar.
double move_bars(const tempo::TempoMap& map, double t, std::int64_t n) {
  const tempo::BarPos p = map.bar_beat_at_sec(t);
  // Bars count from 0 here, so a move past the front stops in the first bar: bar 0 moved by -1
  // stays at bar 0.
  const std::int64_t target = std::max<std::int64_t>(p.bar + n, 0);
  const double b = map.bar_to_beat(target);
  const auto [num, den] = map.sig_at_beat(b);
  // in_bar counts the meter's own beats and the map works in quarter notes, hence 4 / den of the
  // target bar. Three beats into a 4/4 bar become 1.5 quarters in a 6/8 bar, and num * 4 / den
  // caps the offset at that bar's end.
  const double offset = std::min(p.in_bar * 4.0 / den, num * 4.0 / den);
  return map.beat_to_sec(b + offset);
}

double not_nan(double v, double other) { return std::isnan(v) ? (std::isnan(other) ? 0.0 : other) : v; }

}  // namespace

// Failure and absence are kept apart: the outer Result holds an error, the inner optional is empty
// when no time was given.
util::Result<std::optional<double>> time_arg(const model::Project& project, const Json& args,
                                             std::string_view key) {
  const Json* v = commands::arg_member(args, key);
  if (v == nullptr || v->is_null()) return std::optional<double>();
  if (v->is_number()) return std::optional<double>(v->get<double>());
  if (v->is_string()) {
    auto t = automation::parse_time(project, v->get_ref<const std::string&>());
    if (!t) return util::fail(t.error());
    return std::optional<double>(*t);
  }
  return util::fail(std::string(key) + " is seconds or a bar");
}

Json loop_json(const model::Project& project) {
  const tempo::TempoMap map = tempo::map_of(project);
  return Json{{"loop_enabled", project.loop_enabled},
              {"loop_start", util::rounded(project.loop_start, 3)},
              {"loop_end", util::rounded(project.loop_end, 3)},
              {"from", bar_beat_text(map, project.loop_start)},
              {"to", bar_beat_text(map, project.loop_end)},
              {"length_beats", util::rounded(map.beats_between(project.loop_start, project.loop_end), 3)}};
}

CmdResult loop_set(model::Project& project, const Json& args) {
  const tempo::TempoMap map = tempo::map_of(project);
  // Both times are read even when bars or clips will replace them, so a malformed start fails the
  // command in every case.
  auto s_r = time_arg(project, args, "start");
  if (!s_r) return util::fail(s_r.error());
  auto e_r = time_arg(project, args, "end");
  if (!e_r) return util::fail(e_r.error());
  std::optional<double> s = *s_r;
  std::optional<double> e = *e_r;

  if (auto bars = commands::arg_str(args, "bars")) {
    std::size_t sep = bars->find('-');
    std::size_t sep_len = 1;
    const std::size_t dash = bars->find("\xE2\x80\x93");  // en dash
    // Whichever dash comes first splits the text; the en dash takes three bytes in UTF-8, so
    // sep_len must follow the choice.
    if (dash != std::string::npos && (sep == std::string::npos || dash < sep)) {
      sep = dash;
      sep_len = 3;
    }
    std::optional<double> a, b;
    if (sep != std::string::npos) {
      a = decimal(std::string_view(*bars).substr(0, sep));
      b = decimal(std::string_view(*bars).substr(sep + sep_len));
    }
    if (!a || !b) return util::fail("bars looks like \"9-17\"");
    auto bar_sec = [&](double x) {
      // The value is limited before the cast so that it fits an integer: below 1 or NaN becomes
      // bar 1, and 9.7 becomes 9.
      const double whole = std::trunc(std::min(std::isnan(x) ? 1.0 : std::max(x, 1.0), 1e15));
      return map.bar_to_sec(static_cast<std::int64_t>(whole) - 1);
    };
    // Both edges are bar starts, so "9-17" loops eight bars and stops where bar 17 begins.
    s = bar_sec(*a);
    e = bar_sec(*b);
  }

  std::vector<std::string> ids;
  if (const Json* list = commands::arg_member(args, "clips"); list != nullptr && list->is_array()) {
    for (const Json& id : *list) {
      if (id.is_string()) ids.push_back(id.get<std::string>());
    }
  }
  if (auto clip = commands::arg_str(args, "clip")) ids.push_back(*clip);
  if (!ids.empty()) {
    // The loop spans from the earliest start to the latest end of the clips, gaps included. One
    // unknown id fails the whole command.
    double lo = INFINITY, hi = -INFINITY;
    for (const std::string& id : ids) {
      const model::Clip* found = nullptr;
      for (const model::Track& t : project.tracks) {
        for (const model::Clip& c : t.clips) {
          if (found == nullptr && c.id == id) found = &c;
        }
      }
      if (found == nullptr) return util::fail("no clip '" + id + "'");
      lo = std::min(lo, found->start);
      hi = std::max(hi, found->start + found->length);
    }
    // Clips win over bars, and bars over start and end.
    s = lo;
    e = hi;
  }
  // An edge that was not given keeps its stored value, so a lone end moves just that edge.
  const double sv = s.value_or(project.loop_start);
  const double ev = e.value_or(project.loop_end);
  const double a = not_nan(sv, ev), b = not_nan(ev, sv);
  // Edges in the wrong order are swapped: start 8 with end 4 gives 4 to 8. The length is checked
  // after the cut at 0, since a range wholly before 0 collapses there.
  const double start = std::max(std::min(a, b), 0.0);
  const double end = std::max(std::max(a, b), 0.0);
  if (end - start < 0.001) return util::fail("the loop needs a start before its end");
  project.loop_start = start;
  project.loop_end = end;
  project.loop_enabled = commands::arg_bool(args, "enabled").value_or(true);
  return loop_json(project);
}

CmdResult loop_nudge(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& p = st.project;
    const double a = p.loop_start, z = p.loop_end;
    // The negated comparison also refuses a NaN edge, which a plain z <= a test would let through.
    if (!(z > a + 1e-6)) return util::fail("there is no loop range yet: set one with loop_set");
    std::int64_t n = 1;
    if (auto bars = commands::arg_f64(args, "bars")) {
      n = static_cast<std::int64_t>(std::round(std::clamp(*bars, -1e9, 1e9)));
    }
    const std::string edge = commands::arg_str(args, "edge").value_or("both");
    if (edge != "both" && edge != "start" && edge != "end") {
      return util::fail("edge is both, start or end, not '" + edge + "'");
    }
    const tempo::TempoMap map = tempo::map_of(p);
    double start = a, end = z;
    if (edge == "start") {
      start = move_bars(map, a, n);
    } else if (edge == "end") {
      end = move_bars(map, z, n);
    } else {
      start = move_bars(map, a, n);
      // The length is kept in beats, not seconds or bars: an eight-beat loop moved into a slower
      // passage is still eight beats but lasts longer.
      end = map.beat_to_sec(map.sec_to_beat(start) + map.beats_between(a, z));
    }
    if (!(end > start + 0.001)) return util::fail("that would leave the loop empty");
    p.loop_start = std::isnan(start) ? 0.0 : std::max(start, 0.0);
    p.loop_end = std::isnan(end) ? 0.0 : std::max(end, 0.0);
    return loop_json(p);
  });
}

}  // namespace commands::timeline_cmds
