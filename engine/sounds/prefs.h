#pragma once
// The user's favourite sounds and sound folders: one process-wide store behind one mutex,
// kept in sounds.json in the settings folder. Not part of any project.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sounds {

struct SoundPrefs {
  std::vector<std::string> favorites;         // sound ids, oldest mark first
  std::vector<std::string> folders;           // existing folders when stored, "~/" expanded, no repeats
  std::optional<std::filesystem::path> path;  // none until the start-up load ran
};

// The store and its mutex. Readers lock, copy what they need and unlock.
struct PrefsStore {
  std::mutex mutex;
  SoundPrefs prefs;
};
PrefsStore& prefs();

// Saved favourite ids in their current form: an id of the former synthesizer or of a renamed
// preset becomes the id it has now; any other id stays as it was. Same order, same count.
std::vector<std::string> migrate_favorite_ids(std::vector<std::string> ids);

// Start-up, any thread: reads the file (a missing or broken file leaves the lists; valid JSON
// that is no object empties them), brings the favourites to their current ids and remembers
// the path. Never fails.
void load_favorites(const std::filesystem::path& file);

// Caller holds prefs().mutex. Writes the store to its file (pretty JSON, two spaces); does
// nothing before the start-up load; failures are ignored (the lists in memory keep the change).
void save_favorites();

// Copies under the mutex.
std::vector<std::string> favorites_copy();
std::vector<std::string> folders_copy();

}  // namespace sounds
