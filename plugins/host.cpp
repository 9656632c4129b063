/*
 * Turns a scan cache on disk into the engine's plugin list, refreshes it by scanning, and loads
 * plugins either in this process or through a helper process. install_at comes first: it
 * initialises the native layer, reads the cache and hands the engine a Host and the main-thread
 * pump. Scans replace the list and report their progress as they run, while loads read the list
 * only for names and the instrument flag. The list, the scan progress and the one prepared plugin
 * each have their own mutex, and no method here holds two of them at once.
 */
#include "plugins/host.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/engine/engine.h"
#include "engine/library/atomic_write.h"
#include "engine/platform/folders.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"
#include "host/main_jobs.h"
#include "host/plugin.h"
#include "host/scan/driver.h"
#include "native/ah.h"
#include "plugins/crashlog.h"
#include "plugins/hosted.h"
#include "plugins/isolated.h"
#include "plugins/presets/lab.h"

namespace plugins {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The parent folder matters too: install_at looks for the skip rules and the crash log beside this
// file.
fs::path cache_path() { return platform::user_settings_dir() / "plugins.json"; }

// Name and vendor must both match, ignoring case: "Echo" by "Abc" in another format goes when a
// VST3 "ECHO" by "abc" exists, but stays if the vendors differ. Two VST3 entries with equal names
// both stay.
std::vector<host::PluginInfo> to_list(std::vector<host::PluginInfo> cached) {
  // A plugin installed in both formats is listed once, as VST3.
  std::set<std::pair<std::string, std::string>> vst3;
  for (const host::PluginInfo& p : cached)
    if (p.format == "VST3") vst3.emplace(util::unicode_lower(p.name), util::unicode_lower(p.vendor));
  std::erase_if(cached, [&](const host::PluginInfo& p) {
    return p.format != "VST3" && vst3.contains({util::unicode_lower(p.name), util::unicode_lower(p.vendor)});
  });
  // Stable, so plugins whose names differ only in case keep their cache order.
  std::stable_sort(cached.begin(), cached.end(), [](const host::PluginInfo& a, const host::PluginInfo& b) {
    return util::unicode_lower(a.name) < util::unicode_lower(b.name);
  });
  return cached;
}

void main_pump() { host::drain_main_calls(); }

// lab_ is built from the members because the parameters have already been moved from. Members
// initialise in declaration order, so the class must declare cache_, skip_ and crashes_ before
// lab_.
Host::Host(fs::path cache, std::vector<std::string> skip, std::shared_ptr<crashlog::CrashLog> crashes,
           std::vector<host::PluginInfo> list)
    : cache_(std::move(cache)),
      skip_(std::move(skip)),
      crashes_(std::move(crashes)),
      lab_(std::make_shared<presets::Lab>(cache_, skip_, crashes_)),
      list_(std::move(list)) {}

// Returns a copy, so a caller can walk it while a scan on another thread replaces the list.
std::vector<host::PluginInfo> Host::list() {
  std::lock_guard lock(list_mutex_);
  return list_;
}

util::Result<std::vector<host::PluginInfo>> Host::scan() { return scan_opts(false); }

util::Result<std::vector<host::PluginInfo>> Host::scan_opts(bool retry_failed) {
  {
    // The lock ends before the scan starts, since the progress callback takes the same mutex.
    std::lock_guard lock(progress_mutex_);
    progress_ = Progress{};
  }
  host::scan::ScanOptions options;
  options.skip = skip_;
  options.retry_failed = retry_failed;
  auto report = host::scan::scan_with(cache_, options,
                                      [this](std::size_t done, std::size_t total, const std::string& f) {
                                        std::lock_guard lock(progress_mutex_);
                                        progress_ = Progress{done, total, f};
                                      });
  {
    std::lock_guard lock(progress_mutex_);
    // Cleared before the result is checked, so a failed scan also stops counting as running. The
    // old list then stays in place.
    progress_.reset();
  }
  if (!report) return util::fail(report.error());
  std::vector<host::PluginInfo> fresh = to_list(report->plugins);
  std::lock_guard lock(list_mutex_);
  list_ = fresh;
  return fresh;
}

util::Result<std::vector<host::PluginInfo>> Host::rescan(bool retry_failed,
                                                         std::optional<std::string_view> retry) {
  // No retry text and an empty one both mean a plain scan.
  const std::string part = retry ? util::unicode_lower(*retry) : std::string();
  if (part.empty()) return scan_opts(retry_failed);
  std::ifstream in(cache_, std::ios::binary);
  if (!in) return util::fail("there is no scan to retry from yet");
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::ordered_json doc = util::read_json<nlohmann::ordered_json>(text.str());
  if (!doc.is_object() || !doc.contains("files") || !doc["files"].is_object()) {
    return util::fail("the scan cache has no file list");
  }
  std::vector<std::string> picked;
  for (const auto& [key, entry] : doc["files"].items()) {
    // An entry without a status counts as failed. With the text "ECHO", a key ending in
    // "MyEcho.vst3" is picked if its status is anything but "ok".
    const bool ok = entry.is_object() && entry.contains("status") && entry["status"] == "ok";
    if (!ok && util::unicode_lower(key).find(part) != std::string::npos) picked.push_back(key);
  }
  if (picked.empty()) return util::fail("no failed plugin file matches '" + part + "'");
  // Erased in a second pass, because erasing while walking the object would invalidate the
  // iteration.
  for (const std::string& key : picked) doc["files"].erase(key);
  // The trimmed cache must be on disk before the scan, which works from the path; if writing
  // fails, no scan runs.
  if (auto written = library::write_atomic(cache_, doc.dump()); !written) return util::fail(written.error());
  return scan_opts(retry_failed);
}

std::shared_ptr<::presets::PresetHost> Host::preset_host() { return lab_; }

std::vector<host::scan::FailedPlugin> Host::failed_files(const fs::path& cache) {
  return host::scan::Cache::load(cache).failed();
}

Json Host::status() {
  Json fail = Json::array();
  for (const host::scan::FailedPlugin& f : failed_files(cache_)) {
    fail.push_back({{"format", f.format}, {"id", f.id}, {"status", f.status}, {"detail", f.detail}});
  }
  // Stays null when the cache file can't be examined; otherwise it is the file's modification time
  // in seconds.
  Json scanned_at = nullptr;
  struct stat st {};
  if (::stat(cache_.c_str(), &st) == 0) scanned_at = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  Json out = {{"fail", fail}, {"scanned_at", scanned_at}, {"skip_rules", skip_.size()}};
  // Taken only after the file reads, so a running scan's callback doesn't wait for them.
  std::lock_guard lock(progress_mutex_);
  out["scanning"] = progress_.has_value();
  out["progress"] =
      progress_ ? Json{{"done", progress_->done}, {"total", progress_->total}, {"file", progress_->file}}
                : Json();
  return out;
}

// Hands out the prepared plugin, with its state already set, if every compared setting matches
// exactly. A mismatch loads afresh and leaves the prepared one waiting.
util::Result<std::shared_ptr<engine::ExtPlugin>> Host::load_with(std::string_view uid,
                                                                 std::uint32_t max_block,
                                                                 const engine::LoadOptions& options,
                                                                 double sample_rate) {
  {
    std::lock_guard lock(prepared_mutex_);
    if (prepared_ && prepared_->uid == uid && prepared_->max_block == max_block &&
        prepared_->options.name == options.name && prepared_->options.isolate == options.isolate &&
        prepared_->sample_rate == sample_rate) {
      std::shared_ptr<engine::ExtPlugin> plugin = std::move(prepared_->plugin);
      // The slot must be emptied, or the next matching call would get the moved-from null pointer.
      prepared_.reset();
      return plugin;
    }
  }
  return load_fresh(uid, max_block, options, sample_rate);
}

// Loads ahead of time, without holding the lock during the load. There is one slot, so a later
// call replaces an unclaimed plugin; a failed load leaves the slot as it was.
void Host::prepare(std::string_view uid, std::uint32_t max_block, const engine::LoadOptions& options,
                   double sample_rate, std::span<const std::uint8_t> state) {
  auto loaded = load_fresh(uid, max_block, options, sample_rate);
  if (!loaded || !*loaded) return;
  (*loaded)->set_state(state);
  // The cast gives null for a plugin in the helper process, which skips this step.
  if (auto* in_process = dynamic_cast<Hosted*>(loaded->get())) in_process->expect_state(state);
  std::lock_guard lock(prepared_mutex_);
  prepared_ = Prepared{std::string(uid), max_block, options, sample_rate, std::move(*loaded)};
}

util::Result<std::shared_ptr<engine::ExtPlugin>> Host::load_fresh(std::string_view uid,
                                                                  std::uint32_t max_block,
                                                                  const engine::LoadOptions& options,
                                                                  double sample_rate) {
  bool isolate = options.isolate;
  // Only the exact value "0" has an effect: it forces loading in this process. No value can turn
  // isolation on.
  if (const char* env = std::getenv("TEMBRIX_ISOLATE"); env != nullptr && std::string_view(env) == "0") {
    isolate = false;
  }
  // Without a helper program, even an isolated request loads in this process.
  if (isolate && isolated::helper_path()) {
    std::string name = options.name;
    bool instrument = false;
    // The caller's name wins, then the listed one, then "Plugin". A uid not in the list leaves
    // instrument false.
    for (const host::PluginInfo& p : list()) {
      if (p.uid != uid) continue;
      if (name.empty()) name = p.name;
      instrument = p.is_instrument;
    }
    if (name.empty()) name = "Plugin";
    auto opened = isolated::Isolated::open(uid, name, instrument, max_block, crashes_, sample_rate);
    if (!opened) return util::fail(opened.error());
    return std::shared_ptr<engine::ExtPlugin>(std::move(*opened));
  }
  auto loaded = host::Plugin::load(uid, max_block, sample_rate);
  if (!loaded) return util::fail(loaded.error());
  return std::shared_ptr<engine::ExtPlugin>(std::make_shared<Hosted>(std::move(*loaded)));
}

util::Result<std::size_t> install_at(engine::Engine& engine, const fs::path& cache) {
  // Done before anything is registered, so on failure the engine is left untouched.
  if (ah_init(0) != 0) return util::fail("tembrix-host: init() must be called on the process main thread");
  std::error_code ec;
  fs::create_directories(cache.parent_path(), ec);
  std::vector<std::string> skip = host::scan::read_skip_rules(cache.parent_path() / "scan-skip.txt");
  std::vector<host::PluginInfo> list = to_list(host::scan::Cache::load(cache).plugins);
  // Counted now because the list is moved into the Host below.
  const std::size_t n = list.size();
  engine.set_main_pump(&main_pump);
  auto crashes = crashlog::CrashLog::open(cache.parent_path() / "plugin-crashes.json");
  engine.set_plugin_host(std::make_shared<Host>(cache, std::move(skip), std::move(crashes), std::move(list)));
  return n;
}

}  // namespace plugins

namespace plugins {

// A failure is only printed; the program carries on without a plugin host.
void install_for_app(engine::Engine& engine) {
  auto installed = install_at(engine, cache_path());
  if (installed) {
    std::fprintf(stderr, "tembrix: plugin host ready, %zu plugins known\n", *installed);
  } else {
    std::fprintf(stderr, "tembrix: plugin host unavailable: %s\n", installed.error().c_str());
  }
}

void set_main_waker(std::function<void()> wake) { host::set_main_waker(std::move(wake)); }

// Draining comes second, so calls queued while the message loop ran are handled in the same round.
void pump_main(int ms) {
  ah_run_message_loop(ms);
  host::drain_main_calls();
}

}  // namespace plugins
