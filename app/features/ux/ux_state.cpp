/*
 * Loads and saves two small JSON files of interface state and keeps the lists in one of them
 * bounded. Both loaders go through `read_object`, which tells a missing file from an unusable one
 * and moves the latter aside before a save can overwrite it. Fields are then checked one by one,
 * so a wrong type costs only that field. Savers make the folder first and then write the whole
 * object.
 */
#include "app/features/ux/ux_state.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/library/atomic_write.h"
#include "engine/platform/folders.h"
#include "engine/util/json_depth.h"

namespace app::ux {
namespace {

// Stored as the seen mark and compared exactly on reading, so changing this text makes the news
// unseen again for saved states.
constexpr const char* k_news_version = "0.3-create";
constexpr std::size_t k_recent_max = 12;
constexpr std::size_t k_layouts_max = 60;

// The file's JSON object, or none; a file that exists but is no JSON object is moved aside.
std::optional<nlohmann::json> read_object(const std::filesystem::path& path, FileRead& outcome) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    outcome = FileRead::missing;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  nlohmann::json value = util::read_json(text.str());
  // Both tests are needed: a file that would not open leaves `text` empty, and valid JSON such as
  // an array is still not usable here.
  if (in && value.is_object()) {
    outcome = FileRead::read;
    return value;
  }
  std::filesystem::path aside = path;
  aside += ".bad";
  std::filesystem::rename(path, aside, ec);
  outcome = FileRead::moved_aside;
  return std::nullopt;
}

}  // namespace

nlohmann::json to_json(const UxState& s) {
  nlohmann::json o = nlohmann::json::object();
  o["audition"] = s.audition;
  o["layouts"] = s.layouts.is_object() ? s.layouts : nlohmann::json::object();
  o["news_seen"] = s.news_seen ? k_news_version : "";
  o["recent"] = s.recent;
  o["sounds_open"] = s.sounds_open;
  return o;
}

void read_json(UxState& s, const nlohmann::json& o) {
  auto it = o.find("audition");
  // An absent key means on here, whereas `sounds_open` below falls back to off.
  s.audition = it != o.end() && it->is_boolean() ? it->get<bool>() : true;
  it = o.find("layouts");
  s.layouts = it != o.end() && it->is_object() ? *it : nlohmann::json::object();
  it = o.find("news_seen");
  s.news_seen = it != o.end() && it->is_string() && it->get_ref<const std::string&>() == k_news_version;
  s.recent.clear();
  it = o.find("recent");
  if (it != o.end() && it->is_array())
    for (const auto& e : *it)
      if (e.is_string()) s.recent.push_back(e.get<std::string>());
  it = o.find("sounds_open");
  s.sounds_open = it != o.end() && it->is_boolean() && it->get<bool>();
}

FileRead load_ux_state(UxState& s, const std::filesystem::path& path) {
  FileRead outcome = FileRead::missing;
  // Without an object `s` is left untouched, so the caller's values stand; `load_ui_prefs` resets
  // its target first instead.
  if (auto o = read_object(path, outcome)) read_json(s, *o);
  return outcome;
}

void save_ux_state(const UxState& s) {
  if (!s.ux_path) return;
  std::error_code ec;
  if (s.ux_path->has_parent_path()) std::filesystem::create_directories(s.ux_path->parent_path(), ec);
  (void)library::write_atomic(*s.ux_path, to_json(s).dump());
}

void push_recent(UxState& s, const std::string& entry) {
  // Erasing before inserting keeps entries unique: "c" pushed onto a, b, c gives c, a, b. A new
  // entry on a full list makes 13, and the resize drops the oldest.
  std::erase(s.recent, entry);
  s.recent.insert(s.recent.begin(), entry);
  if (s.recent.size() > k_recent_max) s.recent.resize(k_recent_max);
}

void put_layout(UxState& s, const std::string& key, nlohmann::json layout) {
  // Indexing an array or a number with a string key would throw. The object keeps its keys sorted,
  // so the trimming below drops the first key in byte order, not the oldest layout.
  if (!s.layouts.is_object()) s.layouts = nlohmann::json::object();
  s.layouts[key] = std::move(layout);
  while (s.layouts.size() > k_layouts_max) s.layouts.erase(s.layouts.begin());
}

FileRead load_ui_prefs(UiPrefs& prefs, const std::filesystem::path& path) {
  FileRead outcome = FileRead::missing;
  prefs = UiPrefs{};
  if (auto o = read_object(path, outcome)) {
    auto it = o->find("audio_editor");
    prefs.audio_editor_notes =
        it != o->end() && it->is_string() && it->get_ref<const std::string&>() == "notes";
  }
  return outcome;
}

void save_ui_prefs(const UiPrefs& prefs, const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  const nlohmann::json o{{"audio_editor", prefs.audio_editor_notes ? "notes" : "waveform"}};
  (void)library::write_atomic(path, o.dump());
}

}  // namespace app::ux
