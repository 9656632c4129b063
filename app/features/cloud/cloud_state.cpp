/*
 * Keeps the cloud panel's state behind one lock and folds the results of background jobs into it.
 * A job sends events through a JobSender into a channel with its own mutex; poll_job_event takes
 * them out one at a time, and apply_job_event passes each to the matching `apply` overload. That
 * overload changes the state and notes in ApplyOutputs what is left for the caller, such as a
 * toast, a clipboard text or a refresh. The start functions fill `running`, and the event that
 * ends the job clears it. Most other functions are short reads or writes under the lock.
 */
#include "app/features/cloud/cloud_state.h"

#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/library/dates.h"
#include "engine/library/paths.h"
#include "engine/usage/usage_state.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"

namespace app::cloud_ui {

// The queue has a mutex apart from the store's lock, so a job can send while the state is locked
// for drawing.
struct JobSender::Channel {
  std::mutex mutex;
  std::deque<JobEvent> queue;
};

void JobSender::send(JobEvent event) const {
  std::lock_guard hold(channel_->mutex);
  channel_->queue.push_back(std::move(event));
}

// The channel exists from construction on, because poll_job_event and job_sender use it without a
// null check.
CloudStore::CloudStore() { state.channel = std::make_shared<JobSender::Channel>(); }

namespace {

namespace ta = analytics;

// Runs `f` with the store locked. The plain `auto` return type makes the result a value, so a
// getter hands out a copy and not a reference that would outlive the lock.
template <class F>
auto locked(CloudStore& store, F&& f) {
  std::lock_guard hold(store.lock);
  return f(store.state);
}

// The flag in Notice tells the two kinds apart: false for a problem, true for a calm message.
// Either one replaces the notice that was there.
void problem(CloudState& s, std::string text) { s.notice = Notice{std::move(text), false}; }
void calm(CloudState& s, std::string text) { s.notice = Notice{std::move(text), true}; }

bool opened_is(const CloudState& s, const std::filesystem::path& folder) {
  return s.opened_project && same_folder(s.opened_project->folder, folder);
}

// A reply that is no object, or lacks an array, still yields a Listing, with empty lists and zero
// counts. Once stored it counts as loaded, so needs_listing stops asking.
Listing read_listing(const nlohmann::json& v) {
  Listing l;
  if (!v.is_object()) return l;
  if (auto p = v.find("projects"); p != v.end() && p->is_array())
    for (const auto& e : *p)
      if (auto row = read_project_row(e)) l.projects.push_back(std::move(*row));
  if (auto p = v.find("links"); p != v.end() && p->is_array())
    for (const auto& e : *p)
      if (auto row = read_link_row(e)) l.links.push_back(std::move(*row));
  l.cap_bytes = read_count(v, "cap_bytes");
  l.used_bytes = read_count(v, "used_bytes");
  return l;
}

void apply(CloudState& s, event::Listed& e, ApplyOutputs&) {
  // Cleared before the error check, so that a failed request does not block the next one. On an
  // error the previous listing stays in place.
  s.listing_in_flight = false;
  if (!e.reply) return problem(s, e.reply.error().message);
  Listing l = read_listing(*e.reply);
  for (LinkRow& link : l.links) {
    // Peaks in the reply win; the cache, filled when a mix is shared, only helps out a link that
    // came without any.
    if (!link.peaks.empty()) continue;
    for (const auto& [id, peaks] : s.peaks_cache)
      if (id == link.id) {
        link.peaks = peaks;
        break;
      }
  }
  // If the selected project is gone from the new listing, its versions go too, or the column would
  // go on showing them. This must run before `l` is moved into the state.
  if (s.selected_project) {
    bool kept = false;
    for (const ProjectRow& p : l.projects) kept = kept || p.id == *s.selected_project;
    if (!kept) {
      s.selected_project.reset();
      s.versions.reset();
    }
  }
  s.listing = std::move(l);
}

void apply(CloudState& s, event::Versions& e, ApplyOutputs&) {
  // A late answer for a project no longer selected is dropped, even if it is an error: with A
  // asked for and then B selected, A's reply must not fill B's column.
  if (!s.selected_project || *s.selected_project != e.project_id) return;
  if (!e.reply) return problem(s, e.reply.error().message);
  s.versions = Versions{e.project_id, read_versions(*e.reply)};
}

void apply(CloudState& s, event::BackupDone& e, ApplyOutputs& out) {
  s.running.reset();
  if (!e.outcome) {
    const CloudError& err = e.outcome.error();
    // Status 499 is how a cancelled job reports itself here, so it gets a calm notice instead of a
    // problem.
    if (err.status == 499) {
      calm(s, "Backup cancelled. What already uploaded is kept for next time.");
    } else {
      problem(s, err.message);
      // The notice is visible only in the panel, so a quiet backup that fails with the panel
      // closed also raises a toast.
      if (e.quiet && !s.panel_open) out.toast = {"Cloud backup did not finish: " + err.message, true};
    }
  } else {
    const auto& r = *e.outcome;
    std::string summary = r.uploaded > 0
                              ? e.name + " is backed up: " + size_text(r.uploaded_bytes) + " uploaded."
                              : e.name + " is backed up. Nothing had changed, so nothing was uploaded.";
    if (!r.too_big.empty()) {
      std::string names;
      for (const std::string& n : r.too_big) names += (names.empty() ? "" : ", ") + n;
      summary += " Left out (over 5 GB): " + names + ".";
    }
    ::usage::track_usage_event(ta::FeatureKind::CloudBackup);
    if (s.opened_project) {
      s.opened_project->cloud_id = r.project;
      s.opened_project->last_backup_at = static_cast<std::int64_t>(library::now_secs());
    }
    // With the panel closed a toast tells of the success and no refresh is asked for; with it open
    // the listing is refreshed instead. The result box is set in both cases.
    if (!s.panel_open) out.toast = {"Backed up " + e.name + " to Tembrix Cloud", false};
    s.result = result::Backup{std::move(summary)};
    if (s.panel_open) out.refresh = true;
  }
  // A quiet request that arrived while a job ran is taken up now, whether this backup succeeded or
  // failed. Only the fact is passed on; the stored folder and name are dropped.
  if (s.pending_backup) {
    s.pending_backup.reset();
    out.backup_now = true;
  }
}

void apply(CloudState& s, event::Restored& e, ApplyOutputs&) {
  s.running.reset();
  if (!e.outcome) {
    if (e.outcome.error().status == 499) return calm(s, "Restore cancelled. Nothing was written.");
    return problem(s, e.outcome.error().message);
  }
  ::usage::track_usage_event(ta::FeatureKind::CloudRestore);
  s.result = result::Restore{*e.outcome, e.name};
}

void apply(CloudState& s, event::Shared& e, ApplyOutputs& out) {
  s.running.reset();
  if (!e.outcome) {
    if (e.outcome.error().status == 499) return calm(s, "Sharing cancelled.");
    return problem(s, e.outcome.error().message);
  }
  ::usage::track_usage_event(ta::FeatureKind::CloudShare);
  const nlohmann::json& r = *e.outcome;
  std::string link;
  // A reply without a text `url` leaves `link` empty, and the share still counts as done. The
  // peaks are kept under the new id for listings that come without them.
  if (r.is_object()) {
    if (auto u = r.find("url"); u != r.end() && u->is_string()) link = u->get<std::string>();
    if (auto id = r.find("id"); id != r.end() && id->is_string())
      s.peaks_cache.emplace_back(id->get<std::string>(), e.peaks);
  }
  // The clipboard gets its copy first, because the next line moves `link` away.
  out.clipboard = link;
  s.result = result::Share{std::move(link), e.title};
  out.refresh = true;
}

// An empty text that is no error changes no notice and only asks for a refresh. An error asks for
// none.
void apply(CloudState& s, event::Message& e, ApplyOutputs& out) {
  s.listing_in_flight = false;
  if (e.is_error) return problem(s, e.text);
  if (!e.text.empty()) calm(s, e.text);
  out.refresh = true;
}

// Replaces the whole record, including the provisional one that set_opened_project puts in place.
void apply(CloudState& s, event::Notes& e, ApplyOutputs&) { s.opened_project = std::move(e.project); }

}  // namespace

std::optional<JobEvent> poll_job_event(CloudStore& store) {
  // The channel pointer is copied under the store's lock, which is released before the channel's
  // mutex is taken. The two are not held together here, and the copy keeps the queue alive if
  // init_cloud_state swaps the channel meanwhile.
  const auto channel = locked(store, [](CloudState& s) { return s.channel; });
  std::lock_guard hold(channel->mutex);
  if (channel->queue.empty()) return std::nullopt;
  JobEvent e = std::move(channel->queue.front());
  channel->queue.pop_front();
  return e;
}

JobSender job_sender(CloudStore& store) {
  return locked(store, [](CloudState& s) { return JobSender(s.channel); });
}

// Both values are read under one lock, so they belong to the same state.
std::pair<JobSender, bool> job_sender_and_fixture(CloudStore& store) {
  return locked(store, [](CloudState& s) { return std::pair{JobSender(s.channel), s.fixture}; });
}

void apply_job_event(CloudStore& store, JobEvent event, ApplyOutputs& out) {
  // The overload is chosen by the event's type, so a new event type without an `apply` does not
  // compile. The outputs are filled under the lock and meant to be acted on after it is released.
  locked(store, [&](CloudState& s) { std::visit([&](auto& e) { apply(s, e, out); }, event); });
}

void with_state(CloudStore& store, const std::function<void(CloudState&)>& ui) {
  locked(store, [&](CloudState& s) { ui(s); });
}

void request_open_cloud(CloudStore& store) {
  locked(store, [](CloudState& s) {
    // Tested before the flag below is set: only a change from closed to open raises the request,
    // and asking again while open does nothing. take_open_request then reports it once.
    if (!s.panel_open) s.open_requested = true;
    s.panel_open = true;
  });
}

bool is_panel_open(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.panel_open; });
}

