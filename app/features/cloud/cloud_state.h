#pragma once
// The cloud panel's state and its job channel. Each application keeps one store (`CloudStore`):
// a record of what the panel shows (the opened project, the last listing, the selected
// project's versions, the running job, the notice and result card, the pending share and
// delete requests) behind the store's own mutex; every operation below locks it, does its work
// and unlocks, and none waits on anything else. Cloud jobs run on threads of their own and
// never touch the store: they hold a shared handle to its job channel (`JobSender`), which the
// frame loop drains once a frame with `poll_job_event` and applies with `apply_job_event`, so a
// job that ends after its panel is gone sends into a channel nobody reads. The running job's
// progress record is shared through atomics.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/features/cloud/cloud_rows.h"
#include "engine/cloud/backup.h"
#include "engine/cloud/send_error.h"

namespace app::cloud_ui {

using Progress = ::cloud::Progress;
using CloudError = ::cloud::SendError;

struct OpenedProject {
  std::optional<std::int64_t> last_backup_at;
  std::filesystem::path folder;
  std::string cloud_id;  // empty while never backed up
  bool auto_backup = false;
  bool operator==(const OpenedProject&) const = default;
};

namespace result {
struct Backup {
  std::string summary;
};
struct Restore {
  std::filesystem::path folder;
  std::string name;
};
struct Share {
  std::string link;
  std::string title;
};
}  // namespace result
using JobResult = std::variant<result::Backup, result::Restore, result::Share>;

struct Listing {
  std::vector<ProjectRow> projects;
  std::vector<LinkRow> links;
  std::uint64_t cap_bytes = 0;
  std::uint64_t used_bytes = 0;
};

struct Notice {
  std::string text;
  bool calm = false;  // cancellations, confirmations and successes; else a problem
  bool operator==(const Notice&) const = default;
};

struct Versions {
  std::string project_id;
  std::vector<VersionRow> rows;
};

enum class JobKind : std::uint8_t { Backup = 0, Restore = 1, Share = 2 };

struct RunningJob {
  std::string label;
  std::shared_ptr<Progress> progress;
  JobKind kind = JobKind::Backup;
};

struct ShareRequest {
  std::string title;
  std::string name;
  std::optional<std::string> file;
  std::optional<std::string> project_id;
  bool allow_download = true;
  bool second = true;
};

namespace confirm {
struct DeleteVersion {
  std::string project_id, project_name, snapshot_id;
  std::int64_t time = 0;
};
struct DeleteProject {
  std::string id, name;
  std::uint64_t versions = 0;
};
struct DeleteLink {
  std::string id, title;
};
}  // namespace confirm
using ConfirmRequest = std::variant<confirm::DeleteVersion, confirm::DeleteProject, confirm::DeleteLink>;

// The job channel's messages.
namespace event {
struct Listed {
  ::cloud::Sent<nlohmann::json> reply;
};
struct Versions {
  std::string project_id;
  ::cloud::Sent<nlohmann::json> reply;
};
struct BackupDone {
  std::string name;
  ::cloud::Sent<::cloud::BackupReport> outcome;
  bool quiet = false;
};
struct Restored {
  ::cloud::Sent<std::filesystem::path> outcome;
  std::string name;
};
struct Shared {
  ::cloud::Sent<nlohmann::json> outcome;
  std::string title;
  std::vector<std::uint8_t> peaks;
};
struct Message {
  bool is_error = false;
  std::string text;
};
struct Notes {
  OpenedProject project;
};
}  // namespace event
using JobEvent = std::variant<event::Listed, event::Versions, event::BackupDone, event::Restored,
                              event::Shared, event::Message, event::Notes>;

// The sending end of the job channel; any thread. A send after the channel was replaced (a new
// start-up of the state) is dropped.
class JobSender {
 public:
  struct Channel;
  explicit JobSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  void send(JobEvent event) const;

