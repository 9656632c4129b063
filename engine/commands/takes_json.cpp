// The JSON description of a take group, and the group at a place.

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/takes_handlers.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/util/json_number.h"

namespace takes::commands {

// The takes of the document and their scoring.

namespace {

// Fallback colours for takes that have none of their own. The index wraps, so a ninth take shares
// the first colour.
constexpr std::array<const char*, 8> k_palette = {"#e3a545", "#4fb3c8", "#d46a8c", "#8fc46a",
                                                  "#9a7bd8", "#e58f5c", "#5b8def", "#c9c15a"};

// One row per take in lane order, with the times shown on the timeline (`shift` from group
// time) and how much of the comp each take plays.
Json take_rows(const model::Clip& clip, const TakeGroup& g, double shift) {
  const std::size_t n = g.takes.size();
  std::vector<double> in_comp(n, 0.0);
  for (const Seg& s : g.comp) {
    // Segments refer to takes by index; one that points past the lanes is left out of the sums
    // instead of writing outside the vector.
    if (s.take < n) in_comp[s.take] += s.end - s.start;
  }
  Json takes = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    const Take& t = g.takes[i];
    // Take numbers are 1-based here and 0-based in the model. The percentage is a share of the
    // group's length, rounded to a whole number: 3 s of an 8 s group is 37.5 and shows as 38. A
    // group of zero length shows 0 instead of dividing by it.
    takes.push_back(Json{
        {"take", i + 1},
        {"id", t.id},
        {"name", t.name},
        {"color", t.color ? *t.color : std::string(k_palette[i % k_palette.size()])},
        {"rating", t.rating},
        {"start", util::rounded(t.start + shift, 5)},
        {"end", util::rounded(t.start + t.length + shift, 5)},
        {"gain_db", util::finite_or_null(t.gain_db)},
        {"notes", clip.kind == model::ClipKind::midi ? Json(t.notes.size()) : Json(nullptr)},
        {"in_comp_seconds", util::rounded(in_comp[i], 5)},
        {"in_comp_percent",
         g.length > 0 ? Json(static_cast<double>(std::round(in_comp[i] / g.length * 100))) : Json(0.0)},
    });
  }
  return takes;
}

// One row per comp segment, with the times shown on the timeline (`shift` from group time).
Json comp_rows(const TakeGroup& g, double shift) {
  Json comp = Json::array();
  for (const Seg& s : g.comp) {
    // Crossfades are held in seconds and shown in milliseconds, so 0.01 becomes 10. A segment
    // whose take index is out of range still gets a row, with an empty name.
    comp.push_back(Json{{"start", util::rounded(s.start + shift, 5)},
                        {"end", util::rounded(s.end + shift, 5)},
                        {"take", s.take + 1},
                        {"take_name", s.take < g.takes.size() ? g.takes[s.take].name : std::string()},
                        {"crossfade_ms", util::rounded(s.xfade * 1000, 1)}});
  }
  return comp;
}

}  // namespace

// Gives JSON null for a clip without a take group, so callers that need a description check for
// the group first.
Json group_json(const model::Track& track, const model::Clip& clip) {
  if (!clip.takes) return nullptr;
  const TakeGroup& g = *clip.takes;
  // Takes and segments are stored in group time; adding shift gives timeline time. With the clip
  // at 10 s and an origin offset of 2 s, shift is 8, and group time 3 shows as 11.
  const double shift = clip.start - group_origin_offset(clip);
  const std::size_t n = g.takes.size();
  Json takes = take_rows(clip, g, shift);
  const Json comp = comp_rows(g, shift);
  // An audition index past the last take counts as no solo, both in the "auditioning" field and in
  // the text of "plays".
  const bool soloed = g.audition && *g.audition < n;
  std::string plays = "the comp";
  // Flattened is tested first because a flattened clip plays its own content, whatever the group's
  // comp or audition say.
  if (g.flat_at) {
    plays = "the flattened clip";
  } else if (soloed) {
    plays = "take " + std::to_string(*g.audition + 1) + " soloed";
  }
  return Json{{"clip", clip.id},
              {"name", clip.name},
              {"track", track.id},
              {"track_name", track.name},
              {"kind", clip.kind == model::ClipKind::midi ? "midi" : "audio"},
              {"start", util::rounded(clip.start, 5)},
              {"end", util::rounded(clip.start + clip.length, 5)},
              {"flattened", g.flat_at.has_value()},
              {"auditioning", soloed ? Json(*g.audition + 1) : Json(nullptr)},
              {"takes", std::move(takes)},
              {"comp", std::move(comp)},
              {"plays", plays}};
}

util::Status editable_group(const model::Clip& clip) {
  // The group's presence has to be tested first, since flat_at is read through it.
  if (!clip.takes) return util::fail("not a take group");
  if (clip.takes->flat_at)
    return util::fail(
        "this comp is flattened — takes_unflatten brings the take lanes back, then it can be changed");
  return {};
}

// Neither the indices nor the presence of a group is checked here, so the place must come from a
// lookup that has done so. The result holds references into the project's vectors: adding or
// removing tracks or clips can leave them dangling.
Found at_place(model::Project& p, Place place) {
  model::Track& t = p.tracks[place.first];
  model::Clip& c = t.clips[place.second];
  return Found{t, c, *c.takes};
}

Json described(const model::Project& p, Place place) {
  return group_json(p.tracks[place.first], p.tracks[place.first].clips[place.second]);
}

}  // namespace takes::commands
