#pragma once
// The online sound library: a catalogue of downloadable one-shots, loops and MIDI phrases
// published as sounds/catalog.json below a base address. A copy is kept in the library
// folder, loaded at start-up and refreshed once per run on the "sound-library" thread when
// it is six hours old or older. Item files are downloaded on demand into the library folder,
// each written as a ".part" file and renamed when complete.
//
// The state is one process-wide record behind one mutex; the item list is immutable and
// shared, replaced whole by a refresh.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sounds/item.h"
#include "engine/util/result.h"

namespace sounds::online {

struct LibItem {
  std::string id;    // "lib:<kind>:<pack>:<name>"
  std::string kind;  // "oneshot", "loop" or "midi"
  std::string name;
  std::string instrument;
  std::vector<std::string> tags;
  std::string key;
  std::optional<double> bpm;
  std::string pack;
  std::string pack_name;
  std::optional<std::string> audition;
  std::vector<std::pair<std::string, std::string>> files;  // (label, library path)
  std::string detail;
  std::optional<std::string> preset;

  // The path of the first file with this label.
  std::optional<std::string> file(std::string_view label) const;
  // The preferred audio file: "hard", else "wav", "medium", "soft".
  std::optional<std::string> audio() const;
  Item to_item() const;
};

using ItemList = std::shared_ptr<const std::vector<LibItem>>;

// $TEMBRIX_SOUNDS_URL (with "/" added when missing), else the built-in address.
std::string base_url();
// $TEMBRIX_LIBRARY_DIR as it stands, else the folder "Library" in the program's library
// folder (<music>/Tembrix/Library). Creates nothing.
std::filesystem::path root();

// Start-up: loads the cached catalogue and starts a refresh when it is missing or stale;
// does nothing when $TEMBRIX_SOUNDS_URL is "off".
void enable();
// Starts the background refresh unless disabled or one runs; returns at once.
void refresh();
// {"count", "enabled", "error", "folder", "generation", "loading"}.
nlohmann::json status();

std::vector<LibItem> parse(const nlohmann::json& value);
std::optional<LibItem> read_item(const nlohmann::json& value,
                                 const std::map<std::string, std::string>& packs);
// The first character upper-cased (full Unicode mapping), the rest unchanged.
std::string capitalize(std::string_view text);

// The current list (null when none is loaded).
ItemList current();
// The library as catalogue items: drum one-shots, then other one-shots and loops, then MIDI,
// pack by pack in order of first appearance.
std::vector<Item> items();
// The same, converted once per loaded list and shared (null when no list is loaded).
std::shared_ptr<const ItemBlock> item_block();
std::optional<LibItem> lookup(std::string_view id);

// A library path's file in the library folder; never outside it.
std::filesystem::path local_path(std::string_view library_path);
// The local file, downloaded first when missing or empty.
util::Result<std::filesystem::path> ensure(std::string_view library_path);
// One segment of a library path percent-encoded for its URL; parentheses stay as they are.
std::string encode_segment(std::string_view segment);

// Fetches a catalogue or sound file into memory through the program's one download routine
// (net::fetch), refusing anything over 512 MiB. Any thread; blocks.
util::Result<std::string> fetch(const std::string& url);

// Tests: forget the loaded list and state, as at program start.
void reset_for_tests();
// Tests: block until no refresh runs (at most `seconds`).
bool wait_idle(double seconds);

}  // namespace sounds::online
