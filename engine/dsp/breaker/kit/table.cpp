#include "engine/dsp/breaker/kit/table.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/pdc/siphash.h"
#include "engine/util/ascii.h"

namespace dsp::breaker::kit {
namespace {

struct LoadingEntry {
  std::vector<std::weak_ptr<Slot>> waiters;
  std::string name;
  Progress progress;
};
struct ReadyEntry {
  KitRef kit;
  uint64_t last_used = 0;
};
using Entry = std::variant<LoadingEntry, ReadyEntry, Failed>;

struct Table {
  std::mutex mutex;
  std::condition_variable done;
  std::unordered_map<uint64_t, Entry> entries;
  uint64_t tick = 0;
};

Table& table() {
  static Table t;
  return t;
}

void feed_u64(pdc::SipHash13& h, uint64_t v) {
  for (int i = 0; i < 8; ++i) h.write_byte(static_cast<uint8_t>(v >> (8 * i)));
}
void feed_text(pdc::SipHash13& h, std::string_view s) {
  h.write(s);
  h.write_byte(0xFF);
}

std::vector<std::string> muted_set(const std::vector<std::string>& mics) {
  std::vector<std::string> out;
  for (const std::string& m : mics) out.push_back(util::ascii_lower(m));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string folder_name(const std::filesystem::path& dir) {
  const std::string s = dir.lexically_normal().filename().string();
  const std::string last = s.empty() ? dir.lexically_normal().parent_path().filename().string() : s;
  return last == "." || last == ".." || last == "/" ? "" : last;
}

// Evicts failed entries and idle ready kits, keeping the two most recently requested.
void gc(Table& t) {
  std::vector<std::pair<uint64_t, uint64_t>> candidates;  // (tick, key)
  for (const auto& [key, e] : t.entries) {
    if (std::holds_alternative<Failed>(e)) candidates.emplace_back(0, key);
    if (const auto* r = std::get_if<ReadyEntry>(&e); r && r->kit.use_count() == 1)
      candidates.emplace_back(r->last_used, key);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 2; i < candidates.size(); ++i) t.entries.erase(candidates[i].second);
}

Status status_locked(Table& t, uint64_t key) {
  auto it = t.entries.find(key);
  if (it == t.entries.end()) return Absent{};
  if (const auto* l = std::get_if<LoadingEntry>(&it->second)) return Loading{progress_value(l->progress)};
  if (const auto* r = std::get_if<ReadyEntry>(&it->second)) return Ready{r->kit};
  return std::get<Failed>(it->second);
}

void finish(uint64_t key, std::variant<KitRef, std::string> result) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::vector<std::weak_ptr<Slot>> waiters;
  if (auto it = t.entries.find(key); it != t.entries.end()) {
    if (auto* l = std::get_if<LoadingEntry>(&it->second)) waiters = std::move(l->waiters);
    t.entries.erase(it);
  }
  const uint64_t now = ++t.tick;
  if (auto* kit = std::get_if<KitRef>(&result)) {
    for (const auto& w : waiters)
      if (auto slot = w.lock(); slot && slot->key.load(std::memory_order_acquire) == key)
        slot->kit.store(*kit);
    t.entries.emplace(key, ReadyEntry{*kit, now});
  } else {
    t.entries.emplace(key, Failed{std::get<std::string>(result)});
  }
  t.done.notify_all();
}

}  // namespace

uint64_t LoadSpec::key() const {
  pdc::SipHash13 h;
  feed_text(h, dir.lexically_normal().string());
  feed_text(h, write_assigns(samples));
  const double r = std::round(sample_rate);
  feed_u64(h, std::isfinite(r) && r > 0 ? static_cast<uint64_t>(r) : 0);
  const auto muted = muted_set(muted_mics);
  feed_u64(h, muted.size());
  for (const std::string& m : muted) feed_text(h, m);
  if (auto t = kit_json_time(dir)) {
    feed_u64(h, 1);
    feed_u64(h, static_cast<uint64_t>(t->first));
    for (int i = 0; i < 4; ++i) h.write_byte(static_cast<uint8_t>(t->second >> (8 * i)));
  } else {
    feed_u64(h, 0);
  }
  const uint64_t k = h.finish();
  return k <= 1 ? 1 : k;
}

bool LoadSpec::same_request(const LoadSpec& other) const {
  return dir.lexically_normal() == other.dir.lexically_normal() && samples == other.samples &&
         muted_set(muted_mics) == muted_set(other.muted_mics);
}

Status request(const LoadSpec& spec, const SlotRef& slot) {
  const uint64_t key = spec.key();
  Table& t = table();
  Progress progress = std::make_shared<std::atomic<uint32_t>>(0);
  {
    std::lock_guard lock(t.mutex);
    const uint64_t now = ++t.tick;
    if (auto it = t.entries.find(key); it != t.entries.end()) {
      if (auto* r = std::get_if<ReadyEntry>(&it->second)) {
        r->last_used = now;
        return Ready{r->kit};
      }
      if (auto* f = std::get_if<Failed>(&it->second)) return *f;
      auto& l = std::get<LoadingEntry>(it->second);
      if (slot) l.waiters.push_back(slot);
      return Loading{progress_value(l.progress)};
    }
    gc(t);
    LoadingEntry e{{}, folder_name(spec.dir), progress};
    if (slot) e.waiters.push_back(slot);
    t.entries.emplace(key, std::move(e));
  }
  try {
    std::thread([spec, key, progress] {
      pthread_setname_np(pthread_self(), "breaker-kitload");  // Linux keeps 15 characters
      auto read = Manifest::read(spec.dir);
      if (!read) {
        finish(key, read.error());
        return;
      }
      const Manifest eff = effective(read.value(), spec.samples);
      finish(key, load(key, spec.dir, eff, spec.muted_mics, progress, spec.sample_rate));
    }).detach();
  } catch (const std::system_error& e) {
    std::lock_guard lock(t.mutex);
    t.entries.insert_or_assign(key, Failed{std::string("could not start the kit loader: ") + e.what()});
    return Failed{e.what()};
  }
  return Loading{0};
}

Status status(uint64_t key) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return status_locked(t, key);
}

Status wait(uint64_t key, std::chrono::milliseconds timeout) {
  Table& t = table();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(t.mutex);
  for (;;) {
    auto it = t.entries.find(key);
    if (it == t.entries.end() || !std::holds_alternative<LoadingEntry>(it->second)) break;
    if (t.done.wait_until(lock, deadline) == std::cv_status::timeout) {
      it = t.entries.find(key);
      if (it != t.entries.end() && std::holds_alternative<LoadingEntry>(it->second)) return Loading{0};
    }
  }
  return status_locked(t, key);
}

std::vector<ReportRow> report() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::vector<ReportRow> rows;
  for (const auto& [key, e] : t.entries) {
    if (const auto* l = std::get_if<LoadingEntry>(&e)) rows.push_back({l->name + " (loading)", 0, 0});
    if (const auto* r = std::get_if<ReadyEntry>(&e))
      rows.push_back({r->kit->manifest.name, r->kit->bytes, static_cast<uint64_t>(r->kit.use_count() - 1)});
  }
  return rows;
}

}  // namespace dsp::breaker::kit
