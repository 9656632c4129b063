/*
 * Turns the JSON arguments of an export command into one Request, or into the text of the first
 * refusal. build_request runs set_range, then set_tail, then exactly one of set_targets, set_stems
 * and set_mix. The order matters: set_range decides whether an automatic tail is the default, and
 * set_tail reads that answer. The tags are gathered before the last step because they go into the
 * encodings it builds. The public helpers below (sanitize, exports_dir, tag_arg, range_report)
 * carry no state and work from their arguments.
 */
#include "engine/export/request.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/engine/track_lookup.h"
#include "engine/model/project.h"
#include "engine/platform/folders.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/ascii.h"
#include "engine/util/decimal.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace export_ {

namespace {

using nlohmann::json;

// Gives null for a missing key, but a pointer to a JSON null for a key given as null, so callers
// that treat both alike test is_null as well. The pointer leads into args and lives only as long
// as they do.
const json* member(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::string two_decimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

// A clip whose end is NaN or infinite is passed over. With no clips the result is 0, which
// set_range refuses as an empty project.
double song_end(const model::Project& project) {
  double end = 0.0;
  for (const auto& t : project.tracks)
    for (const auto& c : t.clips) {
      const double e = c.start + c.length;
      if (std::isfinite(e)) end = std::max(end, e);
    }
  return end;
}

// A time argument: absent, seconds, or an error.
util::Result<std::optional<double>> time_arg(const json& args, std::string_view key,
                                             const model::Project& project) {
  const json* v = member(args, key);
  if (v == nullptr || v->is_null()) return std::optional<double>{};
  if (v->is_number()) return std::optional<double>(v->get<double>());
  if (v->is_string()) {
    auto t = read_time(project, v->get<std::string>());
    if (!t) return util::fail(t.error());
    return std::optional<double>(*t);
  }
  return util::fail("'" + std::string(key) + "' must be seconds or a time like \"bar 17\" or a section name");
}

// A blank "dir" counts as none, so the fallback folder is used.
util::Result<std::string> folder_arg(const json& args, const std::filesystem::path& fallback) {
  if (auto dir = commands::arg_str(args, "dir")) {
    const std::string_view t = util::trim_ascii(*dir);
    if (!t.empty()) return engine::command_path(t);
  }
  return fallback.string();
}

}  // namespace

// The numbers follow the order of the alternatives in Kind: 0 is MixKind, 1 StemsKind, 2
// TargetsKind. Reordering the variant would change the names given here.
std::string_view kind_name(const Kind& kind) {
  switch (kind.index()) {
    case 0:
      return "mix";
    case 1:
      return "stems";
    default:
      return "targets";
  }
}

// Letters, digits and a few signs stay; any other character, dots included, becomes one
// underscore, and runs of separators shrink to their first. "a/b: c?" grows to "a_b_c_": the space
// after the colon adds nothing, because an underscore already stands there. The edge trim then
// leaves "a_b_c".
std::string sanitize(std::string_view text) {
  text = util::trim_ascii(text);
  std::string out;
  const auto ends_in_separator = [&] { return !out.empty() && (out.back() == ' ' || out.back() == '_'); };
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = util::next_code_point(text, i);
    if (util::is_letter_or_digit(cp)) {
      util::append_utf8(out, cp);
    } else if (cp == '#' || cp == '&' || cp == '\'' || cp == '(' || cp == ')' || cp == '+' || cp == ',' ||
               cp == '-') {
      out += static_cast<char>(cp);
    } else if (cp == ' ' || cp == '_') {
      if (!ends_in_separator()) out += static_cast<char>(cp);
    } else if (!ends_in_separator()) {
      out += '_';
    }
  }
  const auto edge = [](char c) { return c == ' ' || c == '.' || c == '_'; };
  std::size_t a = 0, b = out.size();
  while (a < b && edge(out[a])) ++a;
  while (b > a && edge(out[b - 1])) --b;
  out = out.substr(a, b - a);
  // set_stems compares with this very word to tell that a prefix had nothing usable in it, so the
  // two must change together.
  if (out.empty()) return "Untitled";
  // At most 80 characters, not bytes.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < out.size();) {
    // Here i is the byte where the 81st character begins, so the cut cannot split a multi-byte
    // UTF-8 character.
    if (chars == 80) return out.substr(0, i);
    util::next_code_point(out, i);
    ++chars;
  }
  return out;
}

