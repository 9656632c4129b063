#pragma once
// The update's worker threads and the one message each sends: the check worker
// ("tembrix-update-check") fetches and checks the manifest, the download worker
// ("tembrix-update-download") downloads, verifies and prepares the install, the notes worker
// fetches What's new after a start with a new version, and a ticker repaints at most every
// 120 ms while bytes arrive. Workers share nothing with the interface but the channel and the
// progress atomics; after each message they ask for one repaint.

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/update/download.h"
#include "engine/update/manifest.h"

namespace update {

// What a verified download leads to. Installing from a disk image belongs to macOS; this
// platform only ever shows a portable archive.
struct PreparedInstall {
  enum class Kind : std::uint8_t { SwapBundle, RunInstaller, OpenDiskImage, ShowPortable };
  Kind kind = Kind::ShowPortable;
  std::filesystem::path path;
  std::filesystem::path staged;
  bool operator==(const PreparedInstall&) const = default;
};
util::Result<PreparedInstall> prepare_install(const UpdateOffer& offer,
                                              const std::filesystem::path& download);

namespace msg {
struct CheckDone {
  CheckOutcome outcome;
  bool manual = false;
};
struct DownloadDone {
  std::variant<PreparedInstall, DownloadFailure> result;
};
struct WhatsNewNotes {
  std::string version;
  std::vector<std::string> notes;  // at most 5
};
}  // namespace msg
using UpdateMsg = std::variant<msg::CheckDone, msg::DownloadDone, msg::WhatsNewNotes>;

// Many senders (each worker), one receiver (the frame loop).
class UpdateChannel {
 public:
  void send(UpdateMsg m);
  std::optional<UpdateMsg> try_receive();

 private:
  std::mutex lock_;
  std::deque<UpdateMsg> messages_;
};

using Repaint = std::function<void()>;

void update_check_worker(const std::shared_ptr<UpdateChannel>& out, const Repaint& repaint,
                         const UpdateEndpoint& endpoint, bool manual);
void update_download_worker(const std::shared_ptr<UpdateChannel>& out, const Repaint& repaint,
                            const UpdateEndpoint& endpoint, const UpdateOffer& offer,
                            const DownloadProgress& progress);
void whats_new_notes_worker(const std::shared_ptr<UpdateChannel>& out, const Repaint& repaint,
                            const UpdateEndpoint& endpoint, const std::string& version);
// Until `stop`: every 120 ms, a repaint when `done` moved since the last look.
void download_repaint_ticker(const std::shared_ptr<std::atomic<bool>>& stop,
                             const std::shared_ptr<std::atomic<std::uint64_t>>& done, const Repaint& repaint);

// Starts a detached thread with that name; false when it could not start.
bool spawn_detached(const char* name, std::function<void()> body);

}  // namespace update
