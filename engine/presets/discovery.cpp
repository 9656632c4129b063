/*
 * Finds preset files on disk and ties each one to a plugin the caller knows. `roots` is the entry
 * point: it gathers the folders to search and returns the last list while that is fresh and its
 * inputs are unchanged. Otherwise `discover` walks each folder, reads the formats it can parse,
 * matches every file to a plugin by the ids inside it or by the folder it lies in, and returns a
 * sorted list. The cache works on two levels, the finished list and the reading of each file, so
 * even a full rescan parses only new or changed files.
 */
#include "engine/presets/discovery.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <unordered_map>

#include "engine/platform/regular_file.h"
#include "engine/platform/shellexpand.h"
#include "engine/presets/formats_au.h"
#include "engine/presets/formats_vst.h"
#include "engine/presets/ids.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace presets {
namespace {

namespace fs = std::filesystem;

constexpr int k_standard_depth = 8;
constexpr int k_extra_depth = 10;
constexpr int k_presets_folder_depth = 6;
constexpr std::size_t k_max_files_per_root = 60000;
constexpr std::uintmax_t k_max_file_bytes = 48ULL * 1024 * 1024;
constexpr auto k_cache_life = std::chrono::seconds(300);

bool is_dir(const fs::path& p) {
  std::error_code ec;
  // The error code turns a missing or unreadable path into "no" instead of an exception.
  return fs::is_directory(p, ec);
}

// `inner` lies inside `outer`, whole components compared.
bool inside(const fs::path& inner, const fs::path& outer) {
  // A path counts as inside itself, while "/a/bc" is not inside "/a/b".
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::string path_text(const fs::path& p) { return util::mended_utf8(p.native()); }

// The extension of a name: after its last "." when that is not the first character.
std::string extension_of(std::string_view name) {
  // "Lead.FXP" gives "fxp"; ".hidden" and "name." give nothing, and `discover` skips files without
  // an extension.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return util::ascii_lower(name.substr(dot + 1));
}

// Folders with these endings are packages, which `walk` does not enter. Extensions arrive here
// already in lower case.
bool is_bundle(std::string_view ext) {
  static constexpr std::string_view k_bundles[] = {"app",    "vst",       "vst3",      "clap",
                                                   "bundle", "component", "framework", "aaxplugin"};
  return std::find(std::begin(k_bundles), std::end(k_bundles), ext) != std::end(k_bundles);
}

// Files with any other unknown extension may be listed as raw presets, so samples, documents and
// libraries that lie beside presets have to be named here to stay out.
bool is_ignored(std::string_view ext) {
  static constexpr std::string_view k_ignored[] = {
      "wav",  "aif", "aiff", "flac", "mp3",  "ogg",      "m4a",   "caf",    "png",     "jpg",
      "jpeg", "gif", "svg",  "bmp",  "tif",  "tiff",     "webp",  "txt",    "rtf",     "pdf",
      "html", "htm", "md",   "json", "xml",  "plist",    "db",    "sqlite", "sqlite3", "dylib",
      "dll",  "exe", "so",   "zip",  "gz",   "ini",      "cfg",   "log",    "css",     "js",
      "ttf",  "otf", "sfz",  "mid",  "midi", "ds_store", "cache", "tmp",    "bak",     "nki",
      "nkm",  "nkc", "nkr",  "nkx",  "ncw",  "nicnt",    "exs",   "sf2",    "rex",     "rx2"};
  return std::find(std::begin(k_ignored), std::end(k_ignored), ext) != std::end(k_ignored);
}

// The extensions `read_found` can parse. Adding one here without a branch there would send the
// file to the fxp/fxb parser.
bool readable_kind(std::string_view ext) {
  return ext == "fxp" || ext == "fxb" || ext == "vstpreset" || ext == "aupreset" || ext == "nksf";
}

// Reads what a preset says of itself and of its plugin. Every failure gives an empty result, which
// `discover` caches like a good one, so a broken file isn't parsed again until its time changes.
std::optional<sources::Found> read_found(const fs::path& path, std::string_view ext) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size < 8 || size > k_max_file_bytes) return std::nullopt;
  // The limit is passed again because the file can grow after its size was checked.
  const util::Result<std::string> read = platform::read_regular_file(path, k_max_file_bytes);
  if (!read) return std::nullopt;
  const std::vector<std::uint8_t> bytes(read->begin(), read->end());
  if (ext == "aupreset") {
    auto au = formats::parse_aupreset(bytes);
    if (!au) return std::nullopt;
    return sources::Au{std::move(au->name), std::move(au->codes)};
  }
  if (ext == "vstpreset") {
    auto v = formats::parse_vstpreset(bytes);
    if (!v) return std::nullopt;
    const auto id = formats::vst3_unique_id(v->class_id);
    if (!id) return std::nullopt;
    return sources::Vst3{*id};
  }
  if (ext == "nksf") {
    auto n = formats::parse_nksf(bytes, false);
    if (!n) return std::nullopt;
    return std::move(*n);
  }
  // Only fxp and fxb get this far; both give the plugin's id and the program names.
  auto fx = formats::parse_fx(bytes);
  if (!fx) return std::nullopt;
  sources::Fx out;
  out.vst2_id = fx->vst2_id;
  for (formats::FxProgram& p : fx->programs) out.names.push_back(std::move(p.name));
  return out;
}

