/*
 * Turns the engine's answer about a project's files into what a file list shows: groups, rows,
 * summary tiles and a status line. file_group_list sorts the answer into groups whose files stay
 * raw JSON, and file_row later words one file using the id of the group it came from. file_tiles
 * reads totals from the same answer, while files_status_line works from a separate status object.
 * All of them read through the small helpers at the top, which turn absent or mistyped fields into
 * empty values.
 */
#include "ui/projects_model/project_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/library/paths.h"
#include "ui/projects_model/home_model.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {
namespace {

using Json = nlohmann::json;

const Json* files_field(const Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// A whole number that is not negative; anything else is absent (0).
std::optional<std::uint64_t> files_count(const Json* v) {
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  // Unsigned values are taken directly, since one of 2^63 or more would not fit the int64 read
  // below.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  const auto n = v->get<std::int64_t>();
  return n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(n)) : std::nullopt;
}

std::uint64_t files_whole(const Json& o, const char* key) {
  return files_count(files_field(o, key)).value_or(0);
}

std::string files_text(const Json& o, const char* key) {
  const Json* v = files_field(o, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// Returns a copy, and an empty array when there is none, so callers can loop over it or ask its
// size without a null check.
Json files_array(const Json& o, const char* key) {
  const Json* v = files_field(o, key);
  return v != nullptr && v->is_array() ? *v : Json::array();
}

std::string joined_users(const Json& file) {
  std::string out;
  for (const Json& u : files_array(file, "used_by")) {
    if (!u.is_string()) continue;
    if (!out.empty()) out += ", ";
    out += u.get<std::string>();
  }
  return out;
}

}  // namespace

// The audio and bounces groups stay even when empty; other groups need a count above 0.
bool keep_file_group(const Json& group) {
  const std::string id = files_text(group, "id");
  return files_whole(group, "count") > 0 || id == "audio" || id == "bounces";
}

FileGroup read_file_group(const Json& group) {
  return {files_text(group, "id"), files_text(group, "label"), files_array(group, "files"),
          files_whole(group, "bytes"), false};
}

std::vector<FileGroup> file_group_list(const Json& answer) {
  std::vector<FileGroup> out;
  for (const Json& g : files_array(answer, "groups"))
    if (g.is_object() && keep_file_group(g)) out.push_back(read_file_group(g));
  const Json external = files_array(answer, "external");
  if (!external.empty()) {
    std::uint64_t bytes = 0;
    for (const Json& f : external) bytes += files_whole(f, "bytes");
    // The outside files go third, or last when fewer than two groups were kept: audio, bounces,
    // backups becomes audio, bounces, external, backups.
    const auto at = out.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, out.size()));
    out.insert(at, FileGroup{"external", "Outside the project folder", external, bytes, false});
  }
  const Json missing = files_array(answer, "missing");
  // This comes after the external insertion, because a group put in front earlier would shift that
  // position by one.
  if (!missing.empty()) out.insert(out.begin(), FileGroup{"missing", "Missing audio", missing, 0, true});
  return out;
}

