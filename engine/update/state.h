#pragma once
// The process-wide update state behind one mutex, created at start by the application and
// read by the update card: the status (Idle, Available, Downloading, Ready, Failed), the
// preferences, the offer announced this run, What's new, the pending install for quit, and
// when the automatic check is due (6 s after the first look, then once a day; a failed
// automatic check one hour later). Operations take the lock for their own body only and start
// threads, save and record usage events after releasing it. Without a state every operation
// does nothing. Main thread, except the workers, which only send messages.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/update/download.h"
#include "engine/update/manifest.h"
#include "engine/update/prefs.h"
#include "engine/update/workers.h"

namespace update {

namespace status {
struct Idle {};
struct Available {
  UpdateOffer offer;
};
struct Downloading {
  UpdateOffer offer;
  DownloadProgress progress;
};
struct Ready {
  UpdateOffer offer;
  PreparedInstall install;
};
struct Failed {
  std::string message;
  std::optional<UpdateOffer> offer;
};
}  // namespace status
using UpdateStatus =
    std::variant<status::Idle, status::Available, status::Downloading, status::Ready, status::Failed>;

struct WhatsNew {
  std::string version;
  std::vector<std::string> lines;
  bool operator==(const WhatsNew&) const = default;
};

// A line for the application's status bar; errors also count as shown errors.
struct StatusLine {
  std::string text;
  bool error = false;
  bool operator==(const StatusLine&) const = default;
};

// A usage fact of the update road, recorded by the caller as an "update_<kind>" event.
struct UpdateFact {
  enum class Kind : std::uint8_t { Available, Clicked, Skipped, Installed, Failed };
  enum class Stage : std::uint8_t { Check, Download, Verify, Install };
  Kind kind = Kind::Clicked;
  std::string from, to;        // Available, Installed
  Stage stage = Stage::Check;  // Failed
  bool operator==(const UpdateFact&) const = default;
};

// Seconds since 1970 by the system clock (0 before it).
std::uint64_t unix_seconds();

struct UpdateStartup {
  std::optional<StatusLine> line;
  std::vector<UpdateFact> facts;
  std::optional<Prefs> save;         // prefs to write back (last_run moved to this version)
  std::optional<std::string> notes;  // the version whose What's new to fetch
};
// Creates the state (replacing one made before). A test run keeps the default prefs and acts on
// nothing.
UpdateStartup create_update_state(const Prefs& loaded, bool test_run, std::string_view running,
                                  UpdateEndpoint endpoint = UpdateEndpoint::defaults());
void drop_update_state();

enum class Due : std::uint8_t { Due, NotDue, NoState };
Due auto_check_due(double now, std::optional<std::uint64_t> secs = std::nullopt);
std::optional<std::pair<UpdateEndpoint, std::shared_ptr<UpdateChannel>>> begin_check();
void spawn_update_check(const Repaint& repaint, bool manual);
std::optional<StatusLine> check_now(const Repaint& repaint);
// After a start with a freshly installed version: What's new for it, fetched on a thread of its
// own (not in test runs); the notes arrive on the channel.
void spawn_whats_new_notes(const Repaint& repaint, const std::string& version);

struct CheckApplied {
  Prefs prefs;
  std::optional<StatusLine> line;
  std::optional<std::string> newly_offered;
};
std::optional<CheckApplied> apply_check_outcome(const CheckOutcome& outcome, bool manual,
                                                std::string_view running,
                                                std::optional<std::uint64_t> secs = std::nullopt);

std::optional<std::tuple<UpdateEndpoint, UpdateOffer, std::shared_ptr<UpdateChannel>>> download_request();
// The test-run flag, or none without a state.
std::optional<bool> begin_download(const UpdateOffer& offer, const DownloadProgress& progress);
// The card's Update and Try Again: a download on "tembrix-update-download" (not in test runs).
std::vector<UpdateFact> start_download(const Repaint& repaint);

enum class DownloadApplied : std::uint8_t {
  Ignored,
  NoState,
  Done,
  Cancelled,
  FailedTransfer,
  FailedRejected
};
DownloadApplied apply_download_result(const std::variant<PreparedInstall, DownloadFailure>& result);

std::optional<Prefs> skip_offered_version();
std::optional<std::pair<PreparedInstall, std::string>> ready_install();
std::optional<Prefs> set_pending_install(const PreparedInstall& install, const std::string& version);
std::optional<PreparedInstall> take_pending_install();
void fail_update(const std::string& text);
void dismiss_update_card();
void hide_update_card();  // Later
void cancel_download();
std::optional<bool> updates_test_run();
std::optional<WhatsNew> whats_new();
void set_whats_new(WhatsNew w);
void clear_whats_new();

struct UpdateView {
  UpdateStatus status;
  Prefs prefs;
  bool card_open = false, hidden = false, checking = false;
};
std::optional<UpdateView> update_view();
// The card's visibility this frame: a status to show that is not put away opens the card while
// the transport is quiet (neither playing nor recording), so it never pops up during playback;
// an open card shows unless recording (or counting in). None without a state.
std::optional<bool> update_card_visible(bool playing, bool recording);
std::optional<Prefs> set_automatic_checks(bool on);

// Writes the prefs as "updates" into the settings members; the caller saves settings.json.
void save_update_settings(std::map<std::string, nlohmann::ordered_json, std::less<>>& members,
                          const Prefs& prefs);

// Once per frame: drains the workers' messages in order and applies them, then starts the
// automatic check when it is due.
struct UpdateFrame {
  std::vector<StatusLine> lines;
  std::vector<UpdateFact> facts;
  std::optional<Prefs> save;
};
UpdateFrame update_frame(double now, std::string_view running, const Repaint& repaint);

// Capitalised, with a full stop: "the download is larger than expected" reads
// "The download is larger than expected.".
std::string sentence(std::string text);

}  // namespace update
