#pragma once
// Finding preset files on disk: the preset roots, the walk below them, reading the files of
// the five known kinds, deciding which installed plugin each belongs to and turning it into
// preset records. The result is cached per engine for five minutes, and each file by its
// modification time. The caller holds the cache's mutex throughout; nothing else is locked.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/presets/formats_nks.h"
#include "engine/presets/preset_ref.h"
#include "engine/presets/search_keys.h"

namespace presets {

struct Root {
  std::filesystem::path folder;
  int depth = 0;  // levels of subfolders walked; 0: the folder's own files only
};

// The standard preset folders that exist, sorted, without nested duplicates; none when
// TEMBRIX_PRESET_ROOTS is "none": ~/Library/Audio/Presets and /Library/Audio/Presets (depth
// 8), the "Presets" folders below /Users/Shared (one level), /Library/Application Support and
// ~/Documents (two levels), and the VST3 preset folders of Linux (~/.vst3/presets,
// /usr/share/vst3/presets, /usr/local/share/vst3/presets, ~/Documents/VST3 Presets).
std::vector<Root> user_folders();

// Adds, with depth 6, every folder "Presets" directly inside a folder found `levels` levels
// below `base` or fewer (hidden folders not entered; base/Presets itself is not added).
void add_presets_folders(const std::filesystem::path& base, int levels, std::vector<Root>& list);

}  // namespace presets

namespace presets::sources {

// What one readable preset file said, kept so an unchanged file is not read again.
struct Au {
  std::string name;
  std::optional<std::array<std::string, 3>> codes;
};
struct Vst3 {
  std::uint32_t unique_id = 0;
};
struct Fx {
  std::vector<std::string> names;
  std::uint32_t vst2_id = 0;
};
using Nks = formats::NksPreset;  // read without the plugin state
using Found = std::variant<Au, Vst3, Fx, Nks>;

struct FileSeen {
  std::optional<std::filesystem::file_time_type> time;
  std::optional<Found> found;  // none: unreadable until it changes
};

class FileCache {
 public:
  std::mutex& mutex() const { return mutex_; }

  // The last discovery's presets, replaced whole, never changed in place: callers keep the
  // list they were handed while a later discovery replaces it.
  std::shared_ptr<const std::vector<PresetRef>> entries;
  // The entries' search keys, made with them.
  std::shared_ptr<const search::KeyIndex> keys;
  std::vector<std::string> roots;
  std::optional<std::chrono::steady_clock::time_point> last;
  std::uint64_t inputs_hash = 0;
  std::map<std::filesystem::path, FileSeen> files;

 private:
  mutable std::mutex mutex_;
};

// Appends the files below `folder` (depth first, sorted, bundles and hidden entries left
// out, at most 60,000 per list).
void walk(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& files);

// One full discovery; replaces the cache's `files`.
std::vector<PresetRef> discover(std::span<const Root> roots, std::span<const PluginEntry> plugins,
                                FileCache& cache);

PresetRef file_ref(const std::string& file, const PluginEntry& plugin, std::string source, std::string kind,
                   std::string name, std::vector<std::string> folder, std::vector<std::string> tags,
                   std::optional<std::uint64_t> program);

}  // namespace presets::sources

namespace presets {

// The preset files of the installed plugins under the standard folders and `extra` (the
// store's roots), from the cache when it is fresh and `refresh` is false. Caller holds the
// cache's mutex.
std::shared_ptr<const std::vector<PresetRef>> roots(sources::FileCache& cache,
                                                    std::span<const std::string> extra,
                                                    std::span<const PluginEntry> plugins, bool refresh);

}  // namespace presets