std::filesystem::path exports_dir(const model::Project& project) {
  if (project.path) return std::filesystem::path(*project.path) / "bounces";
  return platform::library_dir() / "Exports" / sanitize(project.name);
}

std::filesystem::path default_mix_path(const model::Project& project) {
  return exports_dir(project) / sanitize(project.name);
}

// Booleans, arrays, objects and nulls count as no tag rather than as an error. The number 2024
// becomes "2024".
std::optional<std::string> tag_arg(const json& args, std::string_view key) {
  const json* tags = member(args, "tags");
  if (tags == nullptr) return std::nullopt;
  const json* v = member(*tags, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_string()) {
    const std::string_view t = util::trim_ascii(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  if (v->is_number()) return v->dump();
  return std::nullopt;
}

util::Result<std::string> find_track(const model::Project& project, std::string_view text) {
  return engine::find_track(project, text);
}

json range_report(double start, double end, double tail_seconds) {
  const auto r = [](double x) {
    // JSON has no NaN or infinity, hence the null. 1.23456 becomes 1235 thousandths and is
    // reported as 1.235.
    return std::isfinite(x) ? json(std::round(x * 1000.0) / 1000.0) : json(nullptr);
  };
  return {{"start", r(start)}, {"end", r(end)}, {"tail_seconds", r(tail_seconds)}};
}

util::Result<double> read_time(const model::Project& project, std::string_view text) {
  // The one time language of every command: bars and beats through the tempo and meter maps,
  // "1:23.5", "12.5s", sections, arithmetic.
  return automation::parse_time(project, text);
}

namespace {

// The part of the song to render, into `req`: the whole song, the loop, or the times or section
// given; `auto_by_default` tells whether a tail follows when the arguments ask for none.
util::Status set_range(const json& args, const model::Project& project, Request& req, bool& auto_by_default) {
  const double end_of_song = song_end(project);

  auto start = time_arg(args, "start", project);
  if (!start) return util::fail(start.error());
  auto end = time_arg(args, "end", project);
  if (!end) return util::fail(end.error());
  // The section below fills only what is still missing, so an explicit start or end wins over the
  // section's own.
  std::optional<double> given_start = *start;
  std::optional<double> given_end = *end;
  bool section_given = false;
  if (auto section = commands::arg_str(args, "section"); section && !util::trim_ascii(*section).empty()) {
    auto marker = automation::find_section(project, *section);
    if (!marker) return util::fail(marker.error());
    section_given = true;
    if (!given_start) given_start = marker->time;
    if (!given_end) {
      // A marker without a length runs to the nearest later marker: with markers at 10 and 30, the
      // first gives 10 to 30. The 1e-6 keeps the marker itself, and others at the same time, from
      // ending it at once. After the last marker the song's end serves, never earlier than the
      // marker.
      if (marker->length > 0) {
        given_end = marker->time + marker->length;
      } else {
        std::optional<double> next;
        for (const auto& m : project.markers)
          if (m.time > marker->time + 1e-6 && (!next || m.time < *next)) next = m.time;
        given_end = next ? *next : std::max(end_of_song, marker->time);
      }
    }
  }

  enum class Range { Song, Loop, Custom };
  // Times or a section imply a custom range, but an explicit "range" overrides that. With "song"
  // the times given are dropped, though they were still parsed above and a bad one has already
  // failed.
  Range range = (given_start || given_end || section_given) ? Range::Custom : Range::Song;
  if (auto r = commands::arg_str(args, "range")) {
    const std::string l = util::unicode_lower(*r);
    if (l == "song" || l == "whole" || l == "all") {
      range = Range::Song;
    } else if (l == "loop") {
      range = Range::Loop;
    } else if (l == "custom") {
      range = Range::Custom;
    } else {
      return util::fail("unknown range '" + l + "' — use song, loop or custom");
    }
  }
  auto_by_default = false;
  switch (range) {
    case Range::Song:
      req.start = 0.0;
      req.end = end_of_song;
      auto_by_default = true;
      break;
    case Range::Loop:
      // Written as a negated comparison so that a NaN loop point also counts as no loop.
      if (!(project.loop_end > project.loop_start + 0.01))
        return util::fail("there is no loop range — set one with transport_set loop_start/loop_end");
      req.start = project.loop_start;
      req.end = project.loop_end;
      break;
    case Range::Custom:
      req.start = given_start ? std::max(*given_start, 0.0) : 0.0;
      req.end = given_end ? *given_end : end_of_song;
      // An end given by argument or by section is a hard cut unless the tail argument says
      // otherwise; an open end rings out like the whole song.
      auto_by_default = !given_end;
      break;
  }
  // Checked for all three ranges, so a loop over a project without clips is refused too.
  if (!(end_of_song > 0.0)) return util::fail("the project is empty");
  if (!(req.end > req.start + 0.001)) {
    return util::fail("the range is empty (" + two_decimals(req.start) + "s to " + two_decimals(req.end) +
                      "s)");
  }
  return {};
}

// What follows the range: the reverb and echo tail, none, or a length in seconds.
util::Status set_tail(const json& args, bool auto_by_default, Request& req) {
  TailAuto auto_tail;
  // Both limits are clamped rather than refused: -200 becomes -140. They matter only if the tail
  // turns out automatic; with a fixed tail or none they are dropped.
  if (auto v = commands::arg_f64(args, "tail_db")) auto_tail.floor_db = std::clamp(*v, -140.0, -20.0);
  if (auto v = commands::arg_f64(args, "tail_max")) auto_tail.max_seconds = std::clamp(*v, 0.0, 120.0);
  const json* tail = member(args, "tail");
  if (tail == nullptr || tail->is_null()) {
    req.tail = auto_by_default ? Tail(auto_tail) : Tail(TailNone{});
  } else if (tail->is_boolean()) {
    req.tail = tail->get<bool>() ? Tail(auto_tail) : Tail(TailNone{});
  } else if (tail->is_number()) {
    const double s = tail->get<double>();
    // Zero, negative and NaN lengths all mean no tail, which keeps TailSeconds above 0. 300 is cut
    // to 120.
    req.tail = s > 0 ? Tail(TailSeconds{std::min(s, 120.0)}) : Tail(TailNone{});
  } else if (tail->is_string()) {
    const std::string l = util::unicode_lower(tail->get<std::string>());
    if (l == "auto") {
      req.tail = auto_tail;
    } else if (l == "none" || l == "off") {
      req.tail = TailNone{};
    } else if (auto s = util::decimal_number(l)) {
      req.tail = *s > 0 ? Tail(TailSeconds{std::min(*s, 120.0)}) : Tail(TailNone{});
    } else {
      return util::fail("tail '" + tail->get<std::string>() +
                        "' — use \"auto\", \"none\" or a number of seconds");
    }
  } else {
    return util::fail("tail must be \"auto\", \"none\" or a number of seconds");
  }
  return {};
}

// The delivery targets: one file per target, named apart where two would share a name.
util::Status set_targets(const json& args, const model::Project& project, const Tags& tags, Request& req) {
  TargetsKind k;
  json list = json::array({"streaming", "loud", "archive"});
  // Anything but a non-empty array, such as an empty list, leaves the three default targets in
  // place.
  if (const json* t = member(args, "targets"); t != nullptr && t->is_array() && !t->empty()) list = *t;
  auto targets = targets_from_list(list, tags);
  if (!targets) return util::fail(targets.error());
  k.targets = std::move(*targets);
  std::map<std::string, int> counts;
  for (Target& target : k.targets) {
    // The key is built from the sanitised, lower-cased name and the format, since names that
    // differ only in case are one file on some file systems. "Loud" and "loud" in the same format
    // share a key, so the second becomes "loud 2"; in different formats both keep their names.
    const std::string key =
        util::unicode_lower(sanitize(target.name)) + "." + std::string(format_name(target.encoding.format));
    const int n = ++counts[key];
    if (n >= 2) target.name += " " + std::to_string(n);
  }
  auto name = commands::arg_str(args, "name");
  k.base_name = sanitize(name ? *name : project.name);
  auto folder = folder_arg(args, exports_dir(project));
  if (!folder) return util::fail(folder.error());
  k.folder = std::move(*folder);
  req.kind = std::move(k);
  return {};
}

// The stems: per track or per bus, the tracks chosen, the folder and one encoding.
util::Status set_stems(const json& args, const model::Project& project, const Tags& tags, Request& req) {
  StemsKind k;
  if (auto s = commands::arg_str(args, "stems")) {
    const std::string l = util::unicode_lower(*s);
    if (l == "tracks") {
      k.split = StemSplit::Tracks;
    } else if (l == "buses" || l == "busses") {
      k.split = StemSplit::Buses;
    } else {
      return util::fail("unknown stems '" + l + "' — use tracks or buses");
    }
  }
  if (const json* t = member(args, "tracks"); t != nullptr && t->is_array() && !t->empty()) {
    std::vector<std::string> ids;
    for (const json& entry : *t) {
      // An entry that is not text goes to the lookup as empty text. One failed lookup refuses the
      // whole export instead of leaving a track out. Repeated ids stay in the list; run_stems only
      // tests membership, so they make no second stem.
      auto id = find_track(project, entry.is_string() ? entry.get<std::string>() : std::string());
      if (!id) return util::fail(id.error());
      ids.push_back(std::move(*id));
    }
    k.tracks = std::move(ids);
  }
  if (auto p = commands::arg_str(args, "prefix")) {
    const std::string s = sanitize(*p);
    if (s != "Untitled") k.prefix = s + " ";
  }
  auto folder = folder_arg(args, exports_dir(project) / "Stems");
  if (!folder) return util::fail(folder.error());
  k.folder = std::move(*folder);
  // Stems have a folder but no file path, so there is no extension to suggest a format.
  auto enc = encoding_from_args(args, std::nullopt, tags);
  if (!enc) return util::fail(enc.error());
  k.encoding = std::move(*enc);
  // Off by default, unlike in set_mix: stems that each went through the master chain would not add
  // up to the mix.
  k.master = commands::arg_bool(args, "master").value_or(false);
  k.click = commands::arg_bool(args, "click").value_or(false);
  req.kind = std::move(k);
  return {};
}

// The mix: one file, its format from the path's extension unless one is given.
util::Status set_mix(const json& args, const model::Project& project, const Tags& tags, Request& req) {
  MixKind k;
  std::optional<std::string> path;
  std::optional<std::string> ext;
  if (auto p = commands::arg_str(args, "path"); p && !util::trim_ascii(*p).empty()) {
    auto given = engine::command_path(util::trim_ascii(*p));
    if (!given) return util::fail(given.error());
    path = std::move(*given);
    // Only the last path component is searched, so a dot in a folder name is not taken for an
    // extension.
    const std::string file = std::filesystem::path(*path).filename().string();
    if (const auto dot = file.rfind('.'); dot != std::string::npos) ext = file.substr(dot + 1);
  }
  auto enc = encoding_from_args(args, ext, tags);
  if (!enc) return util::fail(enc.error());
  k.encoding = std::move(*enc);
  const std::string chosen(format_name(k.encoding.format));
  if (!path) {
    k.path = default_mix_path(project).string() + "." + chosen;
  } else if (!ext) {
    k.path = *path + "." + chosen;
  } else {
    // An extension that names a format is kept if it matches the chosen one and replaced if not.
    // Other endings count as part of the name: where "v2" names no format, "take.v2" gets the real
    // extension added behind it.
    const auto named = parse_format(*ext);
    if (named && *named == k.encoding.format) {
      k.path = *path;
    } else if (named) {
      // The extension was cut from the end of this same path, so removing its length leaves the
      // dot: "a/mix.abc" has 9 bytes, less 3 gives "a/mix.", and the chosen format follows.
      k.path = path->substr(0, path->size() - ext->size()) + chosen;
    } else {
      k.path = *path + "." + chosen;
    }
  }
  k.master = commands::arg_bool(args, "master").value_or(true);
  req.kind = std::move(k);
  return {};
}

}  // namespace

util::Result<Request> build_request(Asked asked, const json& args_in, const model::Project& project) {
  const json empty = json::object();
  // The reference may bind to `empty`, which therefore has to be declared first and outlive every
  // use of args.
  const json& args = args_in.is_object() ? args_in : empty;

  Request req;
  bool auto_by_default = false;
  if (auto range = set_range(args, project, req, auto_by_default); !range) return util::fail(range.error());
  if (auto tail = set_tail(args, auto_by_default, req); !tail) return util::fail(tail.error());

  Tags tags;
  tags.title = tag_arg(args, "title");
  tags.artist = tag_arg(args, "artist");
  tags.album = tag_arg(args, "album");
  tags.year = tag_arg(args, "year");
  tags.track = tag_arg(args, "track");

  // Each setter assigns req.kind as its last step, after everything that can fail.
  const util::Status kind = asked == Asked::Targets ? set_targets(args, project, tags, req)
                            : asked == Asked::Stems ? set_stems(args, project, tags, req)
                                                    : set_mix(args, project, tags, req);
  if (!kind) return util::fail(kind.error());
  req.realtime = commands::arg_bool(args, "realtime").value_or(false);
  return req;
}

}  // namespace export_
