#pragma once
// The process-wide table of background sample loads that sampled instruments and drum kits
// share: one load per key however many devices and commands ask for it, a finished item
// handed straight to the slots of the devices still waiting for that key, failures kept
// until asked, and at most two items nobody uses kept cached.
//
// `Status` is the caller's variant of (missing, loading with a progress 0..1, ready with the
// item, failed with a message), in that order; `Row` its report row (name, bytes, users).
// Slots are the caller's type with a `util::Handoff<Item>` member `Cell` and an atomic `key`.
//
// Threads: any but the audio thread. The table's mutex is never held while decoding. Load
// threads are background jobs the process waits for at its end; the table lives for the
// whole process.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/dsp/sample_load/progress.h"
#include "engine/util/background.h"
#include "engine/util/handoff.h"

namespace dsp::sample_load {

template <class Item, class Slot, util::Handoff<Item> Slot::*Cell, class Status, class Row>
class Table {
 public:
  using Ref = std::shared_ptr<const Item>;
  // The item, or why it could not be made. Runs on the load thread.
  using Outcome = std::variant<Ref, std::string>;
  using Build = std::function<Outcome(const Progress&)>;

  struct Names {
    const char* thread;        // the load thread's name
    const char* cannot_start;  // "could not start the ... loader: " and the system's reason
  };

  explicit Table(Names names) : names_(names) {}

  // The key's status; starts `build` on a load thread when the table has none. `waiter`
  // receives the item when the load it joins finishes. `name` is what reports show while
  // it loads.
  Status request(std::uint64_t key, std::string name, const std::shared_ptr<Slot>& waiter, Build build) {
    Progress progress;
    {
      std::lock_guard lock(mutex_);
      tick_ += 1;
      if (auto it = entries_.find(key); it != entries_.end()) {
        if (auto* r = std::get_if<ReadyEntry>(&it->second)) {
          r->last_used = tick_;
          return ready(r->item);
        }
        if (auto* f = std::get_if<FailedEntry>(&it->second)) return failed(f->message);
        auto& l = std::get<LoadingEntry>(it->second);
        if (waiter) l.waiters.push_back(waiter);
        return loading(progress_value(l.progress));
      }
      gc_locked();
      progress = std::make_shared<std::atomic<float>>(0.0f);
      LoadingEntry entry{{}, std::move(name), progress};
      if (waiter) entry.waiters.push_back(waiter);
      entries_.emplace(key, std::move(entry));
    }
    const std::optional<std::string> refused =
        util::background::start_or_error(names_.thread, [this, key, progress, build = std::move(build)] {
          Outcome outcome;
          try {
            outcome = build(progress);
          } catch (const std::exception& e) {
            outcome = std::string(e.what());
          }
          finish(key, std::move(outcome));
        });
    if (refused) {
      // The system's own reason; an empty one means the process is ending.
      const std::string why = refused->empty() ? std::string("the program is ending") : *refused;
      std::lock_guard lock(mutex_);
      entries_.insert_or_assign(key, FailedEntry{std::string(names_.cannot_start) + why});
      changed_.notify_all();
      return failed(why);
    }
    return loading(0);
  }

  Status status(std::uint64_t key) const {
    std::lock_guard lock(mutex_);
    return status_locked(key);
  }

  // Blocks until the key is no longer loading or `timeout` passed (then loading at 0).
  Status wait(std::uint64_t key, std::chrono::steady_clock::duration timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + std::max(timeout, decltype(timeout)::zero());
    std::unique_lock lock(mutex_);
    for (;;) {
      auto it = entries_.find(key);
      if (it == entries_.end() || !std::holds_alternative<LoadingEntry>(it->second)) break;
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
        it = entries_.find(key);
        if (it != entries_.end() && std::holds_alternative<LoadingEntry>(it->second)) return loading(0);
      }
    }
    return status_locked(key);
  }

  // One row per load and cached item: loading ones as "<name> (loading)"; users counts the
  // devices and commands holding the item.
  std::vector<Row> report() const {
    std::lock_guard lock(mutex_);
    std::vector<Row> rows;
    for (const auto& [key, e] : entries_) {
      if (const auto* l = std::get_if<LoadingEntry>(&e)) rows.push_back(Row{l->name + " (loading)", 0, 0});
      if (const auto* r = std::get_if<ReadyEntry>(&e))
        rows.push_back(Row{r->item->manifest.name, r->item->bytes, std::uint64_t(r->item.use_count() - 1)});
    }
    return rows;
  }

 private:
  struct LoadingEntry {
    std::vector<std::weak_ptr<Slot>> waiters;
    std::string name;
    Progress progress;
  };
  struct ReadyEntry {
    Ref item;
    std::uint64_t last_used = 0;
  };
  struct FailedEntry {
    std::string message;
  };
  using Entry = std::variant<LoadingEntry, ReadyEntry, FailedEntry>;

  // Each alternative built with braces: they are aggregates, and not every compiler yet builds
  // an aggregate from parentheses as std::variant's in-place constructor would.
  template <std::size_t I>
  using Alternative = std::variant_alternative_t<I, Status>;
  static Status loading(float progress) { return Status(Alternative<1>{progress}); }
  static Status ready(Ref item) { return Status(Alternative<2>{std::move(item)}); }
  static Status failed(std::string message) { return Status(Alternative<3>{std::move(message)}); }

  Status status_locked(std::uint64_t key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return Status(std::in_place_index<0>);
    if (const auto* l = std::get_if<LoadingEntry>(&it->second)) return loading(progress_value(l->progress));
    if (const auto* r = std::get_if<ReadyEntry>(&it->second)) return ready(r->item);
    return failed(std::get<FailedEntry>(it->second).message);
  }

  // Keeps the two most recently used items nobody holds; drops the others and failures.
  void gc_locked() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> candidates;  // (tick, key)
    for (const auto& [key, e] : entries_) {
      if (std::holds_alternative<FailedEntry>(e)) candidates.emplace_back(0, key);
      if (const auto* r = std::get_if<ReadyEntry>(&e); r && r->item.use_count() == 1)
        candidates.emplace_back(r->last_used, key);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 2; i < candidates.size(); ++i) entries_.erase(candidates[i].second);
  }

  void finish(std::uint64_t key, Outcome outcome) {
    std::lock_guard lock(mutex_);
    std::vector<std::weak_ptr<Slot>> waiters;
    if (auto it = entries_.find(key); it != entries_.end()) {
      if (auto* l = std::get_if<LoadingEntry>(&it->second)) waiters = std::move(l->waiters);
      entries_.erase(it);
    }
    tick_ += 1;
    if (auto* item = std::get_if<Ref>(&outcome)) {
      for (const auto& w : waiters)
        if (auto slot = w.lock(); slot && slot->key.load(std::memory_order_acquire) == key)
          ((*slot).*Cell).publish(*item);
      // Moved in, so the worker holds no reference once a waiter wakes: the next load's sweep
      // sees this item as unused however late the worker thread runs on.
      entries_.emplace(key, ReadyEntry{std::move(*item), tick_});
    } else {
      entries_.emplace(key, FailedEntry{std::move(std::get<std::string>(outcome))});
    }
    changed_.notify_all();
  }

  const Names names_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t tick_ = 0;
};

}  // namespace dsp::sample_load
