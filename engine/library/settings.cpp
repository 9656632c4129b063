/*
 * Turns the text of settings.json into a Settings record and back. While the text is parsed, a
 * callback notes doubled keys, which the finished document can no longer show. The library's own
 * keys are then type-checked and laid over the defaults, and all others go into `extra`. A refusal
 * returns an error and no record, so a caller does not see a half-read one.
 */
#include "engine/library/settings.h"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>

#include "engine/library/paths.h"
#include "engine/util/json_depth.h"
#include "engine/util/utf8.h"

namespace library {

bool Settings::operator==(const Settings&) const = default;

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// This list decides which keys are refused when doubled and which stay out of `extra`. A new field
// needs an entry here, a branch in read_settings and a line in write_settings.
constexpr std::string_view k_own_keys[] = {"library_folders", "recent",           "reopen_last",
                                           "autosave",        "autosave_minutes", "autosave_keep"};

bool is_own_key(std::string_view key) {
  for (std::string_view own : k_own_keys) {
    if (own == key) return true;
  }
  return false;
}

util::Result<std::uint64_t> read_count(const ordered_json& value, std::string_view key) {
  // The parser stores 10 as unsigned, -1 as signed and 10.0 as floating point, so only the first
  // of these passes.
  if (!value.is_number_unsigned()) {
    return util::fail("'" + std::string(key) + "' must be a whole number of at least 0");
  }
  return value.get<std::uint64_t>();
}

util::Result<Recent> read_recent(const ordered_json& value) {
  const ordered_json* path = nullptr;
  const ordered_json* name = nullptr;
  const ordered_json* opened = nullptr;
  // Two forms are read: the list [path, name, opened], in that order, and an object with those
  // members. Any other type leaves the three pointers null and fails in the shared test below.
  if (value.is_array()) {
    if (value.size() != 3) return util::fail("a recent entry needs path, name and opened");
    path = &value[0];
    name = &value[1];
    opened = &value[2];
  } else if (value.is_object()) {
    if (auto it = value.find("path"); it != value.end()) path = &*it;
    if (auto it = value.find("name"); it != value.end()) name = &*it;
    if (auto it = value.find("opened"); it != value.end()) opened = &*it;
  }
  if (!path || !name || !opened || !path->is_string() || !name->is_string()) {
    return util::fail("a recent entry needs path, name and opened");
  }
  auto when = read_count(*opened, "opened");
  if (!when) return util::fail(when.error());
  return Recent{path->get<std::string>(), name->get<std::string>(), *when};
}

}  // namespace

Settings Settings::defaults() {
  Settings settings;
  // The folder's bytes as text: a home folder named in another encoding must not make the
  // record unwritable.
  settings.library_folders.push_back(util::mended_utf8(default_library().string()));
  return settings;
}

json recent_json(const Recent& recent) {
  return json{{"path", recent.path}, {"name", recent.name}, {"opened", recent.opened}};
}

