/*
 * Scores each take of a group phrase by phrase and turns the result into a JSON report with a
 * ranking. score() collects the project's tempo, key, scale and bar length together with the
 * caller's arguments into one options record and hands it to the analysis. score_report() finds
 * the group, calls score(), then walks the phrases once, filling the per-take totals that the
 * ranking is built from afterwards. Both only read the engine state. Analysis times are in group
 * time and are moved to the timeline for the report, and take and phrase indices become 1-based
 * there.
 */
#include "engine/commands/takes_score_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>

#include "engine/analysis/music_names.h"
#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/catalog/grid.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/takes_cmds.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace takes::commands {

// The takes of the document and their scoring.

namespace {

using ::commands::Json;
namespace support = ::commands::support;
using ::commands::arg_f64;
using ::commands::arg_str;

constexpr const char* k_how_to_use =
    "takes_comp_auto builds a comp from these scores; takes_comp_set {segments:[{take, phrase}]} sets "
    "phrases by hand; takes_select uses one take throughout";

// Timeline position of group time zero. It can be negative when the group's material reaches back
// before the start of the project.
double group_origin(const model::Clip& clip) { return clip.start - group_origin_offset(clip); }

// The take with the highest score; the later one of equal scores; take 0 with fewer than two.
std::size_t best_of(const std::vector<score::Cell>& cells) {
  std::size_t best = 0;
  if (cells.size() < 2) return 0;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    // The >= is what lets the later take win a tie: scores 80, 90, 90 give index 2.
    if (cells[i].score >= cells[best].score) best = i;
  }
  return best;
}

// Names the take heard at the middle of the phrase's sounding part, counted from 1. Segments
// include their start but not their end, so with segments 0–3 and 3–8 a phrase sounding from 2 to
// 4 has its middle at 3 and belongs to the second. A middle at or past the group's end goes to the
// last segment; one that falls in a gap, or an empty comp, gives null.
Json in_comp(const TakeGroup& g, const score::Phrase& p) {
  const double m = (p.sounds_from + p.sounds_to) / 2;
  for (const Seg& s : g.comp) {
    if (s.start <= m && m < s.end) return s.take + 1;
  }
  if (!g.comp.empty() && m >= g.length) return g.comp.back().take + 1;
  return nullptr;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : "; ") + s;
  return out;
}

}  // namespace

// The track and clip indices are used unchecked, so they must come from a lookup in the same
// project. A missing group, a MIDI clip, an unreadable grid or an unknown material returns an
// error before any analysis starts.
util::Result<score::Analysis> score(const engine::EngineState& state, std::size_t track, std::size_t clip,
                                    const Json& args) {
  const model::Project& project = state.project;
  const model::Clip& c = project.tracks[track].clips[clip];
  if (!c.takes) return util::fail("not a take group");
  if (c.kind == model::ClipKind::midi) {
    return util::fail(
        "scoring listens to audio takes; for MIDI takes choose by ear with takes_audition and set the comp "
        "with takes_comp_set or takes_select");
  }
  score::Options o;
  o.tempo = tempo::map_of(project);
  const double origin = group_origin(c);
  // Tempo and bar length are looked up no earlier than zero, while the options below still receive
  // the unclamped origin, so phrase times keep their true place on the grid.
  const double at = std::max(origin, 0.0);
  const double bpm = o.tempo.bpm_at_sec(at);
  const std::string grid = arg_str(args, "grid").value_or("1/16");
  auto beats = ::commands::grid_beats(grid);
  if (!beats) return util::fail(beats.error());
  o.grid_beats = *beats;
  // Without the argument, material stays unset here; the report shows the one the analysis ended
  // up with. The three weights below work the same way.
  if (auto m = arg_str(args, "material")) {
    o.material = score::Material::parse(*m);
    if (!o.material) return util::fail("unknown material '" + *m + "' — vocal, instrument, bass or drums");
  }
  o.pitch = ::commands::arg_f64(args, "pitch");
  o.timing = ::commands::arg_f64(args, "timing");
  o.consistency = ::commands::arg_f64(args, "consistency");
  o.bar_seconds = automation::bar_len_at(project, at);
  // A key name that is not recognised falls back to index 0 instead of failing the command.
  o.key = static_cast<std::int32_t>(analysis::key_index(project.key).value_or(0));
  o.scale = analysis::scale_steps(project.scale);
  o.stay = ::commands::arg_f64(args, "stay").value_or(0.2);
  // Seconds per beat times beats per grid step: at 120 bpm a step of 0.25 beats lasts 0.125 s. The
  // tempo is read at one point only, so a tempo change inside the group does not alter this value;
  // the full tempo map travels in o.tempo.
  o.grid_seconds = 60.0 / bpm * o.grid_beats;
  o.origin = origin;
  return score::analyze(*c.takes, state.audio, project.tracks[track].name, o, state.sample_rate, 0.0,
                        c.takes->length);
}

