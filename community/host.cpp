/*
 * Merges sandboxed plugins found on disk with those of a wrapped plugin host. A refresh walks the
 * folder and builds list entries from the manifests, or from the module itself when no manifest
 * can be read. Opening an id looks it up in the last found list, reads the module from disk,
 * starts it and publishes its parameter table. Two pieces of state are process-wide, each under
 * its own mutex: the installed host, which the free `refresh` uses, and the tables, which `specs`
 * reads. `install_from` has to run before the free `refresh` can find anything.
 */
#include "community/host.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "community/manifest.h"
#include "community/plugin.h"
#include "engine/dsp/param_spec.h"
#include "engine/engine/engine.h"
#include "engine/library/atomic_write.h"
#include "engine/util/utf8.h"
#include "plugins/host.h"
#include "sandbox/module.h"

namespace community {

namespace fs = std::filesystem;

namespace {

// The text with each malformed UTF-8 byte replaced by U+FFFD; `clean` says whether it had none.
std::string valid_utf8(std::string_view text, bool* clean = nullptr) {
  std::string out;
  bool ok = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t cp = util::next_code_point(text, pos);
    // A genuine U+FFFD in the text takes three bytes, so a replacement character that advanced
    // `pos` by only one marks a malformed byte.
    if (cp == util::k_replacement_char && pos == at + 1) ok = false;
    util::append_utf8(out, cp);
  }
  if (clean) *clean = ok;
  return out;
}

// An empty file gives an empty vector, not nullopt; `error` is written only on failure.
std::optional<std::vector<std::uint8_t>> read_bytes(const fs::path& path, std::string* error = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = std::error_code(errno, std::generic_category()).message();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    if (error) *error = "read error";
    return std::nullopt;
  }
  return bytes;
}

// The manifest of a folder without a readable one: the module's own description, read from
// a trial instance (64 frames at 48 kHz); none when the module does not compile or start.
std::optional<Manifest> manifest_from_module(const fs::path& module_path) {
  auto bytes = read_bytes(module_path);
  if (!bytes) return std::nullopt;
  auto module = sandbox::Module::compile(*bytes);
  if (!module) return std::nullopt;
  auto trial = (*module)->instantiate(64, 48000.0f);
  if (!trial) return std::nullopt;
  // The module's description supplies only name and kind. The empty author makes `info_of` show
  // "Community" as the vendor.
  return Manifest{(*trial)->desc().name, (*trial)->desc().kind, "", ""};
}

// The uid comes from the folder name, not the manifest name: a folder "echo" becomes "tmb:echo"
// whatever its manifest says, and renaming the folder changes the id.
host::PluginInfo info_of(const std::string& slug, const Manifest& manifest, const fs::path& module_path) {
  host::PluginInfo info;
  info.uid = std::string(k_uid_prefix) + slug;
  info.name = manifest.name;
  info.vendor = manifest.author.empty() ? "Community" : manifest.author;
  info.format = "Tembrix";
  info.is_instrument = manifest.kind == "instrument";
  info.category = info.is_instrument ? "Instrument" : "Fx";
  info.num_inputs = info.is_instrument ? 0 : 2;
  info.num_outputs = 2;
  info.path = module_path.string();
  return info;
}

// ---- process-wide state: the installed host and the parameter tables ----

std::mutex g_installed_mutex;
std::shared_ptr<Host> g_installed;

// A published table owns the texts its rows point into; tables are never freed, so a span
// handed out stays valid for the whole run.
struct Table {
  std::vector<std::string> texts;  // reserved up front: rows keep views into it
  std::vector<dsp::ParamSpec> rows;
};
std::mutex g_tables_mutex;
std::map<std::string, const Table*, std::less<>> g_tables;

// Reopening a plugin with an unchanged table returns early, so repeated opens do not pile up
// tables. A changed one gets a new table under the same id, while spans handed out earlier keep
// pointing at the old rows.
void publish(std::string_view id, const sandbox::Desc& desc) {
  std::lock_guard lock(g_tables_mutex);
  if (auto it = g_tables.find(id); it != g_tables.end()) {
    const auto& rows = it->second->rows;
    bool same = rows.size() == desc.params.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i) {
      const auto& p = desc.params[i];
      same = rows[i].name == p.name && rows[i].min == p.min && rows[i].max == p.max &&
             rows[i].default_value == p.default_value && rows[i].unit == p.unit;
    }
    if (same) return;
  }
  auto* table = new Table;  // never freed, see above
  // Three texts per parameter. Growing past this capacity would move the strings, and a short
  // string keeps its characters inside the object, so views already stored in `rows` would dangle.
  table->texts.reserve(desc.params.size() * 3);
  for (const auto& p : desc.params) {
    const std::string& name = table->texts.emplace_back(p.name);
    const std::string& unit = table->texts.emplace_back(p.unit);
    const std::string& help = table->texts.emplace_back(p.help);
    table->rows.push_back(dsp::ParamSpec{name, p.min, p.max, p.default_value, unit, help});
  }
  g_tables[std::string(id)] = table;
}

}  // namespace

