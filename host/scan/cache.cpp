/*
 * Keeps the scan cache on disk, reads the skip rules and lists the installed bundles. Loading is
 * all or nothing: the small readers throw Bad at the first field that does not fit, and
 * Cache::load turns that into an empty cache. Saving writes a complete temporary file and renames
 * it. A FileRef and its cache entry are tied by the key "<format>|<id>", which Cache::failed takes
 * apart again.
 */
#include "host/scan/cache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/platform/folders.h"
#include "engine/util/errno_text.h"
#include "engine/util/unicode.h"
#include "host/plugin.h"

namespace host::scan {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The readers below throw on a missing key, a wrong type or a number out of range; the cache
// that meets one reads as empty.
struct Bad {};

// Checks for an object first, so that a list or a number where a record should stand ends as Bad
// as well.
const Json& need(const Json& o, const char* key) {
  if (!o.is_object()) throw Bad{};
  const auto it = o.find(key);
  if (it == o.end()) throw Bad{};
  return *it;
}

std::string text_of(const Json& v) {
  if (!v.is_string()) throw Bad{};
  return v.get<std::string>();
}

// -1 and 1.0 are not unsigned numbers to the parser and are refused; 4294967296 is refused by the
// range test instead of wrapping to 0.
std::uint32_t u32_of(const Json& v) {
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffu) throw Bad{};
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

// Numbers from 0 up are held as unsigned and must fit a signed 64-bit value. The second test
// excludes unsigned numbers, so 9223372036854775808 reaches the throw and does not wrap to a
// negative stamp.
std::int64_t i64_of(const Json& v) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  throw Bad{};
}

bool flag_of(const Json& v) {
  if (!v.is_boolean()) throw Bad{};
  return v.get<bool>();
}

PluginInfo plugin_from(const Json& o) {
  PluginInfo p;
  p.uid = text_of(need(o, "uid"));
  p.name = text_of(need(o, "name"));
  p.vendor = text_of(need(o, "vendor"));
  p.format = text_of(need(o, "format"));
  p.category = text_of(need(o, "category"));
  p.is_instrument = flag_of(need(o, "is_instrument"));
  p.num_inputs = u32_of(need(o, "num_inputs"));
  p.num_outputs = u32_of(need(o, "num_outputs"));
  p.path = text_of(need(o, "path"));
  // The only optional field: without it the record keeps its default version, but one that is
  // present must be a text.
  if (const auto it = o.find("version"); it != o.end()) p.version = text_of(*it);
  return p;
}

// Declared order, as the record lists its fields.
nlohmann::ordered_json plugin_to(const PluginInfo& p) {
  return nlohmann::ordered_json{{"uid", p.uid},
                                {"name", p.name},
                                {"vendor", p.vendor},
                                {"format", p.format},
                                {"category", p.category},
                                {"is_instrument", p.is_instrument},
                                {"num_inputs", p.num_inputs},
                                {"num_outputs", p.num_outputs},
                                {"path", p.path},
                                {"version", p.version}};
}

std::string trim(std::string_view s) { return std::string(util::unicode_trim(s)); }

}  // namespace

// The three texts are joined with newlines so that a rule cannot match across the end of one and
// the start of the next. A rule " Synth " matches "/usr/lib/vst3/MySynth.vst3".
bool FileRef::matches_skip(const std::vector<std::string>& rules) const {
  const std::string text = util::unicode_lower(id + "\n" + bundle + "\n" + name);
  for (const std::string& rule : rules) {
    const std::string r = util::unicode_lower(trim(rule));
    // An empty rule would be found in every text and skip every file.
    if (!r.empty() && text.find(r) != std::string::npos) return true;
  }
  return false;
}

Cache Cache::load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  // A key given twice anywhere makes the file unreadable.
  const util::Result<Json> doc = read_json_strict(text.str());
  if (!doc) return {};
  try {
    Cache c;
    c.version = u32_of(need(*doc, "version"));
    // Tested before the lists are read, so a file with another version number is not interpreted
    // any further.
    if (c.version != 1) return {};
    // A missing "plugins" or "files" is accepted and leaves that part empty; one of the wrong kind
    // empties the whole result, including what was read before it.
    if (auto it = doc->find("plugins"); it != doc->end()) {
      if (!it->is_array()) return {};
      for (const Json& p : *it) c.plugins.push_back(plugin_from(p));
    }
    if (auto it = doc->find("files"); it != doc->end()) {
      if (!it->is_object()) return {};
      for (const auto& [key, e] : it->items()) {
        FileEntry entry{i64_of(need(e, "stamp")), text_of(need(e, "status")), ""};
        if (const auto d = e.find("detail"); d != e.end()) entry.detail = text_of(*d);
        c.files[key] = std::move(entry);
      }
    }
    return c;
  } catch (const Bad&) {
    return {};
  }
}

