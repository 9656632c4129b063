#include "plugins/crashlog.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/model/codec.h"
#include "engine/platform/temp_file.h"
#include "engine/util/json_repeated_key.h"

namespace plugins::crashlog {

// The file's form of an entry: every key may be missing, and it may be given as an array of
// its values in field order.
const model::codec::RecordDesc& record_desc(const Entry*) {
  using model::codec::Written;
  static const auto desc = model::codec::Table<Entry>("Entry")
                               .opt<&Entry::crashes>("crashes", Written::always)
                               .opt<&Entry::load_crashes_in_a_row>("load_crashes_in_a_row", Written::always)
                               .opt<&Entry::last>("last", Written::always)
                               .opt<&Entry::last_detail>("last_detail", Written::always)
                               .build();
  return desc;
}

namespace {

using Entries = model::codec::TextMap<Entry>;

// Whether the top-level object names a uid twice (the map reader would keep the later entry).
bool repeats_a_uid(const std::string& text) {
  util::RepeatedKeyFinder finder([](const std::vector<util::JsonLevel>& open) { return open.empty(); });
  (void)nlohmann::json::parse(text, finder.callback(), false);
  return finder.found().has_value();
}

}  // namespace

std::shared_ptr<CrashLog> CrashLog::open(std::filesystem::path path) {
  std::shared_ptr<CrashLog> log(new CrashLog(std::move(path)));
  std::ifstream in(log->path_, std::ios::binary);
  if (!in) return log;
  std::stringstream text;
  text << in.rdbuf();
  // A repeated key (a uid as well as an entry's own), a value of the wrong type or out of
  // range, or anything but an object of entries leaves the log empty; the next save replaces
  // the file.
  if (repeats_a_uid(text.str())) return log;
  if (util::Result<Entries> read = model::codec::read_record<Entries>(text.str()))
    log->entries_ = std::move(*read);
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
  save(lock);
}

void CrashLog::record_loaded(std::string_view uid) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(uid);
  if (it == entries_.end() || it->second.load_crashes_in_a_row == 0) return;
  it->second.load_crashes_in_a_row = 0;
  save(lock);
}

void CrashLog::save(const std::lock_guard<std::mutex>&) {
  const std::string text = model::codec::write_record(entries_);
  std::filesystem::path part = path_;
  part.replace_extension(".part");
  if (!platform::write_temporary(part, text).ok()) return;
  std::error_code ec;
  std::filesystem::rename(part, path_, ec);
}

}  // namespace plugins::crashlog