Host::Host(fs::path folder, std::shared_ptr<engine::PluginHost> inner)
    : folder_(std::move(folder)), inner_(std::move(inner)) {}

std::size_t Host::refresh() {
  std::vector<host::PluginInfo> found;
  std::error_code ec;
  // A folder that cannot be opened sets `ec`, so the loop does not run and the found list becomes
  // empty. An error part way ends the walk and keeps what was found up to then.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path dir = it->path();
    const std::string slug = dir.filename().string();
    bool clean = false;
    (void)valid_utf8(slug, &clean);
    // The folder name becomes part of the uid, which is handled as text, so a name that is not
    // valid UTF-8 is left out of the list.
    if (!clean) continue;
    const fs::path module_path = dir / "plugin.wasm";
    // Separate from `ec`: a subfolder without a module must be skipped, not end the whole walk.
    std::error_code stat_error;
    if (!fs::is_regular_file(fs::status(module_path, stat_error))) continue;
    std::optional<Manifest> manifest;
    if (auto text = read_bytes(dir / "plugin.json")) {
      auto read = read_manifest(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
      if (read) manifest = std::move(*read);
    }
    // Only this path compiles the module. With a readable manifest the module is not tried here,
    // so one that cannot start is still listed and fails later in `open`. Writing the manifest
    // spares the next refresh the trial run.
    if (!manifest) {
      manifest = manifest_from_module(module_path);
      if (!manifest) continue;
      (void)library::write_atomic(dir / "plugin.json",
                                  write_manifest(*manifest));  // a failure still lists it
    }
    found.push_back(info_of(slug, *manifest, module_path));
  }
  found = plugins::to_list(std::move(found));
  const std::size_t count = found.size();
  // Taken only now, after the disk work, so other threads can keep listing and looking up the
  // previous result during a slow scan. The count was read earlier because the next line moves the
  // list away.
  std::lock_guard lock(mutex_);
  found_ = std::move(found);
  return count;
}

std::vector<host::PluginInfo> Host::infos(std::vector<host::PluginInfo> list) {
  std::lock_guard lock(mutex_);
  list.insert(list.end(), found_.begin(), found_.end());
  return list;
}

// Returns a copy of the path, since a concurrent refresh may replace `found_` as soon as the lock
// is released.
std::optional<fs::path> Host::module_of(std::string_view id) {
  std::lock_guard lock(mutex_);
  for (const auto& f : found_)
    if (f.uid == id) return fs::path(f.path);
  return std::nullopt;
}

util::Result<std::shared_ptr<engine::ExtPlugin>> Host::open(std::string_view id, std::uint32_t max_block,
                                                            double sample_rate) {
  auto module_path = module_of(id);
  // A miss triggers one refresh and a second lookup, so a plugin folder added after the last scan
  // opens without an explicit rescan. `refresh` and `module_of` each take the mutex themselves, so
  // it must not be held here.
  if (!module_path) {
    refresh();
    module_path = module_of(id);
  }
  if (!module_path) return util::fail("community plugin '" + std::string(id) + "' is not installed");
  std::string error;
  // The module is read anew on each open, so a replaced "plugin.wasm" takes effect for the next
  // instance, while plugins already open keep their own module.
  auto bytes = read_bytes(*module_path, &error);
  if (!bytes) return util::fail(module_path->string() + ": " + error);
  auto plugin = Plugin::create(*bytes, max_block, static_cast<float>(sample_rate));
  if (!plugin) return util::fail(plugin.error());
  // Published before the plugin is handed out, so `specs` already knows the id when the caller
  // receives it.
  publish(id, (*plugin)->desc());
  return std::shared_ptr<engine::ExtPlugin>(std::move(*plugin));
}

// Uses the list of the last refresh and does not look at the folder; `scan` and `rescan` do.
std::vector<host::PluginInfo> Host::list() {
  return infos(inner_ ? inner_->list() : std::vector<host::PluginInfo>{});
}

