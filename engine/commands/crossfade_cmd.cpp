/*
 * Edits audio clips where they meet and moves or copies a clip to a new track, then lists both
 * edits as commands. An edit finds its clips by id and changes the project in place through
 * pointers into the track and clip lists. A crossfade is kept as plain clip data: overlapping
 * edges plus a fade-out and a fade-in as long as the overlap, the pattern that find looks for
 * later. Times are in seconds, and the new edges of a crossfade are rounded to whole samples. The
 * handlers at the end run both functions through the shared edit wrapper.
 */
#include "engine/commands/crossfade_cmd.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/stretch_cmds.h"
#include "engine/commands/track_clone.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/util/unicode.h"

namespace commands::crossfade {

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;

namespace {

double end_of(const model::Clip& c) { return c.start + c.length; }

bool audio(const model::Clip& c) { return c.kind == model::ClipKind::audio; }

// Both clips place the same moment of the same recording at each timeline time.
bool continues(const model::Clip& a, const model::Clip& b, double tolerance) {
  // A clip at 4 s with offset 4 continues one at 0 s with offset 0, since offset minus start is 0
  // for both. With offset 4.5 the difference is 0.5 s and the match fails. A clip without an asset
  // continues nothing.
  return a.asset && b.asset && *a.asset == *b.asset &&
         std::abs((a.offset - a.start) - (b.offset - b.start)) < tolerance;
}

// Raw pointers into the project's lists: adding or removing tracks or clips can leave them
// dangling.
struct Place {
  model::Track* track = nullptr;
  model::Clip* clip = nullptr;
};

std::optional<Place> locate(model::Project& project, const std::string& id) {
  for (model::Track& t : project.tracks) {
    for (model::Clip& c : t.clips) {
      if (c.id == id) return Place{&t, &c};
    }
  }
  return std::nullopt;
}

double asset_duration(const model::Project& project, const model::Clip& c) {
  // -1 means the length is unknown; callers test for >= 0 before using it.
  if (!c.asset) return -1;
  auto it = project.assets.find(*c.asset);
  return it == project.assets.end() ? -1 : it->second.duration;
}

}  // namespace

const model::Clip* neighbour(const model::Track& track, const model::Clip& clip) {
  const model::Clip* after = nullptr;
  const model::Clip* before = nullptr;
  const double cend = end_of(clip);
  for (const model::Clip& o : track.clips) {
    if (o.id == clip.id || !audio(o)) continue;
    // A clip that follows must start later, begin no more than 2 ms past this clip's end and also
    // end later. The last test drops clips that lie wholly inside this one.
    if (o.start > clip.start + 0.000001 && o.start <= cend + 0.002 && end_of(o) > cend) {
      // With several candidates, the one whose start is nearest to this clip's end wins.
      if (after == nullptr || std::abs(o.start - cend) < std::abs(after->start - cend)) after = &o;
    }
    // The mirror case: an earlier clip that reaches this start, give or take 2 ms, and ends before
    // this clip does.
    if (o.start < clip.start - 0.000001 && end_of(o) >= clip.start - 0.002 && end_of(o) < cend) {
      if (before == nullptr || std::abs(end_of(o) - clip.start) < std::abs(end_of(*before) - clip.start))
        before = &o;
    }
  }
  if (after == nullptr) return before;
  if (before == nullptr) return after;
  // With a clip on both sides the following one is preferred, unless just the join before it is a
  // cut through one continuous recording.
  if (continues(*before, clip, 0.0001) && !continues(*after, clip, 0.0001)) return before;
  return after;
}

std::vector<Crossfade> find(const model::Track& track) {
  std::vector<Crossfade> out;
  for (const model::Clip& p : track.clips) {
    // The pair is read in one order, p as the earlier clip that fades out and q as the later one
    // that fades in, so a crossfade is not reported twice.
    if (!audio(p) || !(p.fade_out > 0)) continue;
    for (const model::Clip& q : track.clips) {
      if (!audio(q) || q.id == p.id || !(q.fade_in > 0) || !(q.start > p.start)) continue;
      const double overlap = end_of(p) - q.start;
      // Both fades must equal the overlap within 1 ms. With p ending at 10.2 and q starting at
      // 10.0, fades of 0.2 s match, while a fade-out of 0.1 s is an ordinary fade and is skipped.
      if (overlap > 0.0001 && std::abs(p.fade_out - overlap) < 0.001 &&
          std::abs(q.fade_in - overlap) < 0.001) {
        out.push_back({p.id, q.id, q.start, end_of(p), p.fade_out_power});
      }
    }
  }
  return out;
}

CmdResult clip_crossfade(engine::EngineState& state, const Json& args) {
  model::Project& project = state.project;
  const double rate = state.sample_rate;
  auto id = commands::arg_str(args, "clip");
  if (!id) return util::fail("missing `clip`");
  auto first = locate(project, *id);
  if (!first) return util::fail("no clip '" + *id + "'");
  if (!audio(*first->clip)) return util::fail("crossfades are for audio clips");
  model::Clip* other = nullptr;
  if (auto with = commands::arg_str(args, "with")) {
    auto second = locate(project, *with);
    if (!second) return util::fail("no clip '" + *with + "'");
    // Comparing pointers is enough here, as both point into the same project's track list.
    if (second->track != first->track) return util::fail("the two clips must be on the same track");
    if (!audio(*second->clip) || second->clip == first->clip)
      return util::fail("crossfade two different audio clips");
    other = second->clip;
  } else {
    const model::Clip* found = neighbour(*first->track, *first->clip);
    if (found == nullptr) {
      return util::fail(
          "no clip meets this one on its track: move two clips together (or overlap them) to crossfade");
    }
    // The cast only undoes the const that neighbour adds: the clip belongs to the project, which
    // is mutable here.
    other = const_cast<model::Clip*>(found);
  }
  // L is the clip that starts first, whichever one the caller named. Both are references into the
  // project, so assigning to them is the edit itself.
  model::Clip& L = other->start < first->clip->start ? *other : *first->clip;
  model::Clip& R = &L == other ? *first->clip : *other;
  const double l_end = end_of(L);
  const double r_end = end_of(R);
  // neighbour has filtered its own result, but a clip given through `with` has not been checked,
  // so nesting and gaps are tested here.
  if (r_end <= l_end + 0.000001) return util::fail("one clip lies inside the other; nothing to crossfade");
  if (R.start > l_end + 0.002) {
    return util::fail(fmt::format("the clips are {:.0f} ms apart; move them together to crossfade",
                                  (R.start - l_end) * 1000));
  }
  // Negative when there is a gap. An overlap of 0.25 s gives a default length of 0.25, while a gap
  // or an overlap up to 1 ms gives 0.015.
  const double overlap = l_end - R.start;
  double length = commands::arg_f64(args, "length").value_or(overlap > 0.001 ? overlap : 0.015);
  length = std::max(length, 0.0);
  const std::string shape = commands::arg_str(args, "shape").value_or("auto");
  // Less than one sample counts as zero and removes the fades. Positions and lengths stay as they
  // are, so clips that overlap go on overlapping.
  if (length < 1.0 / rate) {
    L.fade_out = 0;
    L.fade_out_power = false;
    R.fade_in = 0;
    R.fade_in_power = false;
    return Json{{"left", L.id}, {"right", R.id}, {"length", 0.0}, {"removed", true}};
  }
  // Capped at 90% of the shorter clip: a 10 s request on a 2 s clip becomes 1.8 s.
  const double X = std::min({length, 0.9 * L.length, 0.9 * R.length});
  double l_max = l_end;
  // The left clip can grow by the source audio that remains after its end: a 12 s file with offset
  // 3 and length 5 has 4 s to spare. With an unknown duration it can't grow.
  if (const double d = asset_duration(project, L); d >= 0)
    l_max = l_end + std::max(d - (L.offset + L.length), 0.0);
  double r_min = R.start;
  // The right clip can start earlier by as much as its offset, which is the audio before its first
  // sample.
  if (asset_duration(project, R) >= 0) r_min = R.start - std::max(R.offset, 0.0);
  const double centre = (l_end + R.start) / 2;
  double S = centre - X / 2;
  double E = centre + X / 2;
  // A window that passes the left clip's audio is shifted earlier, not shortened. For a join at 10
  // s and 15 ms the window is 9.9925 to 10.0075; with 2 ms to spare it becomes 9.987 to 10.002.
  if (E > l_max) {
    S -= E - l_max;
    E = l_max;
  }
  // The same at the other side, but E still can't pass l_max, so here the window may shrink. If
  // r_min is 9.99 in that example, it ends as 9.99 to 10.002, or 12 ms.
  if (S < r_min) {
    E = std::min(E + (r_min - S), l_max);
    S = r_min;
  }
  // A tolerance of one and a half samples still accepts a cut whose edges were rounded to samples.
  const bool cut = continues(L, R, 1.5 / rate);
  bool power;
  if (shape == "auto") {
    // The two sides of a cut carry the same signal, so linear gains add up to a constant level,
    // where equal power would swell by about 3 dB in the middle. Unrelated material would dip with
    // equal gain instead.
    power = !cut;
  } else if (shape == "equal_gain") {
    power = false;
  } else if (shape == "equal_power") {
    power = true;
  } else {
    // Fails before either clip has been changed.
    return util::fail("unknown shape '" + shape + "': auto, equal_power or equal_gain");
  }
  auto snap = [&](double t) { return std::round(t * rate) / rate; };
  // The 1 ms margins keep the right clip starting after the left one and ending after the window.
  S = snap(std::max(S, L.start + 0.001));
  E = snap(std::min(E, r_end - 0.001));
  const double Xf = E - S;
  // When neither side has audio to lend, S and E fall together. The edges then stay put and half
  // the length goes to a fade on each side: 15 ms gives about 7.5 ms out and 7.5 ms in.
  if (Xf < 0.001) {
    const double h = snap(X / 2);
    L.fade_out = std::min(h, L.length);
    L.fade_out_power = false;
    R.fade_in = std::min(h, R.length);
    R.fade_in_power = false;
    return Json{{"left", L.id},
                {"right", R.id},
                {"length", 2 * h},
                {"shape", "butt"},
                {"note", "neither clip has audio past the join, so each fades to silence there"}};
  }
  L.length = E - L.start;
  L.fade_out = Xf;
  L.fade_out_power = power;
  // The far fade gives way to the new one: a 1 s clip with a 0.3 s crossfade keeps at most 0.7 s
  // of fade-in. This relies on the length set just above.
  L.fade_in = std::min(L.fade_in, std::max(L.length - Xf, 0.0));
  // Saved before R.start is overwritten, since the offset below needs the distance moved.
  const double old_start = R.start;
  R.start = S;
  // Offset moves along with the start, so the audio keeps its place in time: from start 10 and
  // offset 3 to start 9.9925 and offset 2.9925. The length is taken from r_end, which keeps the
  // right edge fixed.
  R.offset = std::max(R.offset - (old_start - S), 0.0);
  R.length = r_end - S;
  R.fade_in = Xf;
  R.fade_in_power = power;
  R.fade_out = std::min(R.fade_out, std::max(R.length - Xf, 0.0));
  return Json{{"left", L.id}, {"right", R.id}, {"start", S},
              {"end", E},     {"length", Xf},  {"shape", power ? "equal_power" : "equal_gain"}};
}

CmdResult clip_to_new_track(engine::EngineState& state, const Json& args) {
  model::Project& project = state.project;
  auto id = commands::arg_str(args, "clip");
  if (!id) return util::fail("missing `clip`");
  auto place = locate(project, *id);
  if (!place) return util::fail("no clip '" + *id + "'");
  auto [track, ignored] = engine::track_copy(state, *place->track);
  if (auto name = commands::arg_str(args, "name")) {
    // A blank name is ignored and the copied track keeps the name it came with.
    if (const std::string_view trimmed = util::unicode_trim(*name); !trimmed.empty())
      track.name = std::string(trimmed);
  }
  // Copied before the erase below, which invalidates place->clip.
  model::Clip clip = *place->clip;
  if (commands::arg_bool(args, "copy").value_or(false)) {
    // A copy needs its own id because locate returns the first match; a moved clip keeps its id.
    clip.id = model::new_id("clip");
  } else {
    auto& clips = place->track->clips;
    // The pointer's distance from data() is the clip's index in the list.
    clips.erase(clips.begin() + (place->clip - clips.data()));
  }
  if (auto start = commands::arg_f64(args, "start")) clip.start = std::max(*start, 0.0);
  Json out{{"track", track.id}, {"clip", clip.id}, {"name", track.name}};
  track.clips.push_back(std::move(clip));
  // Comes last because growing the track list can move the tracks, and place->track would then
  // dangle.
  project.tracks.push_back(std::move(track));
  return out;
}

namespace {

// Turns an edit on the engine state into a handler with the table's signature. The function is a
// template argument, so each one yields a plain function pointer without captured state.
template <CmdResult (*Fn)(engine::EngineState&, const Json&)>
CmdResult crossfade_edit(engine::Engine& engine, std::string_view, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& state) { return Fn(state, args); });
}

}  // namespace

