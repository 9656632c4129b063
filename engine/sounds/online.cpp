/*
 * Keeps the online sound catalogue in memory, turns its entries into catalogue items and downloads
 * single sounds on demand. enable loads the cached catalogue and calls refresh when it is missing
 * or old; refresh runs refresh_body in the background, which downloads, parses, saves and swaps in
 * a new list. The shared state sits behind one mutex, and the list is immutable and passed round
 * by shared pointer, so readers keep the list they took while a refresh replaces it. refresh does
 * nothing until enable has run. Independently of the list, ensure maps a library path to a local
 * file and fetches it if needed.
 */
#include "engine/sounds/online.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "engine/net/fetch.h"
#include "engine/platform/folders.h"
#include "engine/platform/temp_file.h"
#include "engine/util/background.h"
#include "engine/util/json_depth.h"
#include "engine/util/percent_encode.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace sounds::online {

namespace {

// The sound library's own server.
constexpr std::string_view k_default_base = "https://sounds.tembrix.app/";
// Downloads larger than this are refused: a catalogue or one sound never comes near it.
constexpr uint64_t k_max_download = 512ull * 1024 * 1024;
constexpr double k_fresh_seconds = 21600;  // six hours

// All fields are read and written under `mutex`. `items` is never changed in place, only pointed
// at a new list, and `generation` goes up with each such swap.
struct LibraryState {
  std::mutex mutex;
  std::condition_variable idle;
  // The last failed refresh, kept until one succeeds; the list in use stays available meanwhile.
  std::optional<std::string> error;
  ItemList items;
  std::uint64_t generation = 0;
  bool enabled = false;
  // True from the moment refresh claims the work until refresh_body has its result, so that two
  // downloads never overlap.
  bool loading = false;
};

// Never destroyed: a refresh thread may still be downloading while the program exits.
LibraryState& library() {
  static LibraryState* state = new LibraryState;
  return *state;
}

// Only the exact text "off" counts; an unset variable compares unequal.
bool switched_off() { return util::env_text("TEMBRIX_SOUNDS_URL") == std::optional<std::string>("off"); }

// Nothing is returned when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Mended because the text goes into JSON, and nlohmann::json refuses to write out strings that are
// not valid UTF-8.
std::string path_text(const std::filesystem::path& p) { return util::mended_utf8(p.string()); }

// A tempo rounded to a whole number (halves away from zero) and written without decimals, at any
// size a catalogue may give; a negative value that rounds to zero is written as 0.
std::string round_text(double bpm) { return fmt::format("{:.0f}", std::round(bpm) + 0.0); }

// Runs on the background thread. The slow download and the JSON parsing happen before the mutex is
// taken, so status and current are not held up by them. Every failure is collected in `failure`
// and stored at the end, which leaves the old list in place.
void refresh_body() {
  const std::string url = base_url() + "sounds/catalog.json";
  util::Result<std::string> bytes = fetch(url);
  std::optional<std::string> failure;
  nlohmann::json value;
  if (!bytes) {
    // The nesting is checked on the raw text before the parser sees it; npos means that it is not
    // too deep.
    failure = bytes.error();
  } else if (util::json_too_deep(bytes.value()) != std::string_view::npos) {
    failure = "the sound library list is damaged: " + util::json_depth_error();
  } else {
    try {
      value = nlohmann::json::parse(bytes.value());
    } catch (const nlohmann::json::exception& e) {
      failure = std::string("the sound library list is damaged: ") + e.what();
    }
  }
  LibraryState& lib = library();
  std::unique_lock lock(lib.mutex);
  lib.loading = false;
  if (!failure) {
    auto list = parse(value);
    // An answer without a single usable entry counts as a failure, so it replaces neither the list
    // in memory nor the cached file.
    if (list.empty()) {
      failure = "the sound library list came back empty";
    } else {
      std::error_code ignored;
      const std::filesystem::path dir = root();
      std::filesystem::create_directories(dir, ignored);
      // Written under another name and then renamed, so catalog.json is not left half written.
      // Failing to save is ignored: the new list is still used, only the cache stays as it was.
      const std::filesystem::path part = dir / "catalog.json.part";
      if (platform::write_temporary(part, bytes.value()).ok())
        std::filesystem::rename(part, dir / "catalog.json", ignored);
      lib.items = std::make_shared<const std::vector<LibItem>>(std::move(list));
      lib.error.reset();
      ++lib.generation;
    }
  }
  if (failure) lib.error = *failure;
  lib.idle.notify_all();
}

}  // namespace

