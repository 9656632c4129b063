// Comping a take group: segments set by hand, the comp chosen from the takes' scores, and a
// boundary between segments moved.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/takes_handlers.h"
#include "engine/commands/takes_score_cmd.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/takes/choose.h"
#include "engine/takes/snap.h"
#include "engine/takes/take_group.h"
#include "engine/util/json_number.h"

namespace takes::commands {

// The takes of the document and their scoring.

namespace {

namespace support = ::commands::support;
using ::commands::arg_f64;
using ::commands::arg_member;
using ::commands::arg_str;

// Milliseconds of a crossfade argument as seconds, 0 .. 0.5.
std::optional<double> crossfade_arg(const Json& args) {
  // An absent argument gives nothing, so each command decides for itself: cmd_comp_set falls back
  // to 10 ms, cmd_comp_auto derives a length from the phrase's gap, and cmd_boundary leaves the
  // crossfade alone. 700 ms becomes 0.5 s.
  if (auto ms = arg_f64(args, "crossfade_ms")) return support::clamp(*ms / 1000.0, 0.0, 0.5);
  return std::nullopt;
}

// A segment's phrase number: a non-negative JSON integer, not a float such as 2.0. One past
// the signed range is still a number, and names no phrase.
std::optional<std::uint64_t> phrase_arg(const Json& seg) {
  const Json* v = seg.is_object() ? arg_member(seg, "phrase") : nullptr;
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  // Unsigned values are read first because one above the signed 64-bit range would not survive the
  // signed read below.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  const std::int64_t n = v->get<std::int64_t>();
  if (n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

// Reasons of a cell joined for an explanation.
std::string reasons_text(const score::Cell& cell) {
  std::string out;
  for (const std::string& r : cell.reasons) out += (out.empty() ? "" : "; ") + r;
  return out;
}

// Builds the sentence for one phrase: the reasons of the used take k, then the best scorer if that
// was another take, then the takes that were passed over. cells runs parallel to the group's
// takes, and k must be a valid index into both.
std::string why_text(const TakeGroup& g, const std::vector<score::Cell>& cells, std::size_t k) {
  std::string why = fmt::format("take {} ({}): {}", k + 1, g.takes[k].name, reasons_text(cells[k]));
  std::size_t best = 0;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    // The >= lets the later take win a tie: with scores 70, 85, 85 best ends at index 2, which is
    // take 3.
    if (cells[i].score >= cells[best].score) best = i;
  }
  if (best != k) {
    why += fmt::format(". Stayed on it: take {} scores {} to its {}, too close to be worth a switch",
                       best + 1, std::round(cells[best].score), std::round(cells[k].score));
  }
  std::string passed;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == k) continue;
    const auto& rs = cells[i].reasons;
    // A take is mentioned as passed over only if it has a reason other than "clean"; one with no
    // reasons at all is left out too.
    if (std::none_of(rs.begin(), rs.end(), [](const std::string& r) { return r != "clean"; })) continue;
    passed += (passed.empty() ? "" : " | ") + fmt::format("take {}: {}", i + 1, reasons_text(cells[i]));
  }
  if (!passed.empty()) why += ". Passed over " + passed;
  return why;
}

}  // namespace

