#pragma once
// The sound catalogue: one flat list of everything that can go on a track, built afresh on
// every call from the device registry, the built-in tables, the online library, the plugin
// host, the open project's audio and the user's sound folders. `catalog` and `find` take the
// engine lock briefly themselves: call them before an edit, never while holding that lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sounds/item.h"
#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace sounds {

// The four kits of the synthesized drum kit device ("drums"), listed as "kit:<word>".
struct Kit {
  std::string_view word;
  std::string_view name;
  std::string_view tags;
  std::string_view about;
  int value;  // the device's "kit" parameter
};
std::span<const Kit> kits() noexcept;

std::vector<Item> catalog(engine::Engine& engine);

// The catalogue without copies: every entry in order with its lower-cased search text. The
// tables compiled into the program and the loaded online list are converted once and shared;
// the plugins, the project's audio and the sound folders are read afresh.
class View {
 public:
  struct Entry {
    const Item* item;
    std::string_view search;
    std::uint64_t run;   // equal for neighbours of one category (a changed run may repeat one)
    const Pairs* pairs;  // of the search text
  };
  explicit View(engine::Engine& engine);
  View(const View&) = delete;  // entries point into the blocks
  View& operator=(const View&) = delete;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::shared_ptr<const ItemBlock> online_;
  ItemBlock kits_;  // installed Breaker kits
  ItemBlock dynamic_;
  std::vector<Entry> entries_;
};

// One entry by exact id, by file path ("file:" optional, "~/" expanded), by name or id tail
// in any case, or by words; else "no sound '<query>' in the library — ...".
util::Result<Item> find(engine::Engine& engine, std::string_view query);

// The paths of a folder's entries, in the order the system lists them; none when the folder
// cannot be read, and the list ends at an entry that cannot be.
std::optional<std::vector<std::filesystem::path>> list_dir(const std::filesystem::path& folder);

// Appends the audio files of a sound folder (depth below `root` at most 4; nothing once the
// catalogue holds more than 3000 entries: `before` earlier ones and the list), sorted by path;
// names beginning with "." are skipped.
void scan_folder(const std::filesystem::path& folder, int depth, const std::filesystem::path& root,
                 std::vector<Item>& list, std::size_t before = 0);

// The first sentence of a description: cut at the first ".".
std::string_view first_sentence(std::string_view text);

}  // namespace sounds
