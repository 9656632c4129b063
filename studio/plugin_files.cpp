/*
 * Reads a plugin's folder from disk for the rest of the studio: its manifest, source, panel and
 * assets, their modification times, and the JSON body of a submission. A missing or damaged file
 * becomes none, null, an empty string or time zero, so callers test values instead of catching
 * exceptions. plugin_slug supplies the naming rule that also decides which slugs outside requests
 * may use.
 */
#include "studio/plugin_files.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/base64/base64.h"
#include "engine/platform/regular_file.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"
#include "studio/session.h"

namespace studio {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> read_file(const fs::path& path) {
  util::Result<std::string> text = platform::read_regular_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Mending replaces bad bytes, so text that comes back unchanged was valid.
bool is_utf8(std::string_view text) { return util::mended_utf8(text) == text; }

namespace {

// Plain ranges keep the test to ASCII whatever the locale.
bool ascii_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// A missing file, an unreadable one and one that does not parse all give null, so callers cannot
// tell them apart.
json read_json(const fs::path& path) {
  std::optional<std::string> text = read_file(path);
  if (!text) return nullptr;
  json value = util::read_json(*text);
  return value.is_discarded() ? json() : value;
}

std::string plugin_slug(std::string_view name) {
  // Lower-cased first: a few letters beyond ASCII fold to ASCII ones (the Kelvin sign to "k",
  // a capital I with dot to "i" and a combining dot); every other character becomes a dash.
  const std::string lower = util::unicode_lower(name);
  std::string out;
  // A dash is only remembered here and written before the next letter or digit. Runs therefore
  // collapse and those at the ends vanish: " Tape -- Wobble!" gives "tape-wobble".
  bool dash = false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    if ((c & 0xC0) == 0x80) continue;  // the rest of a character already replaced
    if (ascii_alnum(c)) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      dash = true;
    }
  }
  if (out.empty()) return "my-plugin";
  // The text is pure ASCII by now, so cutting at 40 bytes cannot split a character.
  if (out.size() > 40) out.resize(40);
  return out;
}

std::optional<PluginEntry> studio_plugin_entry(const fs::path& folder) {
  if (!file_exists(folder / "studio.json") || !file_exists(folder / "plugin.json")) return std::nullopt;
  PluginEntry entry;
  try {
    // dump throws on text that is not UTF-8, so a folder whose name could not be written as JSON
    // is left out here.
    entry.slug = folder.filename().u8string().empty() ? std::string() : folder.filename().string();
    (void)json(entry.slug).dump();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  entry.name = entry.slug;
  const json manifest = read_json(folder / "plugin.json");
  if (manifest.is_object())
    if (auto it = manifest.find("name"); it != manifest.end() && it->is_string())
      entry.name = it->get<std::string>();
  return entry;
}

FileTime file_time(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(path, ec);
  // Time zero stands for a missing file, which sorts before files changed after 1970.
  if (ec) return {0, 0};
  const auto since = std::chrono::file_clock::to_sys(t).time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  std::int64_t s = ns / 1000000000;
  std::int64_t rest = ns % 1000000000;
  // Division rounds toward zero, so times before 1970 leave a negative rest. One nanosecond before
  // it gives 0 and -1, corrected to -1 and 999999999.
  if (rest < 0) {
    rest += 1000000000;
    --s;
  }
  return {s, static_cast<std::uint32_t>(rest)};
}

// The latest time among the panel and the direct entries of its assets folder, so changing one
// picture counts as a change of the panel.
FileTime panel_files_time(const fs::path& folder) {
  FileTime t = file_time(folder / "panel.json");
  std::error_code ec;
  for (fs::directory_iterator it(folder / "assets", ec), end; !ec && it != end; it.increment(ec))
    t = std::max(t, file_time(it->path()));
  return t;
}

json read_plugin_project(const fs::path& folder, const std::string& slug, const std::string& summary) {
  std::string source;
  if (std::optional<std::string> text = read_file(folder / "source.rs")) {
    // Source that is not UTF-8 is left empty, because the JSON body could not be serialised with
    // it.
    if (is_utf8(*text)) source = std::move(*text);
  }
  const json manifest = read_json(folder / "plugin.json");
  const auto from_manifest = [&](const char* key) {
    if (!manifest.is_object()) return json();
    auto it = manifest.find(key);
    return it == manifest.end() ? json() : *it;
  };
  json assets = json::object();
  std::error_code ec;
  for (fs::directory_iterator it(folder / "assets", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The name becomes a JSON key, so it must be UTF-8 too. The extension test is case-sensitive:
    // "knob.PNG" is left out.
    if (name.size() < 4 || !name.ends_with(".png") || !is_utf8(name)) continue;
    if (std::optional<std::string> bytes = read_file(it->path()))
      assets[name] = base64::encode(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  }
  const json name = from_manifest("name");
  // The submitted slug follows the manifest's name when there is one: a folder "tape-wobble" named
  // "Tape Echo" is sent as "tape-echo". The folder's slug is the fallback.
  return {{"assets", std::move(assets)},
          {"kind", from_manifest("kind")},
          {"name", name},
          {"panel", read_json(folder / "panel.json")},
          {"slug", name.is_string() ? plugin_slug(name.get<std::string>()) : slug},
          {"source", std::move(source)},
          {"summary", summary}};
}

}  // namespace studio
