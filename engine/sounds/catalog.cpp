/*
 * Gathers the sounds the program can offer into one ordered list and looks items up in it. The
 * built-in sources are made once in tables(), the online library supplies a finished block, and a
 * View adds plugins, project audio, installed kits and the user's folders afresh each time it is
 * built. Blocks keep the lower-cased search text and a small set of letter pairs ready beside each
 * item, so a word search can pass over items cheaply. find() goes from strict to loose, and list
 * order decides between equal matches.
 */
#include "engine/sounds/catalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

#include "engine/dsp/breaker/library/kits.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/videz/legacy.h"
#include "engine/dsp/videz/presets.h"
#include "engine/engine/engine.h"
#include "engine/platform/shellexpand.h"
#include "engine/sounds/online.h"
#include "engine/sounds/pattern.h"
#include "engine/sounds/plugin_presets.h"
#include "engine/sounds/prefs.h"
#include "engine/sounds/presets.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace sounds {

namespace {

// The first word becomes part of the id, as in "kit:Studio", so changing it breaks ids stored
// elsewhere; the second is just the name shown.
constexpr Kit k_kits[] = {
    {"Studio", "Studio Kit", "drums kit acoustic tight pop rock", "Tight all-round kit", 0},
    {"Deep", "Deep Kit", "drums kit deep long sub hip hop trap", "Long low kick, loose snare", 1},
    {"Electro", "Electro Kit", "drums kit electro hard bright dance", "Hard sweeps and bright noise", 2},
    {"Dusty", "Dusty Kit", "drums kit dusty short dark lofi boom bap", "Short, dark and a little worn", 3},
};

// Audio file endings the folder scan lists (compared lower-cased).
constexpr std::string_view k_audio_ext[] = {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"};
// Counts the whole catalogue, not only scanned files. It is tested when a folder is entered, so
// the files directly in a folder are listed in full once it is begun.
constexpr std::size_t k_scan_limit = 3000;
// The user's folder is depth 0, so files up to four folders below it are listed. The limit also
// ends the descent when a linked folder leads back to one above it.
constexpr int k_scan_depth = 4;

// File names may hold bytes that are not valid UTF-8, while item text is later lower-cased and
// shown as text, so names and paths pass through here first.
std::string utf8_text(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) util::append_utf8(out, util::next_code_point(raw, pos));
  return out;
}

// The other texts are copied into the item, but `kind` is handed on as a view. Pass text that
// outlives the item, as the literals used here do.
Item make(std::string id, std::string_view name, std::string_view category, std::string_view tags,
          std::string_view about, std::string_view kind, bool previewable) {
  return Item{std::move(id), std::string(name), std::string(category), std::string(tags), std::string(about),
              kind,          previewable};
}

// Compares paths component by component, each by its bytes.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const std::filesystem::path& x, const std::filesystem::path& y) { return x.native() < y.native(); });
}

std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

std::span<const Kit> kits() noexcept { return k_kits; }

// Gives the text before the first dot, without the dot, or all of it when there is none. The
// result points into `text`, which must outlive it.
std::string_view first_sentence(std::string_view text) {
  const std::size_t dot = text.find('.');
  return dot == std::string_view::npos ? text : text.substr(0, dot);
}

// The words must already be lower-cased, because the search text is. The text is built anew on
// each call, whereas a block keeps it ready.
bool Item::matches(const std::vector<std::string>& words) const {
  return words.empty() || matches_text(search_text(), words);
}

// The underscore in a kind becomes a blank, so "effect_preset" reads as two ordinary words.
std::string Item::search_text() const {
  std::string k(kind);
  std::replace(k.begin(), k.end(), '_', ' ');
  return util::unicode_lower(name + " " + category + " " + tags + " " + k + " " + about);
}

// No value means the folder could not be opened, while an empty list means it is empty. An error
// part of the way through ends the listing and keeps what was read so far.
std::optional<std::vector<std::filesystem::path>> list_dir(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    paths.push_back(it->path());
  }
  return paths;
}