bool take_open_request(CloudStore& store) {
  return locked(store, [](CloudState& s) { return std::exchange(s.open_requested, false); });
}

// Closing drops the notice and both dialogs but does not cancel a running job; its ending event is
// still applied later. mark_panel_closed, in contrast, changes the flag alone.
void close_panel(CloudStore& store) {
  locked(store, [](CloudState& s) {
    s.panel_open = false;
    s.notice.reset();
    s.confirm.reset();
    s.share_request.reset();
    if (!s.running) s.result.reset();
  });
}

void mark_panel_closed(CloudStore& store) {
  locked(store, [](CloudState& s) { s.panel_open = false; });
}

// True again after a failed first listing. The caller must follow up with mark_listing_requested,
// or each call until the reply would ask for another; a Listed or Message event clears that mark.
bool needs_listing(CloudStore& store) {
  return locked(store, [](CloudState& s) { return !s.listing && !s.listing_in_flight && !s.fixture; });
}

void mark_listing_requested(CloudStore& store) {
  locked(store, [](CloudState& s) { s.listing_in_flight = true; });
}

// Compares the written paths only: links and ".." are not resolved, and letter case counts.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  // Components, so that a trailing or doubled separator makes no difference.
  const auto parts = [](const std::filesystem::path& p) {
    std::vector<std::string> out;
    for (const auto& c : p)
      if (!c.empty() && c != "/") out.push_back(c.string());
    // The root is left out of the components, so absoluteness is compared separately. "/a/b/" and
    // "/a//b" match, while "/a/b" and "a/b" do not.
    return std::pair{p.is_absolute(), out};
  };
  return parts(a) == parts(b);
}

