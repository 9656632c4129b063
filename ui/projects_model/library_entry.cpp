/*
 * Turns the engine's project list reply into plain entries, so that later code needs no JSON to
 * sort or draw them. read_library walks the array and hands each object in it to
 * read_project_entry, which takes the plain fields through small typed readers and the picture
 * through read_thumbnail. A plain field of the wrong type falls back to its empty value and leaves
 * the rest of the entry intact.
 */
#include "ui/projects_model/library_entry.h"

#include <nlohmann/json.hpp>

namespace app::projects_ui {
namespace {

// The pointer aims into `o` itself, so it holds only while `o` lives unchanged.
const nlohmann::json* member(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

std::string text(const nlohmann::json& o, const char* key) {
  const nlohmann::json* v = member(o, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// A negative or fractional number gives 0.
std::uint64_t whole(const nlohmann::json& o, const char* key) {
  const nlohmann::json* v = member(o, key);
  return v != nullptr && v->is_number_unsigned() ? v->get<std::uint64_t>() : 0;
}

double number(const nlohmann::json& o, const char* key) {
  const nlohmann::json* v = member(o, key);
  return v != nullptr && v->is_number() ? v->get<double>() : 0.0;
}

bool flag(const nlohmann::json& o, const char* key) {
  const nlohmann::json* v = member(o, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

}  // namespace

LibraryEntry read_project_entry(const nlohmann::json& o) {
  LibraryEntry e;
  if (!o.is_object()) return e;
  e.name = text(o, "name");
  e.path = text(o, "path");
  e.modified = whole(o, "modified");
  e.opened = whole(o, "opened");
  e.created = whole(o, "created");
  // Both times must be read before this line. A tie takes the modified label.
  e.when_label = text(o, e.opened > e.modified ? "opened_label" : "modified_label");
  e.key = text(o, "key");
  e.scale = text(o, "scale");
  e.length_s = number(o, "length_s");
  e.bpm = number(o, "bpm");
  e.tracks = whole(o, "tracks");
  e.sample_rate = number(o, "sample_rate");
  e.size_bytes = whole(o, "size_bytes");
  e.missing = flag(o, "missing");
  e.open = flag(o, "open");
  if (const nlohmann::json* t = member(o, "thumbnail")) e.thumbnail = read_thumbnail(*t);
  return e;
}

std::vector<LibraryEntry> read_library(const nlohmann::json& reply) {
  std::vector<LibraryEntry> out;
  if (!reply.is_object()) return out;
  const nlohmann::json* projects = member(reply, "projects");
  if (projects == nullptr || !projects->is_array()) return out;
  for (const nlohmann::json& p : *projects)
    if (p.is_object()) out.push_back(read_project_entry(p));
  return out;
}

}  // namespace app::projects_ui