struct FolderMatch {
  const PluginEntry* plugin = nullptr;
  std::size_t component = 0;  // index of the plugin's outermost matching component
};

// Finds the plugin whose name a folder of the path carries, either exactly or followed by a space,
// "-" or "_": "synth" matches "synth" and "synth bank" but not "synths". The file's own name, the
// last component, is not looked at. `plugin_names` must run parallel to `plugins` and be lowered
// the same way as the path. The result points into `plugins` and lives no longer than it.
FolderMatch folder_match(const std::vector<std::string>& lowered, std::span<const PluginEntry> plugins,
                         const std::vector<std::string>& plugin_names) {
  FolderMatch best;
  std::size_t best_len = 0;
  for (std::size_t p = 0; p < plugins.size(); ++p) {
    const std::string& name = plugin_names[p];
    // Names of one or two bytes would match too many unrelated folders.
    if (name.size() < 3) continue;
    for (std::size_t c = 0; c + 1 < lowered.size(); ++c) {
      const std::string& comp = lowered[c];
      const bool hit = comp == name ||
                       (comp.size() > name.size() && comp.compare(0, name.size(), name) == 0 &&
                        (comp[name.size()] == ' ' || comp[name.size()] == '-' || comp[name.size()] == '_'));
      if (!hit) continue;
      // The longest name wins, so "synth two" beats "synth" for a folder "synth two bank"; between
      // equal lengths a VST3 entry replaces one of another format.
      const bool better =
          best.plugin == nullptr || name.size() > best_len ||
          (name.size() == best_len && plugins[p].format == "VST3" && best.plugin->format != "VST3");
      if (better) {
        best = {&plugins[p], c};
        best_len = name.size();
      }
      // Only the outermost match of a plugin counts; the folders below it become the preset's
      // folder.
      break;
    }
  }
  return best;
}

// The folder match may have picked another format of the same plugin, so this looks for the AU
// entry with that name.
const PluginEntry* au_by_name(std::span<const PluginEntry> plugins, const PluginEntry* folder_plugin) {
  if (folder_plugin == nullptr) return nullptr;
  const std::string want = util::ascii_lower(folder_plugin->name);
  for (const PluginEntry& p : plugins) {
    if (p.format == "AU" && util::ascii_lower(p.name) == want) return &p;
  }
  return nullptr;
}

std::string joined_lower(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return util::unicode_lower(out);
}

}  // namespace

std::vector<Root> user_folders() {
  // The value "none" switches off the standard folders; any other value changes nothing. Folders
  // passed to `roots` are still searched.
  if (const char* env = std::getenv("TEMBRIX_PRESET_ROOTS");
      env != nullptr && std::string_view(env) == "none")
    return {};
  std::vector<Root> list;
  const auto expand = [](const char* folder) -> std::optional<fs::path> {
    std::string path = engine::shellexpand(folder);
    if (path.rfind('~', 0) == 0) return std::nullopt;  // no home folder
    return fs::path(std::move(path));
  };
  for (const char* folder :
       {"~/Library/Audio/Presets", "/Library/Audio/Presets", "~/.vst3/presets", "/usr/share/vst3/presets",
        "/usr/local/share/vst3/presets", "~/Documents/VST3 Presets"}) {
    if (const auto path = expand(folder)) list.push_back({*path, k_standard_depth});
  }
  add_presets_folders("/Users/Shared", 1, list);
  add_presets_folders("/Library/Application Support", 2, list);
  if (const auto documents = expand("~/Documents")) add_presets_folders(*documents, 2, list);
  std::erase_if(list, [](const Root& r) { return !is_dir(r.folder); });
  // Paths sort by component, so a folder comes directly before everything inside it and the loop
  // below needs to compare only with the last one kept. For the same folder listed twice, the
  // smaller depth comes first and stays.
  std::sort(list.begin(), list.end(), [](const Root& a, const Root& b) {
    if (a.folder != b.folder) return a.folder < b.folder;
    return a.depth < b.depth;
  });
  std::vector<Root> out;
  for (Root& r : list) {
    if (!out.empty() && inside(r.folder, out.back().folder)) continue;
    out.push_back(std::move(r));
  }
  return out;
}