bool project_changed(CloudStore& store, const std::optional<std::filesystem::path>& folder) {
  return locked(store, [&](CloudState& s) {
    if (s.fixture) return false;
    if (folder.has_value() != s.opened_project.has_value()) return true;
    // Here either both folders are present or neither is; with neither, the result is false.
    return folder && !same_folder(*folder, s.opened_project->folder);
  });
}

// The new record is provisional: no backup time, no cloud id and auto backup off, until a Notes
// event brings the full one.
void set_opened_project(CloudStore& store, const std::optional<std::filesystem::path>& folder) {
  locked(store, [&](CloudState& s) {
    if (folder)
      s.opened_project = OpenedProject{std::nullopt, *folder, "", false};
    else
      s.opened_project.reset();
  });
}

void clear_opened_project(CloudStore& store) { set_opened_project(store, std::nullopt); }

// Gives 1 for on, 0 for off, and 2 when `folder` is not the opened project, so that its setting is
// not known here.
int auto_backup_state(CloudStore& store, const std::filesystem::path& folder) {
  return locked(store, [&](CloudState& s) {
    if (!opened_is(s, folder)) return 2;
    return s.opened_project->auto_backup ? 1 : 0;
  });
}

void set_auto_flag(CloudStore& store, bool on) {
  locked(store, [&](CloudState& s) {
    if (s.opened_project) s.opened_project->auto_backup = on;
  });
}