util::Status Cache::save(const fs::path& path) const {
  nlohmann::ordered_json doc;
  doc["version"] = version;
  doc["plugins"] = nlohmann::ordered_json::array();
  for (const PluginInfo& p : plugins) doc["plugins"].push_back(plugin_to(p));
  doc["files"] = nlohmann::ordered_json::object();
  for (const auto& [key, e] : files) {
    doc["files"][key] =
        nlohmann::ordered_json{{"stamp", e.stamp}, {"status", e.status}, {"detail", e.detail}};
  }
  const fs::path folder = path.parent_path();
  std::error_code ec;
  // A bare file name has an empty parent, and a file directly under "/" has the root, whose
  // filename is empty; neither needs creating. A folder that already exists is no error.
  if (!folder.empty() && !folder.filename().empty()) fs::create_directories(folder, ec);
  if (ec) return util::fail(folder.string() + ": " + ec.message());
  // "plugins.json" is written as "plugins.tmp<pid>" beside it and renamed into place.
  fs::path temporary = path;
  // The process id keeps two processes that save at the same time out of each other's file. It
  // lies in the target's folder because rename cannot move a file to another file system.
  temporary.replace_extension(".tmp" + std::to_string(static_cast<long>(::getpid())));
  // Paths and plugin names may hold bytes that are not UTF-8. The replace handler writes a
  // replacement character for them, where the default would throw.
  const std::string text = doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return util::fail(temporary.string() + ": " + util::errno_text(errno));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a full disk may show up only now. The stream must
    // be tested after this and before the rename, or a cut-off file could replace a good one.
    out.close();
    if (!out) return util::fail(temporary.string() + ": " + util::errno_text(errno));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    return util::fail(path.string() + ": " + util::errno_text(errno));
  return {};
}

std::vector<FailedPlugin> Cache::failed() const {
  std::vector<FailedPlugin> out;
  for (const auto& [key, e] : files) {
    if (e.status == "ok") continue;
    // Split at the first bar only, as a path may hold more: "VST3|/a|b.vst3" gives format "VST3"
    // and id "/a|b.vst3". A key without a bar becomes the id, with an empty format.
    const auto bar = key.find('|');
    FailedPlugin f;
    if (bar == std::string::npos) {
      f.id = key;
    } else {
      f.format = key.substr(0, bar);
      f.id = key.substr(bar + 1);
    }
    f.status = e.status;
    f.detail = e.detail;
    out.push_back(std::move(f));
  }
  return out;
}

// A file that cannot be opened gives no rules. "#" marks a comment only at the start of a trimmed
// line; "foo # bar" is one rule as a whole.
std::vector<std::string> read_skip_rules(const fs::path& path) {
  std::vector<std::string> rules;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::string rule = trim(line);
    if (rule.empty() || rule.front() == '#') continue;
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::vector<fs::path> vst3_folders() {
  std::vector<fs::path> out;
  // The variable replaces the standard folders as soon as it is set, even when empty, which gives
  // no folders at all. Empty parts are passed over: "/a::/b" gives two folders.
  if (const char* env = std::getenv("TEMBRIX_VST3_PATH"); env != nullptr) {
    std::stringstream list(env);
    std::string part;
    while (std::getline(list, part, ':')) {
      if (!part.empty()) out.emplace_back(part);
    }
    return out;
  }
  if (auto home = platform::home_dir()) out.push_back(*home / ".vst3");
  out.emplace_back("/usr/lib/vst3");
  out.emplace_back("/usr/local/lib/vst3");
  return out;
}

// A folder that is missing or fails during the walk ends only its own search; the next one is
// still read. Folders that overlap, such as "/a" and "/a/b", list a bundle once, at its first
// sighting.
std::vector<FileRef> list_files(const std::vector<fs::path>& folders) {
  std::vector<FileRef> out;
  std::set<std::string> seen;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      // A directory named just ".vst3" has no extension by the rules of std::filesystem, so it is
      // searched and not taken for a bundle.
      if (p.extension() != ".vst3") continue;
      it.disable_recursion_pending();  // a bundle's insides are no further plugins
      FileRef f;
      f.format = "VST3";
      f.id = p.string();
      f.bundle = f.id;
      std::error_code tec;
      const auto time = fs::last_write_time(p, tec);
      if (!tec) {
        // The file clock may count from another epoch than 1970, so the time is converted to the
        // system clock before it becomes milliseconds. When the time cannot be read, the file is
        // still listed, with stamp 0.
        const auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
        f.stamp = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
      }
      if (seen.insert(f.key()).second) out.push_back(std::move(f));
    }
  }
  return out;
}

}  // namespace host::scan
