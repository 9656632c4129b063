/*
 * Turns the saved text into three optional strings and back, then uses them to find an instrument
 * on disk. Reading is all or nothing: one bad value gives the empty state, not a partly filled
 * one. A state made for a new device carries both path and id, so resolve_dir can fall back to the
 * id when the path no longer holds an instrument.
 */
#include "engine/dsp/sampled/state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "engine/dsp/sampled/library.h"
#include "engine/dsp/sampled/text.h"
#include "engine/util/json_depth.h"

namespace dsp::sampled {

namespace state {

namespace {

using nlohmann::json;

// Parses the text again just to watch its keys, since a finished json object has room for one
// value per key and hides repeats. The stack has one key list per open object, so
// {"id":"a","id":"b"} is a duplicate but the same key in a nested object isn't.
bool duplicate_member(const std::string& text) {
  bool dup = false;
  std::vector<std::vector<std::string>> seen;
  const json ignored = json::parse(
      text,
      [&](int, json::parse_event_t e, json& v) {
        if (e == json::parse_event_t::object_start) seen.emplace_back();
        if (e == json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
        if (e == json::parse_event_t::key && !seen.empty()) {
          auto& keys = seen.back();
          const auto k = v.get<std::string>();
          if (std::find(keys.begin(), keys.end(), k) != keys.end()) dup = true;
          keys.push_back(k);
        }
        return true;
      },
      false);
  (void)ignored;
  return dup;
}

}  // namespace

State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  const std::string s(*text);
  json v = util::read_json(s);
  if (v.is_discarded() || duplicate_member(s)) return {};
  State out;
  // Null counts as absent; any other non-string makes parse give up.
  auto take = [](const json& x, std::optional<std::string>& field) {
    if (x.is_null()) return true;
    if (!x.is_string()) return false;
    field = x.get<std::string>();
    return true;
  };
  if (v.is_object()) {
    const char* keys[] = {"instrument", "id", "articulation"};
    std::optional<std::string>* fields[] = {&out.instrument, &out.id, &out.articulation};
    for (int i = 0; i < 3; ++i)
      if (auto it = v.find(keys[i]); it != v.end() && !take(*it, *fields[i])) return {};
    return out;
  }
  // The array form goes by position: [null, "x"] sets only id, and missing trailing entries stay
  // absent.
  if (v.is_array() && v.size() <= 3) {
    std::optional<std::string>* fields[] = {&out.instrument, &out.id, &out.articulation};
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!take(v[i], *fields[i])) return {};
    return out;
  }
  return {};
}

std::optional<std::string> State::encode() const {
  if (!instrument && !id && !articulation) return std::nullopt;
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  if (instrument) o["instrument"] = *instrument;
  if (id) o["id"] = *id;
  if (articulation) o["articulation"] = *articulation;
  // The replace handler swaps malformed UTF-8 for U+FFFD, where the default one would throw.
  return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace state

std::optional<std::filesystem::path> resolve_dir(const state::State& s) {
  if (s.instrument && format::is_file(format::manifest_path(*s.instrument)))
    return std::filesystem::path(*s.instrument);
  std::string query;
  // An id that isn't found ends the search; the folder name is tried only for states without an
  // id.
  if (s.id) {
    query = *s.id;
  } else if (s.instrument) {
    const std::string last = format::last_name(*s.instrument).string();
    if (last.empty() || !valid_utf8(last)) return std::nullopt;
    query = last;
  } else {
    return std::nullopt;
  }
  auto found = library::find(format::instruments_root(), query);
  if (!found) return std::nullopt;
  return found->path;
}

std::optional<std::string> default_state() {
  const auto list = library::installed(format::instruments_root());
  if (list.empty()) return std::nullopt;
  state::State s;
  s.instrument = path_text(list.front().path);
  s.id = list.front().id;
  return s.encode();
}

ParamMap params_for(const format::Manifest& manifest) {
  const BuiltinInfo* entry = builtin_info("sampled");
  if (entry == nullptr) return {};
  ParamMap out = spec_defaults(entry->params);
  for (const auto& [name, value] : manifest.play) {
    // Names with no row in the spec are dropped.
    for (const ParamSpec& row : entry->params)
      if (row.name == name) out.insert_or_assign(name, std::clamp(value, row.min, row.max));
  }
  return out;
}

}  // namespace dsp::sampled
