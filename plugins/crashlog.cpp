#include "plugins/crashlog.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/platform/temp_file.h"
#include "engine/util/json_depth.h"

namespace plugins::crashlog {
namespace {

using Json = nlohmann::json;

Entry read_entry(const Json& v) {
  Entry e;
  if (v.is_array()) {
    if (v.size() > 4) throw std::runtime_error("too many values");
    if (v.size() > 0) e.crashes = v[0].get<std::uint32_t>();
    if (v.size() > 1) e.load_crashes_in_a_row = v[1].get<std::uint32_t>();
    if (v.size() > 2) e.last = v[2].get<std::uint64_t>();
    if (v.size() > 3) e.last_detail = v[3].get<std::string>();
    return e;
  }
  if (!v.is_object()) throw std::runtime_error("not an entry");
  e.crashes = v.value("crashes", 0u);
  e.load_crashes_in_a_row = v.value("load_crashes_in_a_row", 0u);
  e.last = v.value("last", std::uint64_t{0});
  e.last_detail = v.value("last_detail", std::string());
  return e;
}

}  // namespace

std::shared_ptr<CrashLog> CrashLog::open(std::filesystem::path path) {
  std::shared_ptr<CrashLog> log(new CrashLog(std::move(path)));
  std::ifstream in(log->path_, std::ios::binary);
  if (!in) return log;
  std::stringstream text;
  text << in.rdbuf();
  if (util::json_too_deep(text.str()) != std::string_view::npos) return log;
  try {
    const Json doc = Json::parse(text.str());
    std::map<std::string, Entry, std::less<>> read;
    for (const auto& [uid, v] : doc.items()) read[uid] = read_entry(v);
    log->entries_ = std::move(read);
  } catch (const std::exception&) {
    // An unreadable log starts empty; the next save replaces it.
  }
  return log;
}

Entry CrashLog::get(std::string_view uid) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(uid);
  return it == entries_.end() ? Entry{} : it->second;
}

void CrashLog::record_crash(std::string_view uid, bool during_load, std::string_view detail) {
  std::lock_guard lock(mutex_);
  Entry& e = entries_[std::string(uid)];
  ++e.crashes;
  if (during_load) ++e.load_crashes_in_a_row;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  e.last = now.count() < 0
               ? 0
               : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  e.last_detail = std::string(detail);
  save_locked();
}

void CrashLog::record_loaded(std::string_view uid) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(uid);
  if (it == entries_.end() || it->second.load_crashes_in_a_row == 0) return;
  it->second.load_crashes_in_a_row = 0;
  save_locked();
}

void CrashLog::save_locked() {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto& [uid, e] : entries_) {
    doc[uid] = nlohmann::ordered_json{{"crashes", e.crashes},
                                      {"load_crashes_in_a_row", e.load_crashes_in_a_row},
                                      {"last", e.last},
                                      {"last_detail", e.last_detail}};
  }
  const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::filesystem::path part = path_;
  part.replace_extension(".part");
  if (!platform::write_temporary(part, text).ok()) return;
  std::error_code ec;
  std::filesystem::rename(part, path_, ec);
}

}  // namespace plugins::crashlog