util::Result<std::vector<host::PluginInfo>> Host::scan() {
  refresh();
  if (!inner_) return infos({});
  auto inner = inner_->scan();
  // The wrapped host's error is passed on in place of a list, but the refresh above has already
  // updated `found_`, so a later `list` shows the new community plugins.
  if (!inner) return inner;
  return infos(std::move(*inner));
}

util::Result<std::vector<host::PluginInfo>> Host::rescan(bool retry_failed,
                                                         std::optional<std::string_view> retry) {
  refresh();
  if (!inner_) return infos({});
  auto inner = inner_->rescan(retry_failed, retry);
  if (!inner) return inner;
  return infos(std::move(*inner));
}

std::shared_ptr<presets::PresetHost> Host::preset_host() { return engine::preset_host_of(inner_.get()); }

nlohmann::json Host::status() {
  nlohmann::json status = inner_ ? inner_->status() : nlohmann::json::object();
  // Adding a string key to JSON that is neither an object nor null would fail, so any other shape
  // is passed through untouched.
  if (!status.is_object()) return status;
  std::size_t installed = 0;
  {
    std::lock_guard lock(mutex_);
    installed = found_.size();
  }
  // The path is made valid UTF-8 first, because by default the JSON library throws when it writes
  // out a malformed string.
  status["community"] = {{"folder", valid_utf8(folder_.string())}, {"installed", installed}};
  return status;
}

util::Result<std::shared_ptr<engine::ExtPlugin>> Host::load_with(std::string_view uid,
                                                                 std::uint32_t max_block,
                                                                 const engine::LoadOptions& options,
                                                                 double sample_rate) {
  if (uid.size() > k_uid_prefix.size() && uid.starts_with(k_uid_prefix))
    return open(uid, max_block, sample_rate);
  // The bare prefix is kept from the wrapped host too. Found uids have a folder name after the
  // prefix, so this ends in the "not installed" error.
  if (uid == k_uid_prefix) return open(uid, max_block, sample_rate);
  // Checked after the prefix, so community plugins open even when there is no wrapped host.
  if (!inner_) return util::fail(std::string(engine::k_no_plugin_host));
  return inner_->load_with(uid, max_block, options, sample_rate);
}

void Host::prepare(std::string_view uid, std::uint32_t max_block, const engine::LoadOptions& options,
                   double sample_rate, std::span<const std::uint8_t> state) {
  if (uid.starts_with(k_uid_prefix) || !inner_) return;
  inner_->prepare(uid, max_block, options, sample_rate, state);
}

std::size_t install_from(engine::Engine& engine, const fs::path& folder) {
  // The temporary from `lock_state()` ends with this statement, so neither the folder scan nor
  // `set_plugin_host` below runs while it is alive. The host installed at this moment is the one
  // that gets wrapped; a second call would wrap the first community host.
  std::shared_ptr<engine::PluginHost> inner = engine.lock_state()->plugin_host;
  auto host = std::make_shared<Host>(folder, std::move(inner));
  const std::size_t count = host->refresh();
  {
    std::lock_guard lock(g_installed_mutex);
    g_installed = host;
  }
  engine.set_plugin_host(host);
  return count;
}

std::size_t refresh() {
  // Held for the whole rescan, so another rescan or an install waits until it is done.
  std::lock_guard lock(g_installed_mutex);
  return g_installed ? g_installed->refresh() : 0;
}

// An opened plugin without parameters gives an empty span, an id not opened yet gives nullopt. The
// span outlives the lock because tables are never freed.
std::optional<std::span<const dsp::ParamSpec>> specs(std::string_view id) {
  std::lock_guard lock(g_tables_mutex);
  const auto it = g_tables.find(id);
  if (it == g_tables.end()) return std::nullopt;
  return std::span<const dsp::ParamSpec>(it->second->rows);
}

std::optional<fs::path> folder(std::string_view id) {
  if (!id.starts_with(k_uid_prefix) || id.size() == k_uid_prefix.size()) return std::nullopt;
  const std::string_view slug = id.substr(k_uid_prefix.size());
  // `isalnum` depends on the locale and may accept bytes from 0x80 up, hence the extra test. Dots
  // and slashes are refused, so the result is a direct child of the plugins folder: "tmb:my_echo"
  // gives "my_echo", "tmb:../x" gives nullopt.
  for (const char c : slug)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ||
        static_cast<unsigned char>(c) >= 0x80)
      return std::nullopt;
  return plugins_dir() / fs::path(std::string(slug));
}

void install_for_app(engine::Engine& engine) {
  const std::size_t count = install_from(engine, plugins_dir());
  std::fprintf(stderr, "tembrix: %zu community plugins installed\n", count);
}

}  // namespace community