// Goes down level by level and adds the "Presets" folder of each subfolder it meets. With one
// level it finds base/X/Presets, with two also base/X/Y/Presets. Hidden folders are skipped, and a
// folder that can't be read ends its own loop without an error.
void add_presets_folders(const fs::path& base, int levels, std::vector<Root>& list) {
  std::vector<fs::path> current = {base};
  for (int level = 0; level < levels; ++level) {
    std::vector<fs::path> next;
    for (const fs::path& folder : current) {
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        const std::string name = entry.filename().native();
        if (name.empty() || name.front() == '.' || !is_dir(entry)) continue;
        if (is_dir(entry / "Presets")) list.push_back({entry / "Presets", k_presets_folder_depth});
        next.push_back(entry);
      }
    }
    current = std::move(next);
  }
}

}  // namespace presets

namespace presets::sources {

namespace fs = std::filesystem;

// Lists the files below a folder in a fixed order. A depth of 0 still takes the folder's own files
// but enters no subfolder.
void walk(const fs::path& folder, int depth, std::vector<fs::path>& files) {
  if (files.size() >= k_max_files_per_root) return;
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    paths.push_back(it->path());
  // Directory order is unspecified; sorting makes the result repeatable, including which files are
  // kept when the limit is reached.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    const std::string name = p.filename().native();
    if (name.empty() || name.front() == '.') continue;
    if (files.size() >= k_max_files_per_root) return;
    std::error_code sec;
    // This follows symbolic links, so linked folders are walked too, and the depth limit is what
    // ends a loop of links.
    const fs::file_status st = fs::status(p, sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      if (depth > 0 && !is_bundle(extension_of(name))) walk(p, depth - 1, files);
    } else {
      files.push_back(p);
    }
  }
}

PresetRef file_ref(const std::string& file, const PluginEntry& plugin, std::string source, std::string kind,
                   std::string name, std::vector<std::string> folder, std::vector<std::string> tags,
                   std::optional<std::uint64_t> program) {
  PresetRef r;
  r.program = program;
  // The programs of one bank share a file, so the program number goes into the key: program 2 of
  // "x.fxb" hashes "x.fxb#2". Changing the key changes the preset's id.
  const std::string key = program && source == "fxb" ? file + "#" + std::to_string(*program) : file;
  r.id = short_id(plugin.uid, key);
  r.uid = plugin.uid;
  r.plugin = plugin.name;
  r.name = std::move(name);
  r.source = std::move(source);
  r.kind = std::move(kind);
  r.file = file;
  r.folder = std::move(folder);
  r.tags = std::move(tags);
  r.instrument = plugin.instrument;
  return r;
}