void scan_folder(const std::filesystem::path& folder, int depth, const std::filesystem::path& root,
                 std::vector<Item>& list, std::size_t before) {
  if (depth > k_scan_depth || before + list.size() > k_scan_limit) return;
  std::optional<std::vector<std::filesystem::path>> paths = list_dir(folder);
  if (!paths) return;
  // The directory iterator promises no order, so sorting keeps the list, and with it the first
  // match of a search, the same from one build to the next.
  std::sort(paths->begin(), paths->end(), path_less);
  std::error_code ec;
  for (const auto& path : *paths) {
    const std::string file = path.filename().string();
    // Names starting with a dot are passed over, folders included. This also means the last dot
    // found below is never at position 0, so a listed name is not empty.
    if (file.empty() || file.front() == '.') continue;
    // With the error code this does not throw: an entry whose status cannot be read counts as no
    // folder and goes on to the ending test.
    if (std::filesystem::is_directory(path, ec)) {
      scan_folder(path, depth + 1, root, list, before);
      continue;
    }
    // Only the last dot counts: "loop.v2.WAV" is tested as "wav" and shown as "loop.v2".
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string ext = util::ascii_lower(std::string_view(file).substr(dot + 1));
    if (std::find(std::begin(k_audio_ext), std::end(k_audio_ext), ext) == std::end(k_audio_ext)) continue;
    const std::string full = utf8_text(path.string());
    // The category is the folder path below the user's folder: with root "/s", the file
    // "/s/drums/deep/kick.wav" gets "drums/deep". Files directly in the root give "." and take the
    // root's own name below.
    std::string category = utf8_text(path.parent_path().lexically_relative(root).string());
    // The sound folder's own name: its last component, also when the folder is stored with a
    // trailing "/" (a hand-edited sounds.json).
    if (category.empty() || category == ".")
      category = utf8_text((root.has_filename() ? root : root.parent_path()).filename().string());
    if (category.empty()) category = "Files";
    list.push_back(make("file:" + full, utf8_text(file.substr(0, dot)), category, "file loop sample", full,
                        "audio", true));
  }
}