// Paints the given segments in order onto a copy of the group and stores the copy only when every
// segment has passed, so a failure at the third segment leaves the project's comp as it was.
CmdResult cmd_comp_set(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  const Json* segments = arg_member(args, "segments");
  if (segments == nullptr || !segments->is_array()) {
    return util::fail("missing 'segments': [{take, phrase}] or [{take, start, end}]");
  }
  if (segments->empty()) return util::fail("give at least one segment");
  Found f = at_place(state.project, *place);
  if (auto editable = editable_group(f.clip); !editable) return util::fail(editable.error());
  bool phrases = false;
  bool ranges = false;
  // Both flags can end up true, since one call may mix phrase segments with time ranges. An
  // element that is not an object counts as a range here and fails later, when its take is looked
  // up.
  for (const Json& seg : *segments) {
    const bool has = seg.is_object() && seg.contains("phrase");
    phrases = phrases || has;
    ranges = ranges || !has;
  }
  const std::optional<std::string> snap = arg_str(args, "snap");
  const bool audio = f.clip.kind == model::ClipKind::audio;
  if (phrases && !audio) {
    return util::fail("phrases come from listening to audio takes; give start and end for MIDI takes");
  }
  // Without a snap argument, time ranges snap to gaps between phrases and a list of phrases alone
  // does not need to. Any snap value other than "gap" turns gap snapping off.
  const bool gap = snap ? *snap == "gap" : ranges;
  std::optional<score::Analysis> scored;
  // Scoring runs only when phrases are needed, either by number or to snap to. For MIDI clips
  // scored stays empty, which also disables gap snapping below.
  if (audio && (gap || phrases)) {
    auto a = score(state, place->first, place->second, args);
    if (!a) return util::fail(a.error());
    scored = std::move(*a);
  }
  const bool zero = snap == "zero" && audio;
  const double xfade = crossfade_arg(args).value_or(0.010);
  // For a clip that starts at 10 s with offset 2 s the shift is 8, so 12 s on the timeline is 4 s
  // in group time. Subtract it on the way in and add it on the way out.
  const double shift = f.clip.start - f.clip.offset;  // group time -> timeline
  TakeGroup copy = f.group;
  Json set = Json::array();
  for (const Json& seg : *segments) {
    // The take is looked up before the range, so a segment that is not an object fails with the
    // missing take message.
    auto k = take_arg(copy, seg.is_object() ? arg_member(seg, "take") : nullptr);
    if (!k) return util::fail(k.error());
    double from = 0;
    double to = 0;
    // A phrase written as 2.0 or as text gives no number here, so that segment goes to the other
    // branch and must have start and end.
    if (auto n = phrase_arg(seg)) {
      const std::size_t count = scored ? scored->phrases.size() : 0;
      // Phrase numbers count from 1. The test comes before the conversion and the subtraction, so
      // 0 cannot wrap round to a huge index.
      if (*n < 1 || *n > count) {
        return util::fail(fmt::format("no phrase {} — there are {} (see takes_score)", *n, count));
      }
      from = scored->phrases[static_cast<std::size_t>(*n) - 1].start;
      to = scored->phrases[static_cast<std::size_t>(*n) - 1].end;
    } else {
      const std::optional<double> start = arg_f64(seg, "start");
      const std::optional<double> end = arg_f64(seg, "end");
      // Written as a negated comparison so that NaN is refused as well as an end at or before the
      // start.
      if (!start || !end || !(*end > *start)) {
        return util::fail(
            "each segment needs a take and either a phrase number or start and end (timeline seconds, end "
            "after start)");
      }
      from = *start - shift;
      to = *end - shift;
      // Each end is snapped on its own and keeps its given time when snap_gap returns nothing for
      // it.
      if (gap && scored) {
        from = score::snap_gap(scored->phrases, from, 0.6).value_or(from);
        to = score::snap_gap(scored->phrases, to, 0.6).value_or(to);
      }
      // At the start the comp passes from the take now playing there to take k, and at the end
      // from k back to the take playing there, hence the swapped take arguments. The lookup uses
      // the copy, so it sees segments painted earlier in this call.
      if (zero) {
        if (auto at = seg_at(copy, from))
          from = score::snap_zero(copy, state.audio, copy.comp[*at].take, *k, state.sample_rate, from);
        if (auto at = seg_at(copy, to))
          to = score::snap_zero(copy, state.audio, *k, copy.comp[*at].take, state.sample_rate, to);
      }
    }
    // Checked after snapping, because both ends may have been pulled to the same time. The negated
    // form refuses NaN too.
    if (!(to - from >= k_min_seg)) return util::fail("that range is empty");
    // A later segment is painted over the result of the earlier ones, so the order of the list
    // matters where ranges overlap.
    paint(copy, *k, from, to, xfade);
    // The range as painted: both ends held inside the group.
    const auto inside = [&](double t) { return std::clamp(t, 0.0, std::max(copy.length, 0.0)); };
    // With group length 8 and shift 8, a range painted from -1 to 3 in group time is reported as 8
    // to 11 on the timeline.
    set.push_back(Json{{"take", *k + 1},
                       {"start", util::rounded(inside(from) + shift, 5)},
                       {"end", util::rounded(inside(to) + shift, 5)}});
  }
  // Setting a new comp drops the group's audition; cmd_boundary, which only adjusts an existing
  // comp, leaves it in place.
  copy.audition.reset();
  f.group = std::move(copy);
  // Runs after the group is stored, since it works from the clip and not from the copy.
  refresh_midi(f.clip, map);
  Json out = described(state.project, *place);
  out["set"] = std::move(set);
  return out;
}