// If a label occurs twice, the first file wins.
std::optional<std::string> LibItem::file(std::string_view label) const {
  for (const auto& [l, p] : files) {
    if (l == label) return p;
  }
  return std::nullopt;
}

// The labels are tried in order of preference, so an item with "soft" and "hard" gives "hard". An
// item with none of the four, such as one holding only MIDI files, gives nothing.
std::optional<std::string> LibItem::audio() const {
  for (std::string_view label : {"hard", "wav", "medium", "soft"}) {
    if (auto p = file(label)) return p;
  }
  return std::nullopt;
}

// Fills in the entry that listings and searches use. For a drums loop at 120 with key "Am" in the
// pack "Night Drive", `about` reads "Drums loop from Night Drive · 120 BPM · Am".
Item LibItem::to_item() const {
  Item item;
  item.id = id;
  item.name = name;
  item.category = pack_name;
  // Item::kind is only a view, so it gets string literals, which outlive this LibItem; a view of
  // its own `kind` string would not.
  item.kind = kind == "oneshot" ? "sample" : kind == "loop" ? "loop" : "midi";
  item.tags = "free library " + instrument + " " + kind + " " + fmt::format("{}", fmt::join(tags, " ")) +
              " " + key + " " + (bpm && std::isfinite(*bpm) ? round_text(*bpm) + "bpm" : "");
  std::vector<std::string> parts;
  if (kind == "loop") {
    parts.push_back(capitalize(instrument) + " loop from " + pack_name);
  } else if (kind == "oneshot") {
    parts.push_back(capitalize(instrument) + " one-shot from " + pack_name);
  } else {
    // Any MIDI item that is not for drums is described as chords.
    parts.push_back((instrument == "drums" ? "Drum groove MIDI from " : "Chord MIDI from ") + pack_name);
  }
  if (bpm && std::isfinite(*bpm)) parts.push_back(round_text(*bpm) + " BPM");
  if (!key.empty()) parts.push_back(key);
  if (!detail.empty()) parts.push_back(detail);
  if (kind == "midi" && file("bass")) parts.emplace_back("bass line included");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) item.about += " \xC2\xB7 ";
    item.about += parts[i];
  }
  item.previewable = true;
  return item;
}