namespace {

// A synthesizer's factory presets, grouped by category in byte order and kept in list order
// within one; the shown category and the tags get the given prefixes.
template <typename Preset, typename About>
void add_synth_presets(ItemBlock& block, const std::vector<Preset>& presets, std::string_view id_prefix,
                       std::string_view category_prefix, std::string_view tag_prefix, About about) {
  // Holds pointers into `presets`, so nothing may change that list during the call.
  std::map<std::string, std::vector<const Preset*>> by_category;
  for (const Preset& p : presets) by_category[p.category].push_back(&p);
  for (const auto& [category, list] : by_category) {
    const std::string shown = std::string(category_prefix) + online::capitalize(category);
    for (const Preset* p : list) {
      std::string tags(tag_prefix);
      for (std::size_t i = 0; i < p->tags.size(); ++i) {
        if (i > 0) tags += ' ';
        tags += p->tags[i];
      }
      block.add(make(std::string(id_prefix) + p->name, p->name, shown, tags, about(*p), "preset", true));
    }
  }
}

// Sources 1 to 7 (instruments, kits, Tide and Videz presets, synth presets, patterns) and 9 and 10
// (chains, effects with their presets): constant for the life of the program.
struct Tables {
  ItemBlock instruments;    // source 1; the installed Breaker kits follow it
  ItemBlock before_online;  // sources 3 to 7
  ItemBlock after_online;
};

// Built on the first call, which C++ runs only once even when several threads arrive together.
// Views keep pointers to these items, so the tables must not change afterwards.
const Tables& tables() {
  static const Tables t = [] {
    Tables out;
    const auto builtins = dsp::builtins();
    bool has_tide = false;
    for (const dsp::BuiltinInfo& info : builtins) {
      if (info.name == "tide") has_tide = true;
      if (!info.instrument) continue;
      out.instruments.add(make("inst:" + std::string(info.name), info.display, "Instruments", "built-in",
                               first_sentence(info.description), "instrument", true));
    }
    // Sampled kits come with their own kit library when it exists.
    for (const Kit& k : k_kits) {
      out.before_online.add(
          make("kit:" + std::string(k.word), k.name, "Drum Kits", k.tags, k.about, "kit", true));
    }
    // Tide, then Videz, factory presets: categories in byte order, presets in list order.
    if (has_tide) {
      add_synth_presets(out.before_online, dsp::tide::presets::all(), "preset:tide:", "", "",
                        [](const auto& p) -> const std::string& { return p.description; });
    }
    add_synth_presets(out.before_online, dsp::videz::presets::all(), "preset:videz:", "Videz ",
                      "videz analog ", [](const auto& p) -> const std::string& { return p.about; });
    for (const SynthPreset& p : synth_presets()) {
      out.before_online.add(
          make("preset:synth:" + std::string(p.name), p.name, p.group, p.tags, p.about, "preset", true));
    }
    for (const pattern::Preset& p : pattern::PRESETS) {
      out.before_online.add(
          make("pattern:" + std::string(p.name), p.name, "Drum Patterns", p.tags, p.about, "pattern", true));
    }
    for (const Chain& c : chains()) {
      out.after_online.add(
          make("chain:" + std::string(c.name), c.name, "Chains", c.tags, c.about, "chain", false));
    }
    for (const dsp::BuiltinInfo& info : builtins) {
      if (info.instrument) continue;
      out.after_online.add(make("fx:" + std::string(info.name), info.display, "Effects", "built-in",
                                first_sentence(info.description), "effect", false));
      // Presets follow their own effect directly and use its display name as their category, so
      // they form one run behind it.
      for (const FxPreset& p : fx_presets()) {
        if (p.type != info.name) continue;
        out.after_online.add(make("fxpreset:" + std::string(p.type) + ":" + std::string(p.name), p.name,
                                  info.display, p.tags, p.about, "effect_preset", false));
      }
    }
    return out;
  }();
  return t;
}

}  // namespace

// The arrays grow in step: index i means the same item in all of them. The order of the lines
// matters, since the category is compared before the new item goes in, and the item is moved away
// only at the end.
void ItemBlock::add(Item item) {
  text += item.search_text();
  // Ends are 32-bit offsets, so one block's text has to stay below 4 GiB.
  ends.push_back(static_cast<std::uint32_t>(text.size()));
  const bool same = !items.empty() && items.back().category == item.category;
  // Numbers the stretches of equal category: A, A, B, A gives 0, 0, 1, 2. A category that comes
  // back later starts a new run.
  runs.push_back(runs.empty() ? 0 : runs.back() + (same ? 0 : 1));
  // This item's own end is already stored, so its text starts at the entry before that, or at 0
  // for the first item. With ends 10 and 25, the second item covers bytes 10 to 24.
  pairs.push_back(Pairs::of(std::string_view(text).substr(ends.size() < 2 ? 0 : ends[ends.size() - 2])));
  items.push_back(std::move(item));
}

void ItemBlock::reserve(std::size_t n) {
  items.reserve(n);
  ends.reserve(n);
  runs.reserve(n);
  pairs.reserve(n);
}

namespace {

// Whether `word` occurs in `text`: the library's byte search finds each candidate start, and
// the rest of the word is compared in place (a call per candidate to compare a few bytes cost
// more than the whole scan for words whose first letter is common).
bool occurs(std::string_view text, std::string_view word) noexcept {
  const std::size_t n = word.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  const char* at = text.data();
  // One past the last start at which the word still fits: 10 bytes of text and a 3-byte word leave
  // starts 0 to 7. The length test above keeps this subtraction from wrapping around.
  const char* const end = text.data() + (text.size() - n + 1);
  while (at < end) {
    at = static_cast<const char*>(std::memchr(at, word[0], static_cast<std::size_t>(end - at)));
    if (at == nullptr) return false;
    std::size_t i = 1;
    while (i < n && at[i] == word[i]) ++i;
    if (i == n) return true;
    // Moves on by one byte only, so overlapping starts are tried: "aab" in "aaab" fails at 0 and
    // is found at 1.
    ++at;
  }
  return false;
}

}  // namespace