bool is_busy(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.running.has_value(); });
}
bool no_running_job(CloudStore& store) { return !is_busy(store); }
bool busy_or_fixture(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.running.has_value() || s.fixture; });
}
bool is_fixture(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.fixture; });
}

// Overwrites `running` without a check, so the caller has to rule out a running job first. The old
// result and notice are cleared to make room for this job's own.
std::string start_backup_job(CloudStore& store, std::string name, std::shared_ptr<Progress> progress,
                             bool quiet) {
  return locked(store, [&](CloudState& s) {
    s.running = RunningJob{std::move(name), std::move(progress), JobKind::Backup};
    s.result.reset();
    s.notice.reset();
    // A backup the user started takes the note and empties the field. A quiet one returns an empty
    // text and leaves in place what is being typed.
    return quiet ? std::string() : std::exchange(s.note, std::string());
  });
}

void start_restore_job(CloudStore& store, std::string name, std::shared_ptr<Progress> progress) {
  locked(store, [&](CloudState& s) {
    s.running = RunningJob{std::move(name), std::move(progress), JobKind::Restore};
    s.result.reset();
    s.notice.reset();
  });
}

void start_share_job(CloudStore& store, std::string title, std::shared_ptr<Progress> progress) {
  locked(store, [&](CloudState& s) {
    s.running = RunningJob{std::move(title), std::move(progress), JobKind::Share};
    s.result.reset();
    s.notice.reset();
  });
}

// Only raises the flag in the job's progress; `running` stays set until the job's last event
// arrives. The waiting backup is dropped too, or the end of a cancelled backup would start it.
void cancel_job(CloudStore& store) {
  locked(store, [](CloudState& s) {
    if (s.running && s.running->progress) s.running->progress->cancel = true;
    s.pending_backup.reset();
  });
}

// A quiet request is remembered without a notice. There is one slot, so a later request replaces
// an earlier one.
void notice_busy(CloudStore& store, const std::string& folder, const std::string& name, bool quiet) {
  locked(store, [&](CloudState& s) {
    if (quiet)
      s.pending_backup = std::pair{folder, name};
    else
      problem(s, "Something is already running. Wait for it to finish, or cancel it.");
  });
}

void notice_save_first(CloudStore& store) {
  locked(store, [](CloudState& s) { problem(s, "Save the project first: a backup needs its folder."); });
}
void notice_sign_in(CloudStore& store) {
  locked(store, [](CloudState& s) { problem(s, "Sign in to your Tembrix account to back up."); });
}
void notice_choose_library(CloudStore& store) {
  locked(store,
         [](CloudState& s) { problem(s, "Choose where projects live first (Library and Autosave)."); });
}
void notice_link_copied(CloudStore& store) {
  locked(store, [](CloudState& s) { calm(s, "Link copied."); });
}
// The parameter `calm` hides the helper of that name, which is why the Notice is built directly. A
// fixture keeps its listing and selection; the opened project is left alone in both cases.
void forget_account(CloudStore& store, std::string text, bool calm) {
  locked(store, [&](CloudState& s) {
    if (!s.fixture) {
      s.listing.reset();
      s.versions.reset();
      s.selected_project.reset();
    }
    s.notice = Notice{std::move(text), calm};
  });
}
void clear_notice(CloudStore& store) {
  locked(store, [](CloudState& s) { s.notice.reset(); });
}
void clear_result(CloudStore& store) {
  locked(store, [](CloudState& s) { s.result.reset(); });
}
void clear_result_and_close(CloudStore& store) {
  locked(store, [](CloudState& s) {
    s.result.reset();
    s.panel_open = false;
  });
}

// Selecting the project whose versions are already loaded keeps them; another id, or none, clears
// them. A fixture keeps its versions whatever is selected.
void select_project(CloudStore& store, const std::optional<std::string>& id) {
  locked(store, [&](CloudState& s) {
    s.selected_project = id;
    if (s.fixture) return;
    if (!id || (s.versions && s.versions->project_id != *id)) s.versions.reset();
  });
}

void clear_selection(CloudStore& store) {
  locked(store, [](CloudState& s) {
    s.selected_project.reset();
    s.versions.reset();
  });
}