// The result ends in a slash because refresh_body and ensure append relative paths to it directly.
std::string base_url() {
  std::string base = util::env_text("TEMBRIX_SOUNDS_URL").value_or(std::string(k_default_base));
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

std::filesystem::path root() {
  // A library folder given by the environment is the sound library's folder itself.
  if (const char* dir = std::getenv("TEMBRIX_LIBRARY_DIR")) return dir;
  return platform::library_dir() / "Library";
}

// Changes the first character only, so "drum kit" becomes "Drum kit". After decoding, `pos` is
// that character's length in bytes.
std::string capitalize(std::string_view text) {
  if (text.empty()) return {};
  std::size_t pos = 0;
  const char32_t first = util::next_code_point(text, pos);
  // A malformed first byte stays as it is; a character may upper-case to several ("ß", "ﬁ").
  std::string out = first == util::k_replacement_char && pos == 1 ? std::string(text.substr(0, 1))
                                                                  : util::unicode_upper(text.substr(0, pos));
  out.append(text.substr(pos));
  return out;
}

// Reads one catalogue entry leniently: a field of the wrong type counts as absent. Only a known
// kind and at least one file are required; without them the entry is dropped.
std::optional<LibItem> read_item(const nlohmann::json& v, const std::map<std::string, std::string>& packs) {
  if (!v.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = v.find(key);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  LibItem item;
  item.kind = text("t").value_or("");
  if (item.kind != "oneshot" && item.kind != "loop" && item.kind != "midi") return std::nullopt;
  if (auto f = v.find("f"); f != v.end() && f->is_array()) {
    for (const auto& entry : *f) {
      // Each file is a pair of label and path; further elements are ignored and malformed pairs
      // skipped.
      if (entry.is_array() && entry.size() >= 2 && entry[0].is_string() && entry[1].is_string()) {
        item.files.emplace_back(entry[0].get<std::string>(), entry[1].get<std::string>());
      }
    }
  }
  if (item.files.empty()) return std::nullopt;
  item.pack = text("p").value_or("");
  item.name = text("n").value_or("");
  // Built from kind, pack and name, for example "lib:loop:night-drive:Groove 1". Entries that
  // agree in all three share an id, and lookup then finds the first.
  item.id = "lib:" + item.kind + ":" + item.pack + ":" + item.name;
  if (auto it = packs.find(item.pack); it != packs.end()) {
    item.pack_name = it->second;
  } else {
    // A pack missing from the list of packs is named after its id: "night-drive" becomes "Night
    // drive".
    std::string spaced = item.pack;
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    item.pack_name = capitalize(spaced);
  }
  item.instrument = text("i").value_or("");
  if (auto g = v.find("g"); g != v.end() && g->is_array()) {
    for (const auto& t : *g) {
      if (t.is_string()) item.tags.push_back(t.get<std::string>());
    }
  }
  item.key = text("k").value_or("");
  // Only a JSON number is taken; a tempo given as text leaves `bpm` unset.
  if (auto b = v.find("b"); b != v.end() && b->is_number()) item.bpm = b->get<double>();
  item.audition = text("a");
  item.detail = text("w").value_or("");
  item.preset = text("preset");
  return item;
}

// The packs are read first, since read_item needs their names. A value of the wrong shape gives an
// empty list, which callers treat as no catalogue, and a bad item is left out without affecting
// the others.
std::vector<LibItem> parse(const nlohmann::json& value) {
  std::vector<LibItem> out;
  if (!value.is_object()) return out;
  std::map<std::string, std::string> packs;
  if (auto p = value.find("packs"); p != value.end() && p->is_array()) {
    for (const auto& pack : *p) {
      std::string id, name;
      if (pack.is_object()) {
        if (auto i = pack.find("id"); i != pack.end() && i->is_string()) id = i->get<std::string>();
        if (auto n = pack.find("name"); n != pack.end() && n->is_string()) name = n->get<std::string>();
      }
      // A later pack with the same id replaces the earlier name.
      packs[id] = name;
    }
  }
  if (auto items = value.find("items"); items != value.end() && items->is_array()) {
    for (const auto& v : *items) {
      if (auto item = read_item(v, packs)) out.push_back(std::move(*item));
    }
  }
  return out;
}

// Puts the cached catalogue in place first, so sounds can be listed before, or without, a
// download. When the library is switched off it stays disabled, and refresh then returns at once.
void enable() {
  if (switched_off()) return;
  const std::filesystem::path file = root() / "catalog.json";
  // A file that is not UTF-8 text counts as unreadable, as a missing one does.
  std::optional<std::string> text = read_text(file);
  if (text && !util::valid_utf8(*text)) text.reset();
  bool fresh = false;
  LibraryState& lib = library();
  if (text) {
    nlohmann::json value = util::read_json(*text);
    // Text that does not parse, or has no usable entries, leaves the current list alone.
    if (!value.is_discarded()) {
      auto list = parse(value);
      if (!list.empty()) {
        std::lock_guard lock(lib.mutex);
        lib.items = std::make_shared<const std::vector<LibItem>>(std::move(list));
        ++lib.generation;
      }
    }
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(file, ec);
    if (!ec) {
      const auto now = std::filesystem::file_time_type::clock::now();
      const double age = std::chrono::duration<double>(now - modified).count();
      // A negative age, from a file dated in the future, counts as stale; otherwise a wrong clock
      // could put off the refresh for long.
      fresh = age >= 0 && age < k_fresh_seconds;
    }
  }
  {
    // `enabled` must be set before refresh is called, which checks it. The block also ends before
    // that call because refresh locks the same mutex, which is not recursive.
    std::lock_guard lock(lib.mutex);
    lib.enabled = true;
  }
  if (!text || !fresh) refresh();
}

// Checks and sets `loading` under one lock, so of several callers at once only one starts a
// download. Returns without waiting; wait_idle does the waiting.
void refresh() {
  LibraryState& lib = library();
  {
    std::lock_guard lock(lib.mutex);
    if (!lib.enabled || lib.loading) return;
    lib.loading = true;
  }
  if (!util::background::start("sound-library", &refresh_body)) {
    std::lock_guard lock(lib.mutex);
    // refresh_body will not run to clear the flag, and leaving it set would block every later
    // refresh.
    lib.loading = false;
    lib.error = "could not start the sound library download";
  }
}

// A snapshot taken under the lock. "generation" lets a caller notice that the list was replaced
// even when "count" is the same.
nlohmann::json status() {
  LibraryState& lib = library();
  std::lock_guard lock(lib.mutex);
  nlohmann::json out = nlohmann::json::object();
  out["enabled"] = lib.enabled;
  out["loading"] = lib.loading;
  out["count"] = lib.items ? lib.items->size() : 0;
  out["error"] = lib.error ? nlohmann::json(*lib.error) : nlohmann::json(nullptr);
  out["generation"] = lib.generation;
  out["folder"] = path_text(root());
  return out;
}

// Null until a catalogue has been loaded. The returned pointer keeps its list alive even after a
// refresh has swapped in another.
ItemList current() {
  LibraryState& lib = library();
  std::lock_guard lock(lib.mutex);
  return lib.items;
}

// Copies every entry; item_block gives the same entries without the copy.
std::vector<Item> items() {
  std::vector<Item> out;
  if (auto block = item_block()) out = block->items;
  return out;
}

namespace {

// Where an item lists: drum one-shots (group 0), other one-shots and loops (1), then MIDI
// items (2); within a group pack by pack, as the packs first appear, and then by position.
// Sorting by the key is a stable sort by group and pack.
std::tuple<int, std::size_t, std::size_t> order_key(const LibItem& it, std::size_t pack_first,
                                                    std::size_t position) {
  // Only one-shots are compared with these names: a "kick" loop stays in group 1 with the other
  // loops.
  static constexpr std::string_view drums[] = {"kick", "snare", "hat", "tom", "perc", "cymbal", "fx"};
  int group = 1;
  if (it.kind == "midi")
    group = 2;
  else if (it.kind != "loop" &&
           std::find(std::begin(drums), std::end(drums), it.instrument) != std::end(drums))
    group = 0;
  return {group, pack_first, position};
}

}  // namespace

// Returns the list as sorted, searchable items, or null when there is none. The block is shared
// and const, so callers may keep using it after a later call has built a new one.
std::shared_ptr<const ItemBlock> item_block() {
  // The conversion of the list last seen, redone only when a refresh replaced the list.
  static std::mutex mutex;
  // Holding the pointer keeps the old list alive, so a new list cannot get the same address and be
  // mistaken for it in the comparison below.
  static ItemList seen;
  static std::shared_ptr<const ItemBlock> block;
  const ItemList list = current();
  if (!list) return nullptr;
  std::lock_guard lock(mutex);
  if (list == seen && block) return block;
  auto made = std::make_shared<ItemBlock>();
  made->reserve(list->size());
  std::map<std::string_view, std::size_t> first;
  // emplace keeps the first index: packs A, B, A give A 0 and B 1, so the third entry sorts next
  // to the first. The keys are views into the list, which `list` keeps alive.
  for (std::size_t i = 0; i < list->size(); ++i) first.emplace((*list)[i].pack, i);
  std::vector<std::tuple<int, std::size_t, std::size_t>> order;
  order.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const LibItem& it = (*list)[i];
    order.push_back(order_key(it, first[it.pack], i));
  }
  std::sort(order.begin(), order.end());
  for (const auto& key : order) made->add((*list)[std::get<2>(key)].to_item());
  seen = list;
  block = std::move(made);
  return block;
}

// Searches the list from front to back and returns a copy, which stays valid after a refresh.
std::optional<LibItem> lookup(std::string_view id) {
  const ItemList list = current();
  if (!list) return std::nullopt;
  for (const LibItem& it : *list) {
    if (it.id == id) return it;
  }
  return std::nullopt;
}

// Maps a catalogue path to its place under root(): "/sounds/files/kit/kick.wav" becomes
// "kit/kick.wav" there. Nothing is created or checked on disk.
std::filesystem::path local_path(std::string_view library_path) {
  std::string_view rest = library_path;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // The longer prefix is tested first; otherwise "files/" would remain in the path.
  if (rest.starts_with("sounds/files/")) {
    rest.remove_prefix(13);
  } else if (rest.starts_with("sounds/")) {
    rest.remove_prefix(7);
  }
  std::filesystem::path out = root();
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    const std::size_t slash = rest.find('/', pos);
    const std::string_view part =
        rest.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    // Without "..", empty and "." parts, the result cannot climb out of root().
    if (!part.empty() && part != "." && part != "..") {
      std::string clean(part);
      // On Windows a backslash separates folders and a colon marks a drive, so both become
      // underscores: "a:b" turns into "a_b".
      std::replace(clean.begin(), clean.end(), '\\', '_');
      std::replace(clean.begin(), clean.end(), ':', '_');
      out /= clean;
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return out;
}

std::string encode_segment(std::string_view segment) { return util::percent_encode(segment, "()"); }

util::Result<std::string> fetch(const std::string& url) { return net::fetch(url, {}, k_max_download); }

// Returns the local copy of a sound, downloading it first if there is none. The URL keeps the
// "sounds/files/" prefix that local_path strips, so the two paths are worked out separately.
// Blocks for the length of the download.
util::Result<std::filesystem::path> ensure(std::string_view library_path) {
  const std::filesystem::path local = local_path(library_path);
  std::error_code ec;
  // An empty file does not count as a copy and is fetched again.
  if (std::filesystem::is_regular_file(local, ec) && std::filesystem::file_size(local, ec) > 0 && !ec)
    return local;
  const std::string base = base_url();
  std::string_view rel = library_path;
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  // "." and ".." segments are dropped so that a catalogue entry cannot reach above the base.
  std::string url = base;
  const bool is_file = base.starts_with("file://");
  std::size_t pos = 0;
  bool first = true;
  while (pos <= rel.size()) {
    const std::size_t slash = rel.find('/', pos);
    const std::string_view seg =
        rel.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (seg != "." && seg != "..") {
      if (!first) url += '/';
      url += is_file ? std::string(seg) : encode_segment(seg);
      first = false;
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  util::Result<std::string> bytes = fetch(url);
  if (!bytes) return util::fail("could not download that sound (is the computer online?) — " + bytes.error());
  if (local.has_parent_path()) {
    std::filesystem::create_directories(local.parent_path(), ec);
    if (ec) return util::fail("cannot write to " + path_text(local.parent_path()) + ": " + ec.message());
  }
  std::filesystem::path part = local;
  // The data goes to a neighbour of the target and is renamed once complete. This matters because
  // the check at the top accepts any file with content under the final name.
  part.replace_extension("part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.value().data(), static_cast<std::streamsize>(bytes.value().size()));
    // Closed before the check because buffered data may be written only now, and a full disk would
    // show up here.
    out.close();
    if (!out) {
      return util::fail("cannot save " + path_text(local) + ": " +
                        std::error_code(errno, std::generic_category()).message());
    }
  }
  std::filesystem::rename(part, local, ec);
  if (ec) return util::fail("cannot save " + path_text(local) + ": " + ec.message());
  return local;
}

// Waits up to 30 seconds for a running refresh, then clears the state either way. The block kept
// by item_block needs no reset: it is not returned while the list is null, and a new list has a
// different pointer.
void reset_for_tests() {
  LibraryState& lib = library();
  std::unique_lock lock(lib.mutex);
  lib.idle.wait_for(lock, std::chrono::seconds(30), [&] { return !lib.loading; });
  lib.items.reset();
  lib.error.reset();
  lib.generation = 0;
  lib.enabled = false;
  lib.loading = false;
}

// True as soon as no refresh is running, at once if there was none; false when the time runs out
// first. It does not tell whether the refresh succeeded, which status reports under "error".
bool wait_idle(double seconds) {
  LibraryState& lib = library();
  std::unique_lock lock(lib.mutex);
  return lib.idle.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !lib.loading; });
}

}  // namespace sounds::online