::commands::CommandList command_list() {
  using commands::schema_prop;
  Json shape = schema_prop("string",
                           "auto (default): equal gain when both sides play the same recording continuously "
                           "(a cut), else equal power");
  // These names must match the shapes that clip_crossfade compares against.
  shape["enum"] = Json::array({"auto", "equal_power", "equal_gain"});
  ::commands::CommandList out;
  out.push_back(
      {.spec = commands::schema_object(
           "clip_crossfade",
           "Crossfade two audio clips on the same track where they meet (\"crossfade the edit\", \"smooth "
           "that cut\"). Give one clip and its neighbour is found (the clip that starts where it ends, else "
           "the one it starts after), or both with `with`. Overlapping clips are crossfaded across the "
           "overlap; clips that only touch are extended into their source audio so the crossfade is centred "
           "on the join (default 15 ms). `length` re-sizes an existing crossfade around its centre; 0 "
           "removes it. One undo step. Click-free in playback and export.",
           Json{{"clip", schema_prop("string", "Clip id")},
                {"with", schema_prop("string", "The other clip (default: the neighbour on the same track)")},
                {"length", schema_prop("number",
                                       "Crossfade length in seconds (default: the overlap, or 0.015 when the "
                                       "clips only touch; 0 removes the crossfade)")},
                {"shape", shape}},
           {"clip"}, false),
       .handler = &crossfade_edit<&clip_crossfade>});
  out.push_back(
      {.spec = commands::schema_object(
           "clip_to_new_track",
           "Put a clip on a new track that copies the clip's track: its instrument, inserts with their "
           "settings (built-in and VST3/AU state), sends, fader, pan and output (not its clips or "
           "automation). The new track goes below the last one. Moves the clip, or copies it with copy=true. "
           "One undo step.",
           Json{
               {"clip", schema_prop("string", "Clip id")},
               {"start",
                schema_prop("number",
                            "Where the clip starts on the new track, seconds (default: where it is)")},
               {"copy", schema_prop("boolean", "Copy the clip instead of moving it (default false)")},
               {"name", schema_prop("string",
                                    "Name of the new track (default: the source track's name + \" copy\")")}},
           {"clip"}, false),
       .handler = &crossfade_edit<&clip_to_new_track>});
  return out;
}

}  // namespace commands::crossfade