::commands::CmdResult score_report(const engine::EngineState& state, const Json& args) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  auto result = score(state, place->first, place->second, args);
  if (!result) return util::fail(result.error());
  const score::Analysis& a = *result;
  const model::Track& track = state.project.tracks[place->first];
  const model::Clip& clip = track.clips[place->second];
  const TakeGroup& g = *clip.takes;
  const double origin = group_origin(clip);
  const auto time = [&](double t) { return util::rounded(t + origin, 5); };
  const std::size_t n = g.takes.size();

  // Running totals, indexed by take: the sum of scores, the phrases won and the phrases with
  // problems. They must cover every phrase before the ranking is made.
  std::vector<double> sums(n, 0.0);
  std::vector<std::int64_t> bests(n, 0);
  std::vector<std::int64_t> problems(n, 0);
  Json phrases = Json::array();
  Json notes = Json::array();
  for (std::size_t p = 0; p < a.phrases.size(); ++p) {
    const score::Phrase& ph = a.phrases[p];
    const std::vector<score::Cell>& cells = a.cells[p];
    const std::size_t best = best_of(cells);
    // Guards the counter against an index outside the lanes, as in a group with no takes, where
    // best_of still answers 0.
    if (best < n) ++bests[best];
    Json takes = Json::array();
    // Stops at the shorter of the two lists, since the loop indexes both the cells and the group's
    // takes.
    for (std::size_t i = 0; i < cells.size() && i < n; ++i) {
      const score::Cell& cell = cells[i];
      sums[i] += cell.score;
      // A phrase counts at most once per take, however many reasons it has. Only a reason other
      // than "clean" counts, and a cell without reasons adds nothing.
      if (std::any_of(cell.reasons.begin(), cell.reasons.end(),
                      [](const std::string& r) { return r != "clean"; }))
        ++problems[i];
      notes.push_back("take " + std::to_string(i + 1) + " phrase " + std::to_string(p + 1) + ": " +
                      joined(cell.reasons));
      takes.push_back(Json{
          {"take", i + 1},
          {"name", g.takes[i].name},
          {"score", util::rounded(cell.score, 0)},
          {"pitch_cents", cell.pitch_cents ? util::rounded(*cell.pitch_cents, 0) : Json(nullptr)},
          {"timing_ms", cell.timing_ms ? util::rounded(*cell.timing_ms, 0) : Json(nullptr)},
          {"level_db", util::rounded(cell.level_db, 1)},
          {"missing_seconds", util::rounded(cell.missing_seconds, 5)},
          {"pops", cell.pops},
          {"clipped", cell.clipped},
          {"reasons", cell.reasons},
      });
    }
    phrases.push_back(Json{{"phrase", p + 1},
                           {"start", time(ph.start)},
                           {"end", time(ph.end)},
                           {"sounds_from", time(ph.sounds_from)},
                           {"sounds_to", time(ph.sounds_to)},
                           {"best", best + 1},
                           {"in_comp", in_comp(g, ph)},
                           {"takes", std::move(takes)}});
  }
  // At least 1, so a group in which no phrase was found gets means of 0 instead of a division by
  // zero.
  const double count = static_cast<double>(std::max<std::size_t>(a.phrases.size(), 1));
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // The order starts as 0, 1, 2… and the sort is stable, so equal means keep lane order; this is
  // the reverse of best_of, where the later take wins. Sums of 160, 170 and 170 over two phrases
  // give means 80, 85 and 85, and the ranking 2, 3, 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return sums[x] / count > sums[y] / count; });
  Json ranking = Json::array();
  for (std::size_t i : order) {
    // The mean is rounded only for display. Two takes that show the same figure may still have
    // been ordered by the difference behind it.
    ranking.push_back(Json{{"take", i + 1},
                           {"name", g.takes[i].name},
                           {"mean_score", util::rounded(sums[i] / count, 0)},
                           {"phrases_best", bests[i]},
                           {"phrases_with_problems", problems[i]}});
  }
  // With no takes the ranking is empty and best_single_take is null; otherwise it is the ranking's
  // first entry.
  return Json{{"clip", clip.id},
              {"track", track.name},
              {"material", a.material.name()},
              {"weights",
               {{"pitch", util::finite_or_null(a.pitch_weight)},
                {"timing", util::finite_or_null(a.timing_weight)},
                {"consistency", util::finite_or_null(a.consistency_weight)}}},
              {"phrases", std::move(phrases)},
              {"ranking", std::move(ranking)},
              {"best_single_take", order.empty() ? Json(nullptr) : Json(order.front() + 1)},
              {"notes", std::move(notes)},
              {"how_to_use", k_how_to_use}};
}

}  // namespace takes::commands
