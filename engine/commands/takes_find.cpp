// Finding the take group and the take a command names.

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/commands/takes_cmds.h"
#include "engine/commands/takes_handlers.h"
#include "engine/commands/track_ref.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace commands {

namespace {

// The take labels joined: "1 (Take 1), 2 (Take 2)".
std::string labels_text(const ::takes::TakeGroup& group) {
  std::string out;
  for (const std::string& l : take_labels(group)) out += (out.empty() ? "" : ", ") + l;
  return out;
}

}  // namespace

std::vector<std::string> take_labels(const ::takes::TakeGroup& group) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < group.takes.size(); ++i)
    out.push_back(fmt::format("{} ({})", i + 1, group.takes[i].name));
  return out;
}

// The range is tested on the double before the cast, so NaN, negative and huge numbers get the
// error message. Fractions round down, but only within the range: with three takes 2.9 gives index
// 1, while 3.5 is refused.
util::Result<std::size_t> take_index(std::size_t count, const ::takes::TakeGroup& group, double x) {
  if (x >= 1 && x <= static_cast<double>(count)) return static_cast<std::size_t>(std::floor(x)) - 1;
  return util::fail(fmt::format("no take {} — takes: {}", x, labels_text(group)));
}

}  // namespace commands

namespace takes::commands {

// The takes of the document and their scoring.

namespace {

// Indexes into the track's clips, in the order the track stores them, which need not be the order
// of time; target compares the start times itself.
std::vector<std::size_t> group_clips(const model::Track& track) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < track.clips.size(); ++i) {
    if (track.clips[i].takes) out.push_back(i);
  }
  return out;
}

// The whole text as a decimal number, or nothing ("inf" and "nan" are no numbers here).
std::optional<double> whole_number(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // The text must be used up to its last character, so "2x" is refused. from_chars skips no
  // leading space and takes no plus sign, so callers trim first.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::size_t> track_index(const model::Project& project, std::string_view id) {
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    if (project.tracks[i].id == id) return i;
  }
  return std::nullopt;
}

// Resolves the text as a clip id first and as a track second. On a track with several groups, the
// "at" time picks one, and otherwise the earliest group is used.
util::Result<std::pair<std::size_t, std::size_t>> target(const model::Project& project, const Json& args) {
  std::optional<std::string> text;
  if (args.is_object()) {
    // The first of these keys that holds a string wins; a key with another type is skipped, not
    // refused.
    for (const char* key : {"target", "clip", "track"}) {
      auto it = args.find(key);
      if (it != args.end() && it->is_string()) {
        text = it->get<std::string>();
        break;
      }
    }
  }
  if (!text) return util::fail("missing 'target' (a take group's clip id, or the track it is on)");
  // An id that names an ordinary clip ends in an error here and does not fall through to the track
  // lookup.
  if (auto place = project.find_clip(*text)) {
    if (project.tracks[place->first].clips[place->second].takes) return *place;
    return util::fail(
        "clip '" + *text +
        "' is an ordinary clip, not a take group — gather stacked clips with takes_from_clips, or "
        "record with the loop on");
  }
  auto id = ::commands::resolve_track(project, *text);
  if (!id) return util::fail(id.error());
  const std::size_t ti = *track_index(project, *id);
  const model::Track& track = project.tracks[ti];
  const std::vector<std::size_t> groups = group_clips(track);
  if (groups.empty()) {
    return util::fail(
        "track '" + track.name +
        "' has no take group. Takes come from recording with the loop on, recording again over a "
        "region, or takes_from_clips on stacked clips");
  }
  // args is known to be an object here, since text was found in it. A time that lies in none of
  // the groups is not an error; the earliest group is taken.
  if (auto at = args.find("at"); at != args.end() && at->is_number()) {
    const double t = at->get<double>();
    for (std::size_t ci : groups) {
      const model::Clip& c = track.clips[ci];
      // The end is exclusive, so with groups at 0 to 4 s and 4 to 8 s a time of 4 picks the
      // second.
      if (c.start <= t && t < c.start + c.length) return std::pair{ti, ci};
    }
  }
  std::size_t best = groups.front();
  for (std::size_t ci : groups) {
    // The strict comparison keeps the first in clip order when two groups start together.
    if (track.clips[ci].start < track.clips[best].start) best = ci;
  }
  return std::pair{ti, best};
}

// A JSON number is a take number. Text is tried as an id, then as a name regardless of ASCII case,
// then as a number, so with a take named "3" the text "3" means that take and not the third one.
util::Result<std::size_t> take_arg(const TakeGroup& group, const Json* value) {
  if (value == nullptr) return util::fail("missing 'take'");
  const std::size_t n = group.takes.size();
  if (value->is_number()) return ::commands::take_index(n, group, value->get<double>());
  if (!value->is_string()) return util::fail("'take' must be a take number or name");
  const std::string s = value->get<std::string>();
  for (std::size_t i = 0; i < n; ++i) {
    // Ids are compared with the text exactly as given, before any trimming or change of case.
    if (group.takes[i].id == s) return i;
  }
  const std::string_view trimmed = util::trim_ascii(s);
  const std::string wanted = util::ascii_lower(trimmed);
  for (std::size_t i = 0; i < n; ++i) {
    if (util::ascii_lower(group.takes[i].name) == wanted) return i;
  }
  // "2", "take 2", "Take2", "taketake 2": the number after any leading "take"s.
  const std::string lowered = util::unicode_lower(trimmed);
  // A view into lowered, which therefore has to outlive it; stripping the prefix moves only the
  // view.
  std::string_view rest = lowered;
  while (rest.starts_with("take")) rest.remove_prefix(4);
  // "Take 2" leaves " 2", which is trimmed and read as 2, giving index 1. A number beyond the last
  // take gets take_index's message, and text that is no number gets the one below.
  if (auto x = whole_number(util::trim_ascii(rest))) return ::commands::take_index(n, group, *x);
  return util::fail("no take '" + s + "' — takes: " + ::commands::labels_text(group));
}

}  // namespace takes::commands