// Scores the takes, picks the phrases in the range, lets choose name a take for each, and paints
// those onto a copy of the group. Hard cuts are then moved by snap_zero, the copy is stored, and
// the answer lists the comp with a reason per phrase. Parts of the comp outside the chosen phrases
// are not painted.
CmdResult cmd_comp_auto(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (auto editable = editable_group(f.clip); !editable) return util::fail(editable.error());
  auto scored = score(state, place->first, place->second, args);
  if (!scored) return util::fail(scored.error());
  const score::Analysis& a = *scored;
  if (a.phrases.empty()) return util::fail("the takes are silent — nothing to comp");
  const double shift = f.clip.start - f.clip.offset;
  const std::optional<double> from = arg_f64(args, "start");
  const std::optional<double> to = arg_f64(args, "end");
  // A missing end of the range becomes the lowest or highest double, so the overlap test below
  // needs no special case for it.
  const double lo = from ? *from - shift : std::numeric_limits<double>::lowest();
  const double hi = to ? *to - shift : std::numeric_limits<double>::max();
  std::vector<std::size_t> chosen;
  for (std::size_t p = 0; p < a.phrases.size(); ++p) {
    // Tests where the phrase sounds, not its start and end, and with strict comparisons: for a
    // range of 4 to 8 s, a phrase sounding from 2 to 4 s is out, while one sounding from 2 to 4.1
    // s is in and is painted whole.
    if (a.phrases[p].sounds_from < hi && a.phrases[p].sounds_to > lo) chosen.push_back(p);
  }
  if (chosen.empty())
    return util::fail("no phrase in that range — see takes_score for where the phrases are");
  const double stay = arg_f64(args, "stay").value_or(0.2);
  std::vector<std::uint8_t> ratings;
  // One rating per take in lane order, so that index i means the same take in ratings and in the
  // cells.
  for (const Take& t : f.group.takes) ratings.push_back(t.rating);
  const score::Choice choice = score::choose(a, chosen, ratings, stay);
  const std::optional<double> xfade = crossfade_arg(args);
  TakeGroup copy = f.group;
  for (std::size_t j = 0; j < chosen.size() && j < choice.takes.size(); ++j) {
    const score::Phrase& ph = a.phrases[chosen[j]];
    // An explicit crossfade wins. Otherwise it is half the gap, at most 40 ms: a gap of 0.05 s
    // gives 25 ms and one of 0.2 s gives 40 ms. A phrase with no gap before the cut gets 8 ms.
    const double x = xfade.value_or(ph.gap > 0 ? std::min(ph.gap / 2, 0.040) : 0.008);
    paint(copy, choice.takes[j], ph.start, ph.end, x);
  }
  // Starts at 1 because a boundary needs a segment on its left.
  for (std::size_t b = 1; b < copy.comp.size(); ++b) {
    const double t = copy.comp[b].start;
    // Only boundaries at the start of a phrase without a gap are moved. The tolerance of 1e-6 s
    // allows for rounding in the painted times.
    const bool cut = std::any_of(a.phrases.begin(), a.phrases.end(), [&](const score::Phrase& p) {
      return std::abs(p.start - t) <= 1e-6 && !(p.gap > 0);
    });
    if (!cut) continue;
    const double x =
        score::snap_zero(copy, state.audio, copy.comp[b - 1].take, copy.comp[b].take, state.sample_rate, t);
    // Both neighbours get the same time so that the segments still meet, without a hole or an
    // overlap.
    copy.comp[b - 1].end = x;
    copy.comp[b].start = x;
  }
  fix(copy);
  copy.audition.reset();
  f.group = std::move(copy);
  refresh_midi(f.clip, map);
  // The answer is built from the stored group, so it shows the comp as it stands after fix.
  const TakeGroup& g = f.group;

  Json comp = Json::array();
  std::vector<std::uint64_t> used;
  for (const Seg& s : g.comp) {
    comp.push_back(Json{{"start", util::rounded(s.start + shift, 5)},
                        {"end", util::rounded(s.end + shift, 5)},
                        {"take", s.take + 1},
                        {"crossfade_ms", util::rounded(s.xfade * 1000, 1)}});
    used.push_back(s.take + 1);
  }
  // unique removes only adjacent repeats, so the list is sorted first: a comp of takes 2, 1, 2
  // gives 1, 2.
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  Json choices = Json::array();
  Json explanation = Json::array();
  for (std::size_t j = 0; j < chosen.size() && j < choice.takes.size(); ++j) {
    const std::size_t p = chosen[j];
    const std::size_t k = choice.takes[j];
    // Cells are indexed by the phrase's place in the whole analysis, not in chosen; with phrases 3
    // and 4 chosen, j = 0 reads cells[2].
    const std::vector<score::Cell>& cells = a.cells[p];
    Json scores = Json::array();
    for (std::size_t i = 0; i < cells.size(); ++i)
      scores.push_back(Json{{"take", i + 1}, {"score", util::rounded(cells[i].score, 0)}});
    const std::string why = why_text(g, cells, k);
    choices.push_back(Json{{"phrase", p + 1},
                           {"start", util::rounded(a.phrases[p].start + shift, 5)},
                           {"end", util::rounded(a.phrases[p].end + shift, 5)},
                           {"take", k + 1},
                           {"name", g.takes[k].name},
                           {"score", util::rounded(cells[k].score, 0)},
                           {"why", why},
                           {"scores", std::move(scores)}});
    explanation.push_back(fmt::format("phrase {} → {}", p + 1, why));
  }
  // The switches value is the number of boundaries between segments, so three segments give 2. An
  // empty comp is tested apart because its unsigned size minus one would wrap.
  return Json{
      {"clip", f.clip.id},
      {"material", a.material.name()},
      {"weights",
       {{"pitch", util::finite_or_null(a.pitch_weight)},
        {"timing", util::finite_or_null(a.timing_weight)},
        {"consistency", util::finite_or_null(a.consistency_weight)}}},
      {"stay", util::finite_or_null(stay)},
      {"close_enough_points", util::finite_or_null(choice.close)},
      {"switch_cost_points", util::finite_or_null(choice.switch_cost)},
      {"comp", std::move(comp)},
      {"takes_used", used},
      {"switches", g.comp.empty() ? 0 : g.comp.size() - 1},
      {"choices", std::move(choices)},
      {"explanation", std::move(explanation)},
      {"note", "non-destructive: every take is intact; change any phrase with takes_comp_set, or undo"}};
}

