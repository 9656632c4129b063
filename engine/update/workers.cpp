/*
 * Runs the update's slow work on threads of its own and reports back through a locked queue. Each
 * worker takes its inputs, does its fetching or downloading without holding the channel's lock,
 * then sends its result and asks for a repaint, in that order, so that the frame drawn next can
 * find the message. Errors travel as values inside the messages; only the notes worker ends
 * without sending when it has nothing to show.
 */
#include "engine/update/workers.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace update {

// Portable is the one kind that succeeds here, with `staged` left empty. A failure makes
// update_download_worker delete the file and report it as Rejected.
util::Result<PreparedInstall> prepare_install(const UpdateOffer& offer, const fs::path& download) {
  switch (offer.kind) {
    case InstallKind::DiskImage:
      return util::fail("disk images can only be installed on macOS");
    case InstallKind::Installer:
      return util::fail("Windows installers can only be checked on Windows");
    case InstallKind::Portable:
      return PreparedInstall{PreparedInstall::Kind::ShowPortable, download, {}};
  }
  return util::fail("this kind of update cannot be installed here");
}

void UpdateChannel::send(UpdateMsg m) {
  std::lock_guard hold(lock_);
  messages_.push_back(std::move(m));
}

// Does not wait: an empty queue gives nullopt at once. Messages come out in the order sent.
std::optional<UpdateMsg> UpdateChannel::try_receive() {
  std::lock_guard hold(lock_);
  if (messages_.empty()) return std::nullopt;
  UpdateMsg m = std::move(messages_.front());
  messages_.pop_front();
  return m;
}

// `name` is captured as a pointer and read on the new thread, so it must outlive this call, as a
// string literal does. An exception that leaves `body` ends the process.
bool spawn_detached(const char* name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      if (name != nullptr) {
        char shown[16] = {0};  // the kernel keeps 15 characters of a thread's name
        // Copying at most 15 characters leaves the last zero in place: "tembrix-update-check"
        // becomes "tembrix-update-".
        std::strncpy(shown, name, sizeof shown - 1);
        pthread_setname_np(pthread_self(), shown);
      }
      body();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void update_check_worker(const std::shared_ptr<UpdateChannel>& out, const Repaint& repaint,
                         const UpdateEndpoint& endpoint, bool manual) {
  const std::optional<std::string> os = macos_version();
  auto manifest = fetch_manifest(endpoint);
  // A failed fetch becomes a Problem outcome, so the receiver gets an answer either way.
  CheckOutcome outcome = manifest ? check_manifest(*manifest, endpoint.kind, endpoint, os)
                                  : CheckOutcome{outcome::Problem{manifest.error()}};
  out->send(msg::CheckDone{std::move(outcome), manual});
  if (repaint) repaint();
}

void download_repaint_ticker(const std::shared_ptr<std::atomic<bool>>& stop,
                             const std::shared_ptr<std::atomic<std::uint64_t>>& done,
                             const Repaint& repaint) {
  // Empty until the first look, which repaints only if bytes have already arrived. Looks at 0, 0,
  // 4096, 4096 give one repaint, at the third.
  std::optional<std::uint64_t> last;
  while (!stop->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const std::uint64_t now = done->load();
    if (last && *last != now && repaint) repaint();
    if (!last && now != 0 && repaint) repaint();
    last = now;
  }
}

void update_download_worker(const std::shared_ptr<UpdateChannel>& out, const Repaint& repaint,
                            const UpdateEndpoint& endpoint, const UpdateOffer& offer,
                            const DownloadProgress& progress) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The ticker may sleep on after this worker returns, so it holds its own shared pointers and a
  // copy of `repaint`. If it cannot start, the download still runs, only without progress
  // repaints.
  spawn_detached(nullptr,
                 [stop, done = progress.done, repaint] { download_repaint_ticker(stop, done, repaint); });
  const auto folder = download_folder(offer.version);
  auto got =
      folder
          ? download_update(endpoint, offer, *folder, *progress.done, *progress.cancel)
          : std::variant<fs::path, DownloadFailure>{DownloadFailure{FailureKind::Transfer, folder.error()}};
  msg::DownloadDone result;
  if (auto* path = std::get_if<fs::path>(&got)) {
    progress.verifying->store(true);
    if (repaint) repaint();
    auto prepared = prepare_install(offer, *path);
    if (prepared) {
      result.result = std::move(*prepared);
    } else {
      std::error_code ec;
      // The error_code form does not throw; a file that cannot be removed does not change the
      // result sent.
      fs::remove(*path, ec);
      result.result = DownloadFailure{FailureKind::Rejected, prepared.error()};
    }
  } else {
    result.result = std::get<DownloadFailure>(std::move(got));
  }
  stop->store(true);
  out->send(std::move(result));
  if (repaint) repaint();
}

void whats_new_notes_worker(const std::shared_ptr<UpdateChannel>& out, const Repaint& repaint,
                            const UpdateEndpoint& endpoint, const std::string& version) {
  auto manifest = fetch_manifest(endpoint);
  // The versions are compared as text, so notes for another release are not shown as this one's.
  if (!manifest || manifest->version != version || manifest->notes.empty()) return;
  std::vector<std::string> notes(manifest->notes.begin(),
                                 manifest->notes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                               5, manifest->notes.size())));
  out->send(msg::WhatsNewNotes{version, std::move(notes)});
  if (repaint) repaint();
}

}  // namespace update