// Maps each pair of neighbouring bytes to one of 256 bits; "ab" gives 97 * 131 + 98 = 12805, which
// is bit 5. Different pairs can share a bit, so a set bit proves nothing, but a clear one proves
// the pair is absent. Text shorter than two bytes gives the empty set.
Pairs Pairs::of(std::string_view text) noexcept {
  Pairs out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const unsigned bit =
        (static_cast<unsigned char>(text[i - 1]) * 131u + static_cast<unsigned char>(text[i])) & 255u;
    // The high bits pick the 64-bit word and the low six the place in it: bit 200 is place 8 of
    // word 3.
    out.bits[bit >> 6] |= std::uint64_t{1} << (bit & 63u);
  }
  return out;
}

void Pairs::add(const Pairs& other) noexcept {
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] |= other.bits[i];
}

// Pairs are taken within each word, never across two, because the words may stand anywhere in the
// text. A one-letter word adds nothing and is left to matches_text.
Pairs pairs_of(const std::vector<std::string>& words) noexcept {
  Pairs out;
  for (const std::string& w : words) out.add(Pairs::of(w));
  return out;
}

// Every word has to occur, in any order and also inside longer words, so "ick" finds "kick". Case
// is not folded here: both sides must come lower-cased.
bool matches_text(std::string_view search, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (!occurs(search, w)) return false;
  }
  return true;
}

// The entries point into the blocks, so each block has to be complete before it is appended;
// adding to one afterwards could move its items and leave the pointers dangling.
View::View(engine::Engine& engine) : online_(online::item_block()) {
  // Hosted plugins, their presets and the project's audio; the engine lock is held only
  // while plugins and assets are read.
  {
    const engine::ReadGuard state = engine.read_state();
    // The host may be absent, in which case no plugins are listed.
    if (std::shared_ptr<engine::PluginHost> host = state->plugin_host) {
      for (const host::PluginInfo& p : host->list()) {
        dynamic_.add(make("ext:" + p.uid, p.name, p.is_instrument ? "Plugin Instruments" : "Plugin Effects",
                          p.vendor + " " + p.format, p.vendor, p.is_instrument ? "instrument" : "effect",
                          false));
      }
    }
  }
  // Called between the two guards, with neither held, since it is given the engine itself.
  for (Item& item : plugin_presets(engine)) dynamic_.add(std::move(item));
  {
    const engine::ReadGuard state = engine.read_state();
    for (const auto& [id, asset] : state->project.assets) {
      dynamic_.add(make("asset:" + id, asset.name, "Project Audio", "project file",
                        one_decimal(asset.duration) + " s", "audio", true));
    }
  }
  // The installed Breaker kits, read from the kits folder on every build of the list.
  for (const dsp::breaker::library::KitInfo& k :
       dsp::breaker::library::installed(dsp::breaker::library::kits_root())) {
    // The tags joined after a blank of their own: a kit without tags keeps the trailing blank.
    std::string tags = "breaker sampled " + k.category + " ";
    for (std::size_t i = 0; i < k.tags.size(); ++i) tags += (i > 0 ? " " : "") + k.tags[i];
    kits_.add(make("breaker:" + k.id, k.name, "Drum Kits", tags, k.about, "kit", true));
  }
  // The user's sound folders.
  std::vector<Item> files;
  // Counts what the list holds without folder files, so the scan limit applies to the total: with
  // 2900 such items, no further folder is entered once more than 100 files are listed.
  const std::size_t fixed = tables().instruments.items.size() + kits_.items.size() +
                            tables().before_online.items.size() + tables().after_online.items.size() +
                            (online_ ? online_->items.size() : 0) + dynamic_.items.size();
  // All folders fill the same list, so earlier ones use up the room of later ones.
  for (const std::string& folder : folders_copy()) scan_folder(folder, 0, folder, files, fixed);
  for (Item& item : files) dynamic_.add(std::move(item));

  // Each block numbers its runs from 0, so they are shifted to keep rising over the whole list:
  // after a block ending in run 3 the next starts at 4. Equal categories on both sides of a block
  // border therefore stay separate runs.
  std::uint64_t run = 0;
  auto append = [&](const ItemBlock& block) {
    for (std::size_t i = 0; i < block.items.size(); ++i)
      entries_.push_back({&block.items[i], block.search(i), run + block.runs[i], &block.pairs[i]});
    if (!block.runs.empty()) run += block.runs.back() + 1;
  };
  entries_.reserve(fixed + files.size());
  // This order is part of the behaviour: when several items match equally, find() returns the
  // earliest.
  append(tables().instruments);
  append(kits_);
  append(tables().before_online);
  if (online_) append(*online_);
  append(tables().after_online);
  append(dynamic_);
}