// Moves one boundary of the comp, changes its crossfade, or both. Boundary b lies between segments
// b - 1 and b, so a comp of three segments has boundaries 1 and 2. The work is done on a copy,
// which replaces the group at the end.
CmdResult cmd_boundary(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (auto editable = editable_group(f.clip); !editable) return util::fail(editable.error());
  if (f.group.comp.size() < 2) {
    return util::fail("the comp is one take from start to end — there is no boundary to move");
  }
  constexpr const char* k_which = "give the boundary's index (from 1) or a time near it";
  if (!args.is_object() || args.empty()) return util::fail(k_which);
  const double shift = f.clip.start - f.clip.offset;
  TakeGroup copy = f.group;
  std::vector<Seg>& comp = copy.comp;
  std::size_t b = 0;
  // When both are given, index is used and near is ignored.
  if (auto index = arg_f64(args, "index")) {
    // The range is tested on the double before the cast, so a negative or huge number never
    // reaches the integer. Fractions round down: with three segments 2.9 means boundary 2, and 3
    // is refused.
    if (*index < 1 || !(std::floor(*index) < static_cast<double>(comp.size()))) {
      return util::fail(fmt::format("no boundary {} — the comp has {}", *index, comp.size() - 1));
    }
    b = static_cast<std::size_t>(std::floor(*index));
  } else if (auto near = arg_f64(args, "near")) {
    const double g = *near - shift;
    b = 1;
    for (std::size_t i = 2; i < comp.size(); ++i) {
      // The strict comparison keeps the earlier boundary when two are equally near.
      if (std::abs(comp[i].start - g) < std::abs(comp[b].start - g)) b = i;
    }
  } else {
    return util::fail(k_which);
  }
  if (auto time = arg_f64(args, "time")) {
    // Leaves at least 4 ms of each neighbour: segments 2 to 4 s and 4 to 6 s let the boundary move
    // between 2.004 and 5.996 s. If the two together are shorter than 8 ms, hi is raised to lo,
    // since clamp requires lo not to exceed hi.
    const double lo = comp[b - 1].start + 0.004;
    const double hi = std::max(lo, comp[b].end - 0.004);
    double x = std::clamp(*time - shift, lo, hi);
    // The snapped time is clamped again, so that snapping cannot take the boundary past those
    // limits.
    if (arg_str(args, "snap") == "zero" && f.clip.kind == model::ClipKind::audio) {
      x = std::clamp(
          score::snap_zero(copy, state.audio, comp[b - 1].take, comp[b].take, state.sample_rate, x), lo, hi);
    }
    comp[b - 1].end = x;
    comp[b].start = x;
  }
  // A boundary's crossfade is kept on the segment that starts there, not on the one that ends.
  if (auto xfade = crossfade_arg(args)) comp[b].xfade = *xfade;
  fix(copy);
  f.group = std::move(copy);
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

}  // namespace takes::commands