// Reads unchanged files from `cache.files` and replaces that map at the end with the files seen
// this time, so deleted ones drop out. `cache.entries` and the other fields are left to `roots`.
std::vector<PresetRef> discover(std::span<const Root> roots, std::span<const PluginEntry> plugins,
                                FileCache& cache) {
  std::map<fs::path, FileSeen> seen;
  std::vector<PresetRef> out;
  std::vector<std::string> plugin_names;
  for (const PluginEntry& p : plugins) plugin_names.push_back(util::unicode_lower(p.name));
  struct RawGroup {
    std::vector<PresetRef> refs;
    std::set<std::string> files;  // a folder reached from two roots lists its files twice
  };
  std::unordered_map<std::string, RawGroup> raw;
  // The map has no fixed order, so the keys are also kept in the order they were first met.
  std::vector<std::string> raw_order;

  for (const Root& root : roots) {
    std::vector<fs::path> files;
    walk(root.folder, root.depth, files);
    // A root written with a trailing "/" ends in an empty component the files' paths lack.
    const std::size_t root_parts = static_cast<std::size_t>(
        std::count_if(root.folder.begin(), root.folder.end(), [](const fs::path& c) { return !c.empty(); }));
    for (const fs::path& path : files) {
      const std::string fname = path.filename().native();
      const std::string ext = extension_of(fname);
      if (ext.empty() || is_ignored(ext)) continue;
      std::optional<Found> found;
      const bool readable = readable_kind(ext);
      if (readable) {
        std::error_code ec;
        std::optional<fs::file_time_type> time = fs::last_write_time(path, ec);
        if (ec) time.reset();
        const auto old = cache.files.find(path);
        // An unchanged time reuses the earlier reading, failed ones included.
        if (old != cache.files.end() && old->second.time == time) {
          found = old->second.found;
        } else {
          found = read_found(path, ext);
        }
        // Stored before the skip below, so that failures are remembered as well.
        seen[path] = FileSeen{time, found};
        if (!found) continue;
      }
      std::vector<std::string> parts;
      for (const fs::path& c : path) parts.push_back(util::mended_utf8(c.native()));
      std::vector<std::string> lowered;
      for (const std::string& c : parts) lowered.push_back(util::unicode_lower(c));
      const FolderMatch fm = folder_match(lowered, plugins, plugin_names);
      const std::string stem = path_text(path.stem());
      std::vector<std::string> folder;
      // The folder shown starts below the plugin's own folder, or below the root if none matched.
      // For root "/p" and "/p/Acme/Synth/Bass/x.fxp", a match on "Synth" leaves "Bass"; without
      // one it is "Acme", "Synth", "Bass".
      const std::size_t from = fm.plugin != nullptr ? fm.component + 1 : root_parts;
      for (std::size_t c = from; c + 1 < parts.size(); ++c) {
        if (parts[c].empty() || parts[c] == "/" || util::ascii_lower(parts[c]) == "presets") continue;
        folder.push_back(parts[c]);
      }
      const std::string file = path_text(path);
      if (!readable) {
        // An unparsed file carries no id to go by, so only its folder can tie it to a plugin.
        if (fm.plugin == nullptr) continue;
        const std::string key = fm.plugin->uid + '\n' + ext;
        auto [it, fresh] = raw.try_emplace(key);
        if (fresh) raw_order.push_back(key);
        it->second.files.insert(file);
        it->second.refs.push_back(
            file_ref(file, *fm.plugin, "raw", "raw:" + ext, stem, folder, {}, std::nullopt));
        continue;
      }
      if (const auto* au = std::get_if<Au>(&*found)) {
        // The codes in the file come first; the folder's plugin name is used only when they are
        // absent or match nothing.
        const PluginEntry* p = au->codes ? match_au(plugins, *au->codes) : nullptr;
        if (p == nullptr) p = au_by_name(plugins, fm.plugin);
        if (p == nullptr) continue;
        out.push_back(file_ref(file, *p, "aupreset", "aupreset", au->name.empty() ? stem : au->name, folder,
                               {}, std::nullopt));
      } else if (const auto* v3 = std::get_if<Vst3>(&*found)) {
        const PluginEntry* p = match_vst3(plugins, v3->unique_id);
        // A folder match of another format is not accepted here, unlike for fxp, fxb and nksf
        // files.
        if (p == nullptr && fm.plugin != nullptr && fm.plugin->format == "VST3") p = fm.plugin;
        if (p == nullptr) continue;
        out.push_back(file_ref(file, *p, "vstpreset", "vstpreset", stem, folder, {}, std::nullopt));
      } else if (const auto* fx = std::get_if<Fx>(&*found)) {
        const PluginEntry* p = match_vst2(plugins, fx->vst2_id);
        if (p == nullptr) p = fm.plugin;
        if (p == nullptr) continue;
        if (ext == "fxp") {
          const bool named = !fx->names.empty() && !fx->names[0].empty();
          out.push_back(
              file_ref(file, *p, "fxp", "fxp", named ? fx->names[0] : stem, folder, {}, std::nullopt));
        } else if (fx->names.size() < 2) {
          // A bank with one program or none is listed once under the file's name, as program 0.
          out.push_back(file_ref(file, *p, "fxb", "fxb", stem, folder, {}, 0));
        } else {
          // A larger bank becomes a folder of its own, with one preset for each program. Unnamed
          // programs are numbered from 1 while the stored index starts at 0: the third in
          // "Bank.fxb" is "Bank 3" with program 2.
          std::vector<std::string> bank_folder = folder;
          bank_folder.push_back(stem);
          for (std::size_t i = 0; i < fx->names.size(); ++i) {
            const std::string name = fx->names[i].empty() ? stem + " " + std::to_string(i + 1) : fx->names[i];
            out.push_back(file_ref(file, *p, "fxb", "fxb", name, bank_folder, {}, i));
          }
        }
      } else if (const auto* nks = std::get_if<Nks>(&*found)) {
        // Tries the ids in turn, VST3, VST2, then AU, and stops at the first that matches; the
        // folder is the last resort.
        const PluginEntry* p = nullptr;
        if (nks->vst3_uid) {
          const auto& w = *nks->vst3_uid;
          p = match_vst3(plugins, formats::vst3_words_id(w[0], w[1], w[2], w[3]));
        }
        if (p == nullptr && nks->vst2_id) p = match_vst2(plugins, *nks->vst2_id);
        if (p == nullptr && nks->au) p = prefer_vst3(plugins, match_au(plugins, *nks->au));
        if (p == nullptr) p = fm.plugin;
        if (p == nullptr) continue;
        // The file's own bank names take the place of the disk folders when it has any.
        out.push_back(file_ref(file, *p, "nksf", "nksf", nks->name.empty() ? stem : nks->name,
                               nks->bank_chain.empty() ? folder : nks->bank_chain, nks->tags, std::nullopt));
      }
    }
  }
  for (const std::string& key : raw_order) {
    RawGroup& g = raw[key];
    // An unknown extension counts as a preset format only if the plugin has at least three
    // different files with it; one or two are more likely stray files.
    if (g.files.size() < 3) continue;
    for (PresetRef& r : g.refs) out.push_back(std::move(r));
  }
  // Only now, since the loop above still looks up the old entries.
  cache.files = std::move(seen);
  struct Keyed {
    std::string plugin, folder, name;
    std::size_t index;
  };
  // Lowered texts are worked out once for each preset rather than at every comparison. `index`
  // leads back to `out`, which the comparison also reads, so nothing may be moved out of it before
  // the sort is done.
  std::vector<Keyed> keys;
  keys.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    keys.push_back({util::unicode_lower(out[i].plugin), joined_lower(out[i].folder),
                    util::unicode_lower(out[i].name), i});
  std::stable_sort(keys.begin(), keys.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.plugin != b.plugin) return a.plugin < b.plugin;
    if (out[a.index].source != out[b.index].source) return out[a.index].source < out[b.index].source;
    if (a.folder != b.folder) return a.folder < b.folder;
    return a.name < b.name;
  });
  std::vector<PresetRef> sorted;
  sorted.reserve(out.size());
  for (const Keyed& k : keys) {
    // A file reached from two roots gives the same id twice. Only the last one kept is compared,
    // so this works for repeats that sort next to each other.
    if (!sorted.empty() && sorted.back().id == out[k.index].id) continue;
    sorted.push_back(std::move(out[k.index]));
  }
  return sorted;
}

}  // namespace presets::sources

