#pragma once
// Kit installs as the Breaker device and the views see them: the process-wide table of each
// kit's download (written by the kit packs of the content library, which do the downloading),
// the count of installed-kit notifications and their listeners, and asking for a kit by name,
// which starts its download once the program has offered downloads. Any thread; every table
// has its own lock, never held while a listener or the downloader runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dsp::breaker::library {

struct InstallStatus {
  std::string id;
  std::string stage = "downloading";  // downloading, verifying, unpacking, done, failed
  uint64_t bytes = 0;
  uint64_t total = 0;
  std::optional<std::string> error;
  std::optional<std::string> path;
  std::string name;
  bool missing = false;  // the index had no such pack
};

std::vector<InstallStatus> install_status();
std::optional<InstallStatus> status_of(const std::string& id);
// Changes the record of `id` under the table's lock; a record named after the id is made
// first when there is none.
void update_status(const std::string& id, const std::function<void(InstallStatus&)>& change);

// Bumped once per installed-kit notification; read with acquire ordering.
uint64_t install_generation();
// Registers `listener` for as long as the returned handle lives (its owner, an engine, keeps it
// and its end removes the listener). A listener answers whether it wants to stay registered.
// Any thread.
std::shared_ptr<void> add_install_listener(std::function<bool(const std::string& kit)> listener);
// How many listeners are registered. Any thread.
std::size_t install_listener_count();
void notify_installed(const std::string& kit);

// Starts the download of the kit `name` when no kit by that name is installed.
using Downloader = void (*)(const std::string& name);
// Set by the program once, before its engine runs (the content library's kit packs).
void offer_downloads(Downloader downloader);
// Hands `name` to the downloader; nothing happens before downloads are offered.
void ensure_download(const std::string& name);

}  // namespace dsp::breaker::library
