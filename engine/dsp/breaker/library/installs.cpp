/*
 * Keeps the process-wide record of kit downloads and tells listeners when a kit has been
 * installed. Download code changes records through update_status, and readers get copies. A
 * notification raises the generation, takes the listener list out, calls the listeners without a
 * lock and puts back those that want to stay. The table and the listener list have separate
 * mutexes, while the generation and the downloader are atomics.
 */
#include "engine/dsp/breaker/library/installs.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "engine/dsp/breaker/library/names.h"

namespace dsp::breaker::library {
namespace {

// Never destroyed: kit installs run on detached threads, which may still write the table
// while the process exits.
struct Installs {
  std::mutex mutex;
  std::map<std::string, InstallStatus> install_table;
  std::mutex listeners_mutex;
  struct Listener {
    std::shared_ptr<std::atomic<bool>> live;  // false once its owner let it go
    std::function<bool(const std::string&)> call;
  };
  std::vector<Listener> install_listeners;
  std::atomic<uint64_t> generation{0};
  std::atomic<Downloader> downloader{nullptr};
};
Installs& installs() {
  static Installs& i = *new Installs;
  return i;
}

}  // namespace

std::vector<InstallStatus> install_status() {
  Installs& in = installs();
  std::lock_guard lock(in.mutex);
  std::vector<InstallStatus> out;
  for (const auto& [id, s] : in.install_table) out.push_back(s);
  return out;
}

std::optional<InstallStatus> status_of(const std::string& id) {
  Installs& in = installs();
  std::lock_guard lock(in.mutex);
  auto it = in.install_table.find(id);
  if (it == in.install_table.end()) return std::nullopt;
  return it->second;
}

// The change runs while the non-recursive table mutex is held, so it must not call install_status,
// status_of or update_status. Its edits become visible to readers together.
void update_status(const std::string& id, const std::function<void(InstallStatus&)>& change) {
  Installs& in = installs();
  std::lock_guard lock(in.mutex);
  auto it = in.install_table.find(id);
  if (it == in.install_table.end()) {
    InstallStatus fresh;
    fresh.id = id;
    fresh.name = name_from_id(id);
    it = in.install_table.emplace(id, std::move(fresh)).first;
  }
  change(it->second);
}

uint64_t install_generation() { return installs().generation.load(std::memory_order_acquire); }

namespace {

// Removes its listener when its owner lets it go, also from a notification under way.
struct Listening {
  std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
  // Clearing the flag reaches a notification that has already taken the list, where the erase
  // below finds nothing; the erase handles a listener still in the list. It does not wait for a
  // call in progress, so a listener may release its own handle from inside its call.
  ~Listening() {
    live->store(false, std::memory_order_release);
    Installs& in = installs();
    std::lock_guard lock(in.listeners_mutex);
    // The shared flag's address identifies the listener, as std::function objects cannot be
    // compared with each other.
    std::erase_if(in.install_listeners, [this](const Installs::Listener& l) { return l.live == live; });
  }
};

}  // namespace

std::shared_ptr<void> add_install_listener(std::function<bool(const std::string&)> listener) {
  auto handle = std::make_shared<Listening>();
  Installs& in = installs();
  std::lock_guard lock(in.listeners_mutex);
  in.install_listeners.push_back({handle->live, std::move(listener)});
  // The shared_ptr<void> still remembers how to destroy a Listening, so dropping the last copy
  // unregisters the listener.
  return handle;
}

std::size_t install_listener_count() {
  Installs& in = installs();
  std::lock_guard lock(in.listeners_mutex);
  return in.install_listeners.size();
}

void notify_installed(const std::string& kit) {
  Installs& in = installs();
  // Raised before the calls, so a listener that reads install_generation already sees the new
  // count.
  in.generation.fetch_add(1, std::memory_order_acq_rel);
  std::vector<Installs::Listener> taken;
  {
    std::lock_guard lock(in.listeners_mutex);
    // With the list swapped out and the lock released, a listener can add or remove listeners
    // without deadlock. One added meanwhile goes into the now empty list and is not called for
    // this kit.
    taken.swap(in.install_listeners);
  }
  std::vector<Installs::Listener> kept;
  for (auto& l : taken) {
    if (!l.live->load(std::memory_order_acquire)) continue;
    // The flag is read again because the call itself may have released the handle.
    if (l.call(kit) && l.live->load(std::memory_order_acquire)) kept.push_back(std::move(l));
  }
  std::lock_guard lock(in.listeners_mutex);
  // Appends rather than swaps back, which would lose listeners added during the calls.
  for (auto& l : kept) in.install_listeners.push_back(std::move(l));
}

void offer_downloads(Downloader downloader) {
  installs().downloader.store(downloader, std::memory_order_release);
}

void ensure_download(const std::string& name) {
  // The pointer is null until downloads are offered, and then the request is dropped, not queued.
  if (const Downloader d = installs().downloader.load(std::memory_order_acquire)) d(name);
}

}  // namespace dsp::breaker::library