namespace presets {

// The list returned is shared and constant: a caller can go on using it after a later scan has put
// a new one in the cache. Nothing here locks `cache`, so calls that share one must not overlap.
std::shared_ptr<const std::vector<PresetRef>> roots(sources::FileCache& cache,
                                                    std::span<const std::string> extra,
                                                    std::span<const PluginEntry> plugins, bool refresh) {
  std::vector<Root> list = user_folders();
  for (const std::string& e : extra) {
    const std::string folder = engine::shellexpand(e);
    // Added after the standard folders and not checked against them, so an extra folder may lie
    // inside another root and its files be met twice.
    if (is_dir(folder)) list.push_back({folder, k_extra_depth});
  }
  // Everything that should force a new scan goes into this text: folders, depths and plugin uids,
  // in their order.
  std::string inputs;
  for (const Root& r : list) inputs += path_text(r.folder) + '\t' + std::to_string(r.depth) + '\n';
  for (std::size_t i = 0; i < plugins.size(); ++i) inputs += (i > 0 ? "," : "") + plugins[i].uid;
  const std::uint64_t hash = fnv1a64(inputs);
  const auto now = std::chrono::steady_clock::now();
  // All conditions must hold: 299 s after the last scan the list is reused, at 300 s it is built
  // again. A refresh skips the list but still profits from the readings of unchanged files.
  if (cache.entries && cache.last && now - *cache.last < k_cache_life && !refresh &&
      hash == cache.inputs_hash)
    return cache.entries;
  cache.entries = std::make_shared<const std::vector<PresetRef>>(sources::discover(list, plugins, cache));
  // Built from the new list, so it has to be replaced together with `entries`.
  cache.keys = std::make_shared<const search::KeyIndex>(*cache.entries);
  // Taken before the scan began, so the time spent scanning counts towards the list's age.
  cache.last = now;
  cache.inputs_hash = hash;
  cache.roots.clear();
  for (const Root& r : list) cache.roots.push_back(path_text(r.folder));
  return cache.entries;
}

}  // namespace presets
