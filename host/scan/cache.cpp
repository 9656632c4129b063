#include "host/scan/cache.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/library/atomic_write.h"
#include "engine/platform/folders.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"

namespace host::scan {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

PluginInfo plugin_from(const Json& o) {
  PluginInfo p;
  p.uid = o.at("uid").get<std::string>();
  p.name = o.at("name").get<std::string>();
  p.vendor = o.at("vendor").get<std::string>();
  p.format = o.at("format").get<std::string>();
  p.category = o.at("category").get<std::string>();
  p.is_instrument = o.at("is_instrument").get<bool>();
  p.inputs = o.at("num_inputs").get<std::uint32_t>();
  p.outputs = o.at("num_outputs").get<std::uint32_t>();
  p.path = o.at("path").get<std::string>();
  p.version = o.value("version", std::string());
  return p;
}

// Declared order, as the record lists its fields.
nlohmann::ordered_json plugin_to(const PluginInfo& p) {
  return nlohmann::ordered_json{{"uid", p.uid},           {"name", p.name},
                                {"vendor", p.vendor},     {"format", p.format},
                                {"category", p.category}, {"is_instrument", p.is_instrument},
                                {"num_inputs", p.inputs}, {"num_outputs", p.outputs},
                                {"path", p.path},         {"version", p.version}};
}

std::string trim(std::string_view s) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

bool FileRef::matches_skip(const std::vector<std::string>& rules) const {
  const std::string text = util::unicode_lower(id + "\n" + bundle + "\n" + name);
  for (const std::string& rule : rules) {
    const std::string r = util::unicode_lower(trim(rule));
    if (!r.empty() && text.find(r) != std::string::npos) return true;
  }
  return false;
}

Cache Cache::load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  if (util::json_too_deep(text.str()) != std::string_view::npos) return {};
  try {
    const Json doc = Json::parse(text.str());
    Cache c;
    c.version = doc.at("version").get<std::uint32_t>();
    if (c.version != 1) return {};
    if (auto it = doc.find("plugins"); it != doc.end()) {
      for (const Json& p : *it) c.plugins.push_back(plugin_from(p));
    }
    if (auto it = doc.find("files"); it != doc.end()) {
      for (const auto& [key, e] : it->items()) {
        c.files[key] = FileEntry{e.at("stamp").get<std::int64_t>(), e.at("status").get<std::string>(),
                                 e.value("detail", std::string())};
      }
    }
    return c;
  } catch (const std::exception&) {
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
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) return util::fail(path.parent_path().string() + ": " + ec.message());
  return library::write_atomic(path, doc.dump(2));
}

std::vector<FailedPlugin> Cache::failed() const {
  std::vector<FailedPlugin> out;
  for (const auto& [key, e] : files) {
    if (e.status == "ok") continue;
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

std::vector<FileRef> list_files(const std::vector<fs::path>& folders) {
  std::vector<FileRef> out;
  std::set<std::string> seen;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() != ".vst3") continue;
      it.disable_recursion_pending();  // a bundle's insides are no further plugins
      FileRef f;
      f.format = "VST3";
      f.id = p.string();
      f.bundle = f.id;
      std::error_code tec;
      const auto time = fs::last_write_time(p, tec);
      if (!tec) {
        const auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
        f.stamp = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
      }
      if (seen.insert(f.key()).second) out.push_back(std::move(f));
    }
  }
  return out;
}

}  // namespace host::scan
