/*
 * Keeps the favourite sounds and folders in memory and in a JSON file. Loading fills one shared
 * store and records the path; saving writes that store back under the caller's lock, while the
 * copy functions lock for themselves.
 */
#include "engine/sounds/prefs.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/dsp/videz/legacy.h"
#include "engine/library/atomic_write.h"
#include "engine/util/json_depth.h"

namespace sounds {

PrefsStore& prefs() {
  static PrefsStore PREFS;
  return PREFS;
}

namespace {

std::vector<std::string> texts_of(const nlohmann::json& object, const char* key) {
  std::vector<std::string> out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    // Entries that are not strings are skipped, so one bad entry does not lose the rest.
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

std::vector<std::string> migrate_favorite_ids(std::vector<std::string> ids) {
  for (std::string& id : ids) id = dsp::videz::legacy::sound_id(id);
  return ids;
}

void load_favorites(const std::filesystem::path& file) {
  PrefsStore& store = prefs();
  std::lock_guard lock(store.mutex);
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json value = util::read_json(text.str());
    if (!value.is_discarded()) {
      if (value.is_object()) {
        store.prefs.favorites = migrate_favorite_ids(texts_of(value, "favorites"));
        store.prefs.folders = texts_of(value, "folders");
      } else {
        store.prefs.favorites.clear();
        store.prefs.folders.clear();
      }
    }
  }
  // Set even when reading failed, so a later save can create or replace the file.
  store.prefs.path = file;
}

void save_favorites() {
  // Locking here would deadlock, since the caller already holds this non-recursive mutex.
  const SoundPrefs& p = prefs().prefs;
  if (!p.path) return;
  std::error_code ignored;
  if (p.path->has_parent_path()) std::filesystem::create_directories(p.path->parent_path(), ignored);
  // Invalid UTF-8 in an id or folder is replaced in the output; the strict handler would throw.
  nlohmann::json value = {{"favorites", p.favorites}, {"folders", p.folders}};
  (void)library::write_atomic(*p.path, value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::vector<std::string> favorites_copy() {
  std::lock_guard lock(prefs().mutex);
  return prefs().prefs.favorites;
}

std::vector<std::string> folders_copy() {
  std::lock_guard lock(prefs().mutex);
  return prefs().prefs.folders;
}

}  // namespace sounds