 private:
  std::shared_ptr<Channel> channel_;
};

struct CloudState {
  std::optional<OpenedProject> opened_project;
  std::shared_ptr<JobSender::Channel> channel;
  std::optional<JobResult> result;
  std::string note;
  std::string cloud_name;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> peaks_cache;
  std::optional<Listing> listing;
  std::optional<Notice> notice;
  std::optional<std::string> selected_project;
  std::optional<Versions> versions;
  std::optional<RunningJob> running;
  std::optional<std::pair<std::string, std::string>> pending_backup;  // folder, project name
  std::optional<ShareRequest> share_request;
  std::optional<std::string> fixture_account;
  std::optional<std::pair<std::string, std::string>> fixture_project;  // folder, name
  std::optional<ConfirmRequest> confirm;
  bool panel_open = false;
  bool open_requested = false;
  bool listing_in_flight = false;
  bool fixture = false;
  bool fixture_signed_out = false;
};

// One application's cloud panel: its record, and the lock every operation below takes.
struct CloudStore {
  CloudStore();
  std::mutex lock;
  CloudState state;
};

// What applying a message asks of the frame loop.
struct ApplyOutputs {
  std::optional<std::pair<std::string, bool>> toast;  // status-area line, is error
  bool refresh = false;                               // start a listing
  bool backup_now = false;                            // start a quiet backup
  std::optional<std::string> clipboard;               // a new share link for the clipboard
};

// Job channel and panel.
std::optional<JobEvent> poll_job_event(CloudStore& store);
JobSender job_sender(CloudStore& store);
std::pair<JobSender, bool> job_sender_and_fixture(CloudStore& store);
void apply_job_event(CloudStore& store, JobEvent event, ApplyOutputs& out);
// Runs `ui` on the record while holding the store's lock.
void with_state(CloudStore& store, const std::function<void(CloudState&)>& ui);
void request_open_cloud(CloudStore& store);
bool is_panel_open(CloudStore& store);
bool take_open_request(CloudStore& store);
void close_panel(CloudStore& store);
void mark_panel_closed(CloudStore& store);
bool needs_listing(CloudStore& store);
void mark_listing_requested(CloudStore& store);

// Project and notes.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);
bool project_changed(CloudStore& store, const std::optional<std::filesystem::path>& folder);
void set_opened_project(CloudStore& store, const std::optional<std::filesystem::path>& folder);
void clear_opened_project(CloudStore& store);
// 1: the opened project's with auto backup on, 0: off, 2: no opened project or another folder.
int auto_backup_state(CloudStore& store, const std::filesystem::path& folder);
void set_auto_flag(CloudStore& store, bool on);

// Jobs.
bool is_busy(CloudStore& store);
bool no_running_job(CloudStore& store);
bool busy_or_fixture(CloudStore& store);
bool is_fixture(CloudStore& store);
// The note to send with the version (empty when quiet).
std::string start_backup_job(CloudStore& store, std::string name, std::shared_ptr<Progress> progress,
                             bool quiet);
void start_restore_job(CloudStore& store, std::string name, std::shared_ptr<Progress> progress);
void start_share_job(CloudStore& store, std::string title, std::shared_ptr<Progress> progress);
void cancel_job(CloudStore& store);
void notice_busy(CloudStore& store, const std::string& folder, const std::string& name, bool quiet);
void notice_save_first(CloudStore& store);
void notice_sign_in(CloudStore& store);
void notice_choose_library(CloudStore& store);
void notice_link_copied(CloudStore& store);
void clear_notice(CloudStore& store);
// After a sign-out: the account's projects, links and versions go (the sample ones of a
// screenshot fixture stay) and `text` becomes the notice.
void forget_account(CloudStore& store, std::string text, bool calm);
void clear_result(CloudStore& store);
void clear_result_and_close(CloudStore& store);

// Selection, dialogs and names.
void select_project(CloudStore& store, const std::optional<std::string>& id);
void clear_selection(CloudStore& store);
std::optional<std::string> selected_project_id(CloudStore& store);
void set_link_download(CloudStore& store, const std::string& id, bool on);
void set_confirm_request(CloudStore& store, ConfirmRequest request);
std::optional<ConfirmRequest> take_confirm_request(CloudStore& store);
void clear_confirm_request(CloudStore& store);
void open_share_dialog(CloudStore& store, std::string title, std::optional<std::string> file,
                       const std::filesystem::path& folder);
std::optional<ShareRequest> take_share_request(CloudStore& store);
void clear_share_request(CloudStore& store);
bool has_pending_request(CloudStore& store);
std::string set_cloud_name(CloudStore& store, std::string name);
std::optional<std::string> fixture_account(CloudStore& store);
bool no_fixture_account(CloudStore& store);
std::optional<std::pair<std::string, std::string>> fixture_project(CloudStore& store);
bool fixture_signed_out(CloudStore& store);
bool no_fixture_identity(CloudStore& store);

// Links and files.
bool is_cloud_link(std::string_view url);
std::optional<std::filesystem::path> cloud_name_path();
// The stored sharer's name: trimmed, at most 80 characters; empty when unreadable.
std::string read_cloud_name(const std::filesystem::path& file);

// Start-up: a clean record; outside test runs the stored cloud name. A test run is a fixture
// (nothing is sent); its screenshot samples are the capture mode's to fill.
void init_cloud_state(CloudStore& store, bool test_run);

}  // namespace app::cloud_ui