std::optional<std::string> selected_project_id(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.selected_project; });
}

// Changes the first row with this id in the loaded listing and nothing else. An unknown id, or no
// listing, is ignored.
void set_link_download(CloudStore& store, const std::string& id, bool on) {
  locked(store, [&](CloudState& s) {
    if (!s.listing) return;
    for (LinkRow& l : s.listing->links)
      if (l.id == id) {
        l.download = on;
        return;
      }
  });
}

void set_confirm_request(CloudStore& store, ConfirmRequest request) {
  locked(store, [&](CloudState& s) { s.confirm = std::move(request); });
}
// Reading the request also removes it, so one confirmation cannot act twice.
std::optional<ConfirmRequest> take_confirm_request(CloudStore& store) {
  return locked(store, [](CloudState& s) { return std::exchange(s.confirm, std::nullopt); });
}
void clear_confirm_request(CloudStore& store) {
  locked(store, [](CloudState& s) { s.confirm.reset(); });
}

void open_share_dialog(CloudStore& store, std::string title, std::optional<std::string> file,
                       const std::filesystem::path& folder) {
  locked(store, [&](CloudState& s) {
    std::optional<std::string> project;
    // The mix is tied to a cloud project only if `folder` is the opened project and it already has
    // a cloud id; an empty id counts as none.
    if (opened_is(s, folder) && !s.opened_project->cloud_id.empty()) project = s.opened_project->cloud_id;
    s.share_request =
        ShareRequest{std::move(title), s.cloud_name, std::move(file), std::move(project), true, true};
  });
}

std::optional<ShareRequest> take_share_request(CloudStore& store) {
  return locked(store, [](CloudState& s) -> std::optional<ShareRequest> {
    // During a job, or in a fixture, the request is left in place rather than taken, so the dialog
    // and its entries survive.
    if (s.running || s.fixture) return std::nullopt;
    return std::exchange(s.share_request, std::nullopt);
  });
}

void clear_share_request(CloudStore& store) {
  locked(store, [](CloudState& s) { s.share_request.reset(); });
}

bool has_pending_request(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.share_request.has_value() || s.confirm.has_value(); });
}

// Returns the name that was replaced, swapped under one lock, so the caller can compare old and
// new.
std::string set_cloud_name(CloudStore& store, std::string name) {
  return locked(store, [&](CloudState& s) { return std::exchange(s.cloud_name, std::move(name)); });
}

std::optional<std::string> fixture_account(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.fixture_account; });
}
bool no_fixture_account(CloudStore& store) { return !fixture_account(store).has_value(); }
std::optional<std::pair<std::string, std::string>> fixture_project(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.fixture_project; });
}
bool fixture_signed_out(CloudStore& store) {
  return locked(store, [](CloudState& s) { return s.fixture_signed_out; });
}
bool no_fixture_identity(CloudStore& store) {
  return locked(store, [](CloudState& s) { return !s.fixture_account && !s.fixture_signed_out; });
}

bool is_cloud_link(std::string_view url) {
  url = util::trim_ascii(url);
  if (url.ends_with('/')) url.remove_suffix(1);
  return url.size() == 15 && util::ascii_equal_ci(url, "tembrix://cloud");
}

std::optional<std::filesystem::path> cloud_name_path() {
  const auto dir = library::support_dir();
  if (!dir) return std::nullopt;
  return *dir / "cloud-name.txt";
}

std::string read_cloud_name(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  // Text that is not valid UTF-8 is refused as a whole rather than shown mended. A file that
  // cannot be opened gives an empty name as well.
  if (util::mended_utf8(all) != all) return {};
  return first_chars(util::trim_ascii(all), 80);
}

void init_cloud_state(CloudStore& store, bool test_run) {
  std::string name;
  // The file is read before the lock is taken, and a test run does not touch it.
  if (!test_run)
    if (const auto path = cloud_name_path()) name = read_cloud_name(*path);
  with_state(store, [&](CloudState& s) {
    s = CloudState{};
    // The reset above dropped the channel, so a new one is needed before the next poll. Events
    // from senders made earlier go to the old queue and are no longer polled.
    s.channel = std::make_shared<JobSender::Channel>();
    s.fixture = test_run;
    s.cloud_name = name;
  });
}

}  // namespace app::cloud_ui