// Copies the items, because the view and the blocks it owns end with this call.
std::vector<Item> catalog(engine::Engine& engine) {
  const View view(engine);
  std::vector<Item> out;
  out.reserve(view.entries().size());
  for (const View::Entry& e : view.entries()) out.push_back(*e.item);
  return out;
}

// Tries the exact id, then a file on disk, then a full name or id ending, and last the separate
// words. Each call builds a whole View, which takes the engine's read guard and reads the sound
// folders, so repeated lookups are costly. The result is a copy, since the view ends here.
util::Result<Item> find(engine::Engine& engine, std::string_view query) {
  const std::string q = dsp::videz::legacy::sound_id(query);
  const View view(engine);
  for (const View::Entry& e : view.entries()) {
    if (e.item->id == q) return *e.item;
  }
  std::string_view path_text = q;
  if (q.size() > 4 && q.starts_with("file:")) path_text.remove_prefix(5);
  // A path that leads out of the library folder is no file of the library's: looked up as a name.
  const util::Result<std::string> given = engine::command_path(path_text);
  const std::string expanded = given ? *given : std::string();
  std::error_code ec;
  // Reaches files that no scan lists, such as the downloaded ones add_library_item passes on as
  // "file:" ids.
  if (!expanded.empty() && std::filesystem::is_regular_file(expanded, ec)) {
    const std::filesystem::path p(expanded);
    std::string name = p.filename().string();
    // A name whose only dot comes first is kept whole, as cutting there would leave it empty.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return make("file:" + expanded, name, "Files", "", expanded, "audio", true);
  }
  const std::string t(util::trim_ascii(util::unicode_lower(q)));
  if (!t.empty()) {
    // The colon makes the ending a whole last part: "studio" finds "kit:Studio", but "dio" does
    // not. Name and ending are tested on each entry in turn, so an earlier ending match wins over
    // a later name match.
    const std::string tail = ":" + t;
    for (const View::Entry& e : view.entries()) {
      if (util::unicode_lower(e.item->name) == t) return *e.item;
      const std::string id = util::unicode_lower(e.item->id);
      if (id.size() >= tail.size() && id.compare(id.size() - tail.size(), tail.size(), tail) == 0)
        return *e.item;
    }
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < t.size()) {
      while (pos < t.size() && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
      std::size_t end = pos;
      while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end]))) ++end;
      if (end > pos) words.emplace_back(t.substr(pos, end - pos));
      pos = end;
    }
    if (!words.empty()) {
      const Pairs need = pairs_of(words);
      for (const View::Entry& e : view.entries()) {
        // The pair sets are compared first because that takes only a few bit operations. An item
        // that holds all the words also holds all their pairs, so no true match is skipped; shared
        // bits only cost an extra text comparison.
        if (e.pairs->covers(need) && matches_text(e.search, words)) return *e.item;
      }
    }
  }
  return util::fail(
      "no sound '" + q +
      "' in the library — sound_list shows what there is (try a query like \"pad\", \"vocal\", \"kit\")");
}

}  // namespace sounds
