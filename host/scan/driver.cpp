/*
 * Keeps a cache of scan verdicts in step with the plugin files on disk and builds a report from
 * it. scan_with first turns a leftover marker into a "crashed" entry, then prunes entries whose
 * file is no longer listed, picks the files to open, and opens them one at a time in a helper or
 * in this process. merge_scan folds each outcome into the cache, which is the state all steps
 * share. The report is read from the cache at the end, so it also covers files that were not
 * opened this time.
 */
#include "host/scan/driver.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/util/unicode.h"
#include "host/scan/scan_one.h"
#include "native/ah.h"

namespace host::scan {
namespace {

namespace fs = std::filesystem;

std::string plugin_key(const PluginInfo& p) { return p.format + "|" + p.path; }

// One optional sign, then decimal digits; anything else reads as 0.
std::int64_t read_stamp(std::string_view s) {
  // from_chars accepts a minus but no plus, so the plus is removed here: "+12" gives 12, while
  // "+-5" is refused as two signs and "12x" fails the end check, both giving 0.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return 0;
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// Runs before a file's new plugins are added, so a rescan replaces the old ones instead of
// doubling them.
void drop_plugins_of(Cache& cache, const std::string& key) {
  std::erase_if(cache.plugins, [&](const PluginInfo& p) { return plugin_key(p) == key; });
}

// Folds one file's outcome into the cache, saves it and reports progress.
util::Status merge_scan(const fs::path& cache_path, Cache& cache, ScanReport& report, const FileRef& f,
                        Outcome o, std::size_t position, std::size_t total, const Progress& progress) {
  const std::string key = f.key();
  drop_plugins_of(cache, key);
  FileEntry entry{f.stamp, "ok", ""};
  if (o.kind == Outcome::Kind::Found && !o.plugins.empty()) {
    for (PluginInfo& p : o.plugins) {
      // plugin_key must give the file's key again, or a later drop or prune would miss these
      // plugins.
      p.path = f.id;  // the plugins of a file share its key
      if (p.format == "AU") p.uid = "AU|" + f.id;
      cache.plugins.push_back(std::move(p));
    }
  } else if (o.kind == Outcome::Kind::Found) {
    entry.status = "unavailable";
    entry.detail = "no plugin could be opened (not licensed / activated, or not built for this CPU)";
  } else {
    entry.status = o.kind == Outcome::Kind::Crashed ? "crashed" : "unavailable";
    entry.detail = o.detail;
  }
  // Failures met in this run only; report.failed is filled later from the whole cache.
  if (entry.status != "ok")
    report.new_failures.push_back(FailedPlugin{f.format, f.id, entry.status, entry.detail});
  cache.files[key] = entry;
  // Saved per file so that verdicts already reached survive if the program dies on a later one.
  if (auto saved = cache.save(cache_path); !saved) return saved;
  if (progress) progress(position, total, f.id);
  return {};
}

}  // namespace

std::optional<fs::path> sibling_helper(const fs::path& self) {
  std::error_code ec;
  if (!self.has_parent_path()) return std::nullopt;
  for (const fs::path& candidate :
       {self.parent_path() / "tembrix-plugin-scan", self.parent_path() / ".." / "tembrix-plugin-scan"}) {
    if (!fs::is_regular_file(candidate, ec)) continue;
    // The second test catches the same file reached by another path. Returning this program here
    // would bypass the HELPER_MODE_READY check in find_helper.
    if (candidate == self || fs::equivalent(candidate, self, ec)) continue;
    return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_helper(const std::optional<fs::path>& given) {
  if (given) return given;
  if (const char* env = std::getenv("TEMBRIX_SCAN_HELPER"); env != nullptr) return fs::path(env);
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  if (auto sibling = sibling_helper(self)) return sibling;
  // Pairs with the release store in run_scan_helper_if_requested. Until that has run, nothing
  // shows that this program would answer the scan arguments instead of starting as usual.
  if (HELPER_MODE_READY.load(std::memory_order_acquire)) return self;
  return std::nullopt;
}

util::Result<ScanReport> scan_with(const fs::path& cache_path, const ScanOptions& options,
                                   const Progress& progress) {
  Cache cache = Cache::load(cache_path);
  const fs::path marker = fs::path(cache_path.string() + ".pedal");
  // The marker exists here when an in-process scan ended before removing it. Each line is
  // "<stamp>, tab, <key>", split at the first tab, so a key may itself hold tabs.
  if (std::ifstream in(marker, std::ios::binary); in) {
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      const std::string key = line.substr(tab + 1);
      drop_plugins_of(cache, key);
      // Keeping the stamp from the marker lets the file compare as unchanged below, so it is not
      // opened again until it changes or retry_failed is set.
      cache.files[key] = FileEntry{read_stamp(std::string_view(line).substr(0, tab)), "crashed",
                                   "host process died while scanning this plugin"};
    }
    in.close();
    // Saved before the marker is removed: if saving fails, the marker stays and the crash is
    // recorded by a later scan.
    if (auto saved = cache.save(cache_path); !saved) return util::fail(saved.error());
    std::error_code ec;
    fs::remove(marker, ec);
  }
  // Checked after the marker is handled, so a crash is recorded even when this scan cannot go on.
  if (ah_is_initialized() == 0)
    return util::fail("tembrix-host: call init() on the main thread before scanning");
  const std::vector<FileRef> files = list_files(options.folders ? *options.folders : vst3_folders());
  std::set<std::string> listed, skipped;
  for (const FileRef& f : files) {
    listed.insert(f.key());
    if (f.matches_skip(options.skip)) skipped.insert(f.key());
  }
  // Skipped files are in listed too, so their cached verdicts survive until they are scanned
  // again.
  std::erase_if(cache.files, [&](const auto& e) { return !listed.contains(e.first); });
  std::erase_if(cache.plugins, [&](const PluginInfo& p) { return !listed.contains(plugin_key(p)); });
  std::vector<const FileRef*> todo;
  for (const FileRef& f : files) {
    if (skipped.contains(f.key())) continue;
    auto it = cache.files.find(f.key());
    // With a cached stamp of 100, a file now at 101 is opened again; one still at 100 is left
    // alone, unless it failed before and retry_failed is set.
    if (it == cache.files.end() || it->second.stamp != f.stamp ||
        (options.retry_failed && it->second.status != "ok")) {
      todo.push_back(&f);
    }
  }
  const std::optional<fs::path> helper = find_helper(options.helper);
  ScanReport report;
  report.files = files.size();
  report.scanned = todo.size();
  report.skipped = skipped.size();
  report.out_of_process = helper.has_value();
  // Refused only when there is work to do: with nothing to open, the report can be made on any
  // thread.
  if (!helper && !todo.empty() && ah_is_main_thread() == 0) {
    return util::fail(
        "tembrix-host: no scan helper available, and an in-process scan must run on the main thread");
  }
  for (std::size_t i = 0; i < todo.size(); ++i) {
    const FileRef& f = *todo[i];
    Outcome o;
    if (helper) {
      o = scan_out_of_process(*helper, f, options.limit);
    } else {
      {
        // The inner block closes the stream, and so writes out its buffer, before the plugin is
        // opened; text still in the buffer would be lost if the plugin ended the process.
        std::ofstream m(marker, std::ios::binary | std::ios::trunc);
        m << f.stamp << '\t' << f.key() << '\n';
        if (!m) return util::fail(marker.string() + ": " + std::strerror(errno));
      }
      if (auto problem = arch_problem(f)) {
        o.kind = Outcome::Kind::Unavailable;
        o.detail = std::move(*problem);
      } else {
        o = scan_here(f);
      }
      std::error_code ec;
      // The file did not bring the process down, so the marker must go, or the next scan would
      // record it as crashed.
      fs::remove(marker, ec);
    }
    if (auto merged = merge_scan(cache_path, cache, report, f, std::move(o), i + 1, todo.size(), progress);
        !merged) {
      return util::fail(merged.error());
    }
  }
  // Rescanned plugins were appended at the end, so the order is restored before the last save:
  // name without regard to case, then format, then uid.
  std::stable_sort(cache.plugins.begin(), cache.plugins.end(), [](const PluginInfo& a, const PluginInfo& b) {
    const std::string la = util::unicode_lower(a.name), lb = util::unicode_lower(b.name);
    if (la != lb) return la < lb;
    if (a.format != b.format) return a.format < b.format;
    return a.uid < b.uid;
  });
  if (auto saved = cache.save(cache_path); !saved) return util::fail(saved.error());
  for (FailedPlugin& f : cache.failed()) {
    // Skipped files stay in the cache but are left out of the report, here and in the plugin list
    // below.
    if (!skipped.contains(f.format + "|" + f.id)) report.failed.push_back(std::move(f));
  }
  for (const PluginInfo& p : cache.plugins) {
    if (!skipped.contains(plugin_key(p))) report.plugins.push_back(p);
  }
  return report;
}

}  // namespace host::scan