FileRow file_row(const Json& file, std::string_view group, const DisplayPrefix& prefix) {
  FileRow row;
  const Json* used = files_field(file, "used");
  // A file without a "used" field is not tracked: it gets neither a used nor an unused marker, and
  // its hover text is the path alone.
  row.tracked = used != nullptr && group != "missing";
  // Only an explicit false counts as unused, so a mistyped value never labels a file as unneeded.
  const bool is_used = used == nullptr || !used->is_boolean() || used->get<bool>();
  row.path = files_text(file, "path");
  const std::string path = tilde_path(row.path, prefix);
  if (group == "missing") {
    row.marker = FileRow::Marker::missing;
    row.hover = path + "\nThis file is gone. Needed by: " + joined_users(file);
  } else if (row.tracked && is_used) {
    row.marker = FileRow::Marker::used;
    row.hover = path + "\nUsed by " + joined_users(file) + "\nDrag onto a track to use it again.";
  } else if (row.tracked) {
    row.marker = FileRow::Marker::unused;
    const Json* undo = files_field(file, "in_undo_history");
    const bool in_undo = undo != nullptr && undo->is_boolean() && undo->get<bool>();
    row.hover = path + "\n" +
                (in_undo ? "Not used any more (undo could still bring it back)."
                         : "Nothing in the project uses this file.") +
                "\nDrag onto a track to use it.";
  } else {
    row.hover = path;
  }
  row.unused_tag = group == "audio" && row.marker == FileRow::Marker::unused;
  row.name = files_text(file, "name");
  if (group == "backups" && files_field(file, "modified_label") != nullptr &&
      files_field(file, "modified_label")->is_string())
    row.name = "Autosave  \u00b7  " + files_text(file, "modified_label");
  // Without a usable byte count the size is left unset; a real 0 is still shown as a size.
  if (const auto b = files_count(files_field(file, "bytes"))) row.size = library::human_size(*b);
  if (const Json* d = files_field(file, "duration"); d != nullptr && d->is_number()) {
    const double s = d->get<double>();
    if (s < 60) {
      row.duration = fmt::format("{:.1f} s", s);
    } else {
      // The cap keeps the value within the range of long long before the cast. Seconds are cut,
      // not rounded: 187.9 becomes 187 and reads "3:07".
      const auto whole = static_cast<long long>(std::floor(std::min(s, 1e15)));
      row.duration = fmt::format("{}:{:02}", whole / 60, whole % 60);
    }
  }
  const Json* rate = files_field(file, "sample_rate");
  row.rate = projects_ui::rate_text(rate != nullptr && rate->is_number() ? rate->get<double>() : 0.0);
  return row;
}

FileTiles file_tiles(const Json& answer) {
  FileTiles t;
  t.on_disk = library::human_size(files_whole(answer, "total_bytes"));
  const Json* unused = files_field(answer, "unused_audio");
  const std::uint64_t count = unused != nullptr ? files_whole(*unused, "count") : 0;
  t.can_clean_up = count > 0;
  // A count above 0 can only come from a found "unused_audio", so the pointer is not null when it
  // is used here.
  t.unused = count > 0 ? library::human_size(files_whole(*unused, "bytes")) : "None";
  const std::size_t n = files_array(answer, "external").size();
  t.can_collect = n > 0;
  t.external = n > 0 ? file_count_text(n) : "None";
  return t;
}

std::string files_status_line(bool dirty, const Json& status) {
  const std::string state = dirty ? "Edited" : "Saved";
  const Json* autosave = files_field(status, "autosave");
  const Json empty = Json::object();
  const Json& a = autosave != nullptr && autosave->is_object() ? *autosave : empty;
  const Json* on = files_field(a, "on");
  // Autosave counts as on unless the status says false outright; with no status the line falls
  // through to the 3-minute default.
  if (on != nullptr && on->is_boolean() && !on->get<bool>()) return state + "  \u00b7  Autosave is off";
  const Json* m = files_field(a, "minutes");
  const double minutes = m != nullptr && m->is_number() ? m->get<double>() : 3.0;
  // Intervals under a minute are shown in seconds, so 0.5 reads "30 s" where rounding to minutes
  // would lose it.
  const std::string every = minutes < 1 ? fmt::format("{} s", std::lround(minutes * 60))
                                        : fmt::format("{} min", std::lround(minutes));
  const Json* last = files_field(a, "last_label");
  if (last != nullptr && last->is_string())
    return state + "  \u00b7  Autosaved " + last->get<std::string>() + "  \u00b7  every " + every;
  return state + "  \u00b7  Autosave every " + every + " while there are changes";
}

std::string file_count_text(std::uint64_t count) {
  return fmt::format("{} file{}", count, count == 1 ? "" : "s");
}

}  // namespace app::projects_ui