util::Result<Settings> read_settings(std::string_view text) {
  // The parser keeps the later of two equal keys; the library's own keys may not be doubled,
  // nor the keys of a recent entry.
  std::multiset<std::string> top_keys;
  // The outer key whose value is being parsed now; deeper keys are judged by it.
  std::string top_key;
  std::set<std::string> entry_keys;
  std::optional<std::string> doubled_in_entry;
  // The update preferences and the talk record with a key given twice are unreadable as a whole:
  // they read as null, which their readers take for their defaults.
  static constexpr std::array<std::string_view, 2> k_whole_records = {"updates", "talk"};
  // Holds entries only for the names in k_whole_records, so a failed lookup of top_key also means
  // that the current record is not one of them.
  std::map<std::string, std::set<std::string>, std::less<>> record_keys;
  std::set<std::string, std::less<>> doubled_records;
  // So is the assistant's configuration record ("assistant" / "config"): it then reads as
  // null, and the assistant keeps its defaults.
  std::string assistant_key;
  std::set<std::string> config_keys;
  bool config_doubled = false;
  // Depth counts the open objects and lists around the event: 1 for a key of the outer object, 2
  // for a key of a record, 3 for a key of an entry in the "recent" list.
  auto note_keys = [&](int depth, ordered_json::parse_event_t event, ordered_json& parsed) {
    if (event == json::parse_event_t::key) {
      std::string key = parsed.get<std::string>();
      if (depth == 1) {
        top_keys.insert(key);
        if (std::find(k_whole_records.begin(), k_whole_records.end(), key) != k_whole_records.end()) {
          // When the record itself comes twice, the later one is kept, so what was noted about the
          // earlier one is forgotten. A "talk" with a doubled key followed by a clean "talk" is
          // read normally.
          record_keys[key].clear();
          doubled_records.erase(key);
        }
        if (key == "assistant") {
          assistant_key.clear();
          config_doubled = false;
        }
        top_key = std::move(key);
      } else if (top_key == "assistant") {
        if (depth == 2) {
          assistant_key = std::move(key);
          if (assistant_key == "config") {
            config_keys.clear();
            config_doubled = false;
          }
        } else if (depth == 3 && assistant_key == "config" && !config_keys.insert(key).second) {
          config_doubled = true;
        }
      } else if (const auto record = record_keys.find(top_key);
                 depth == 2 && record != record_keys.end() && !record->second.insert(key).second) {
        // Only the record's direct members are compared; a key doubled further down does not turn
        // the record into null.
        doubled_records.insert(top_key);
      } else if (depth == 3 && top_key == "recent" && !entry_keys.insert(key).second && !doubled_in_entry) {
        doubled_in_entry = std::move(key);
      }
    } else if (event == json::parse_event_t::object_start && depth == 2) {
      // Each entry of the list starts with an empty set, so "path" in two entries is no double.
      // Objects at this depth in other records clear it too, which does no harm, as the set is
      // used only inside "recent".
      entry_keys.clear();
    }
    // Returning false would drop the value from the document.
    return true;
  };
  // Only white space may stand around the object; the parser would pass over a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) return util::fail("settings.json is not a JSON object");
  // Checked on the raw text, so one that is nested too deeply is refused before a document is
  // built from it.
  if (util::json_too_deep(text) != std::string_view::npos)
    return util::fail("settings.json is " + util::json_depth_error());
  ordered_json doc = ordered_json::parse(text, note_keys, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return util::fail("settings.json is not a JSON object");
  // Other owners' keys are not refused here; when one of them is doubled, the later value stands.
  for (std::string_view key : k_own_keys) {
    if (top_keys.count(std::string(key)) > 1) return util::fail("'" + std::string(key) + "' is given twice");
  }
  if (doubled_in_entry) return util::fail("a recent entry gives '" + *doubled_in_entry + "' twice");

  // Starting from the defaults means that a key absent from the file keeps its default, such as 10
  // for autosave_keep.
  Settings settings = Settings::defaults();
  for (auto& [key, value] : doc.items()) {
    if (!is_own_key(key)) {
      settings.extra[key] = value;
      continue;
    }
    if (key == "library_folders") {
      if (!value.is_array()) return util::fail("'library_folders' must be a list of texts");
      // The default folder goes first, so the file's list replaces it and an empty list stays
      // empty.
      settings.library_folders.clear();
      for (const ordered_json& folder : value) {
        if (!folder.is_string()) return util::fail("'library_folders' must be a list of texts");
        settings.library_folders.push_back(folder.get<std::string>());
      }
    } else if (key == "recent") {
      if (!value.is_array()) return util::fail("'recent' must be a list");
      for (const ordered_json& entry : value) {
        auto recent = read_recent(entry);
        if (!recent) return util::fail(recent.error());
        settings.recent.push_back(std::move(*recent));
      }
    } else if (key == "reopen_last" || key == "autosave") {
      if (!value.is_boolean()) return util::fail("'" + key + "' must be true or false");
      (key == "autosave" ? settings.autosave : settings.reopen_last) = value.get<bool>();
    } else if (key == "autosave_minutes") {
      if (!value.is_number()) return util::fail("'autosave_minutes' must be a number");
      // Whole numbers are accepted as well, and the range is not checked here; library_set checks
      // it for values that come through the command.
      settings.autosave_minutes = value.get<double>();
    } else if (key == "autosave_keep") {
      auto keep = read_count(value, key);
      if (!keep) return util::fail(keep.error());
      settings.autosave_keep = *keep;
    }
  }
  // This has to follow the loop above, which would otherwise put the parsed record back over the
  // null.
  for (const std::string& record : doubled_records) settings.extra[record] = nullptr;
  if (const auto assistant = settings.extra.find("assistant");
      config_doubled && assistant != settings.extra.end() && assistant->second.is_object())
    assistant->second["config"] = nullptr;
  return settings;
}

std::string write_settings(const Settings& settings) {
  // ordered_json keeps the order of insertion, so the order of the assignments below is the order
  // in the file.
  ordered_json out = ordered_json::object();
  out["library_folders"] = settings.library_folders;
  ordered_json recent = ordered_json::array();
  for (const Recent& entry : settings.recent) {
    ordered_json item = ordered_json::object();
    item["path"] = entry.path;
    item["name"] = entry.name;
    item["opened"] = entry.opened;
    recent.push_back(std::move(item));
  }
  out["recent"] = std::move(recent);
  out["reopen_last"] = settings.reopen_last;
  out["autosave"] = settings.autosave;
  out["autosave_minutes"] = settings.autosave_minutes;
  out["autosave_keep"] = settings.autosave_keep;
  // The map iterates in sorted order. An own key in `extra` would overwrite the value set above,
  // but read_settings puts none there.
  for (const auto& [key, value] : settings.extra) out[key] = value;
  // dump throws on text that is not valid UTF-8; write_settings_file catches that and leaves the
  // file as it was.
  return out.dump(2);
}

}  // namespace library
