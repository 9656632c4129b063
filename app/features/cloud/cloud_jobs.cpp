/*
 * Each cloud action becomes one detached thread that reports back by message. A start updates the
 * store where the panel should react at once, takes a sender, returns early when the store is a
 * fixture, and hands `spawn` a closure that owns copies of everything it uses. The body calls the
 * cloud client or the project's notes and sends the outcome, failures included, before `spawn`
 * asks for the repaint. Backup, restore and share also share a `Progress` with the store through a
 * `shared_ptr`: the panel reads it while the job runs, and the share body looks at its cancel
 * flag.
 */
#include "app/features/cloud/cloud_jobs.h"

#include <unistd.h>

#include <ctime>
#include <thread>

#include "engine/cloud/notes.h"
#include "engine/cloud/restore.h"
#include "engine/cloud/share.h"
#include "engine/export/mp3_encoder.h"
#include "engine/library/atomic_write.h"
#include "engine/library/dates.h"
#include "engine/media/decode.h"
#include "engine/platform/private_file.h"
#include "engine/util/ascii.h"

namespace app::cloud_ui {
namespace {

namespace tc = ::cloud;

// Runs `work` on a detached thread, then asks for a repaint.
template <class F>
void spawn(const JobEnv& env, F work) {
  // Nothing joins this thread, so the closure must own what it uses: `work` is moved in and the
  // repaint callback copied, and neither may refer to the caller's locals.
  std::thread([work = std::move(work), repaint = env.repaint]() mutable {
    work();
    // Comes after the messages are sent, so the frame it asks for can find them. An empty function
    // is skipped because calling one would throw.
    if (repaint) repaint();
  }).detach();
}

// The JSON of a successful reply is dropped and `success` is sent in its place. The first field is
// true for a failure, which carries the client's own error text.
event::Message message_of(const ::cloud::Sent<nlohmann::json>& reply, std::string success) {
  if (!reply) return {true, reply.error().message};
  return {false, std::move(success)};
}

// Without a recorded backup `last_backup_at` stays empty, which the panel words as "Not backed up
// yet".
OpenedProject notes_project(const std::filesystem::path& folder) {
  const tc::Notes notes = tc::read_notes(folder);
  OpenedProject p;
  p.folder = folder;
  if (notes.last_backup_at) p.last_backup_at = static_cast<std::int64_t>(*notes.last_backup_at);
  p.cloud_id = notes.id;
  p.auto_backup = notes.auto_backup;
  return p;
}

// What sharing sends besides the file: its waveform, its length and a listening copy.
struct Prepared {
  std::vector<std::uint8_t> peaks;
  double seconds = 0;
  // Set only once an MP3 copy has been encoded and written; `share_worker` deletes that file when
  // it is done.
  std::optional<std::filesystem::path> stream;
};

// Goes by the extension alone, in any letter case: "Mix.MP3" counts, while "mp3" and ".mp3" do
// not, since a dot in first place starts a hidden name and not an extension.
bool is_mp3(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         util::ascii_equal_ci(std::string_view(name).substr(dot + 1), "mp3");
}

// A step that fails returns what was gathered so far, and the share goes ahead with less: an
// undecodable file has no waveform, length or listening copy, and a failed encoding costs only the
// copy.
Prepared share_inputs(const std::filesystem::path& file) {
  Prepared out;
  auto decoded = media::decode(file);
  // The lines below index channel 0 and divide by the sample rate, so both have to be usable.
  if (!decoded || decoded->channels.empty() || decoded->channels[0].empty() || !(decoded->sample_rate > 0))
    return out;
  const auto& ch = decoded->channels;
  // A mono file passes an empty second channel.
  out.peaks = tc::peaks(ch[0], ch.size() > 1 ? ch[1] : std::vector<float>{}, 600);
  // Samples of one channel over the rate: 1,323,000 at 44,100 Hz are 30 seconds.
  out.seconds = double(ch[0].size()) / decoded->sample_rate;
  if (is_mp3(file)) return out;
  // The channels are moved out here, so the peaks and the length must be taken before this call.
  auto mp3 = export_::mp3_listening_copy(std::move(decoded->channels), decoded->sample_rate);
  if (!mp3) return out;
  // The listening copy lies in this user's own temporary folder, where nobody else can read or
  // swap it before the upload.
  const auto dir = platform::private_temp_dir();
  if (!dir) return out;
  const auto path = *dir / ("tembrix-share-" + std::to_string(::getpid()) + "-" + tc::new_id(*dir) + ".mp3");
  if (!platform::write_private(path,
                               std::string_view(reinterpret_cast<const char*>(mp3->data()), mp3->size())))
    return out;
  // Set only after the write succeeded, so `share_worker` never gets a path to a copy that was not
  // written.
  out.stream = path;
  return out;
}

}  // namespace

// Both requests run in turn on one thread, so the list is sent before the versions. The versions
// are asked for even when the listing failed.
void run_listing(const Client& client, const std::optional<std::string>& selected, const JobSender& tx) {
  tx.send(event::Listed{client.request("GET", "/v1/cloud")});
  if (selected) tx.send(event::Versions{*selected, client.project(*selected)});
}

void run_versions(const Client& client, const std::string& project, const JobSender& tx) {
  tx.send(event::Versions{project, client.project(project)});
}

void run_backup(const Client& client, const std::filesystem::path& folder, const std::string& name,
                const std::string& note, Progress& progress, bool quiet, const JobSender& tx) {
  // An empty note goes to the client as none, not as an empty text.
  const std::optional<std::string> sent_note = note.empty() ? std::nullopt : std::optional(note);
  tx.send(event::BackupDone{name, tc::backup(client, folder, name, sent_note, progress), quiet});
}

void restore_worker(const Client& client, const std::string& project, const std::string& name,
                    const std::string& snapshot, const std::filesystem::path& library,
                    const std::string& date, Progress& progress, const JobSender& tx) {
  // The client takes the snapshot before the name, the reverse of this function's parameters. Both
  // are strings, so a swap would still compile.
  tx.send(event::Restored{tc::restore(client, project, snapshot, name, library, date, progress), name});
}

void share_worker(const Client& client, const ShareJob& job, Progress& progress, const JobSender& tx) {
  Prepared prepared = share_inputs(job.file);
  ::cloud::Sent<nlohmann::json> outcome = ::cloud::SendError{"Cancelled.", 499};
  // The flag is not looked at while the inputs are prepared, so a cancel during that time takes
  // effect here: nothing is uploaded and the outcome stays "Cancelled.".
  if (!progress.cancel) {
    tc::ShareRequest r;
    r.title = job.title;
    r.file = job.file;
    r.peaks = prepared.peaks;
    r.by = job.name;
    r.stream = prepared.stream;
    r.project = job.project_id;
    r.seconds = prepared.seconds;
    r.download = job.allow_download;
    outcome = tc::share(client, r, progress);
  }
  // Reached after success, failure and cancel alike, so the copy does not stay behind. The
  // `error_code` overload keeps a failed removal from throwing, which would end the program on
  // this thread.
  if (prepared.stream) {
    std::error_code ec;
    std::filesystem::remove(*prepared.stream, ec);
  }
  // The request above got its own copy of the peaks, so they can be moved into the message.
  tx.send(event::Shared{std::move(outcome), job.title, std::move(prepared.peaks)});
}

void run_delete_version(const Client& client, const std::string& project, const std::string& snapshot,
                        const JobSender& tx) {
  tx.send(message_of(client.delete_snapshot(project, snapshot), "The version was deleted from your cloud."));
}

void run_delete_project(const Client& client, const std::string& project, const std::string& name,
                        const JobSender& tx) {
  tx.send(message_of(client.delete_project(project),
                     name + " was deleted from your cloud. Your files on this computer were not touched."));
}

void run_delete_link(const Client& client, const std::string& link, const JobSender& tx) {
  tx.send(message_of(client.delete_link(link), "The link was deleted. It no longer plays for anyone."));
}

void run_download_switch(const Client& client, const std::string& link, bool on, const JobSender& tx) {
  // `download_switch` has already changed the store, so success needs no words; a failure still
  // brings its message.
  tx.send(message_of(client.update_link(link, {{"download", on}}), ""));
}

void run_notes(const std::filesystem::path& folder, const JobSender& tx) {
  tx.send(event::Notes{notes_project(folder)});
}

void run_auto_switch(const std::filesystem::path& folder, bool on, const JobSender& tx) {
  (void)tc::set_auto(folder, on);
  // Reading the notes back reports the setting the folder really holds, whether or not the write
  // worked.
  run_notes(folder, tx);
}

std::string restore_date_text(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  // Fills a struct of this call's own, where plain `localtime` would share one between threads.
  localtime_r(&t, &local);
  char buf[32];
  // A dot parts hours and minutes, so the text holds no colon. With a four-digit year it takes 16
  // characters and the terminator.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H.%M", &local);
  return buf;
}

void start_listing(CloudStore& store, const JobEnv& env) {
  if (!env.client) return;
  const auto [tx, fixture] = job_sender_and_fixture(store);
  if (fixture) return;
  // Comes after the fixture check: marked earlier, the listing would stay requested with no thread
  // to answer it.
  mark_listing_requested(store);
  // The selection is read now, on the main thread, because the body gets no store.
  spawn(env, [client = *env.client, selected = selected_project_id(store), tx = tx] {
    run_listing(client, selected, tx);
  });
}

void select_project_job(CloudStore& store, const JobEnv& env, const std::optional<std::string>& id) {
  // Changes the selection before any check, so closing the versions (no id) works signed out and
  // in fixture mode too.
  select_project(store, id);
  if (!id || !env.client) return;
  const auto [tx, fixture] = job_sender_and_fixture(store);
  if (fixture) return;
  spawn(env, [client = *env.client, id = *id, tx = tx] { run_versions(client, id, tx); });
}

void back_up_now(CloudStore& store, const JobEnv& env,
                 const std::optional<std::pair<std::filesystem::path, std::string>>& project, bool quiet) {
  if (!project) {
    if (!quiet) notice_save_first(store);
    return;
  }
  if (!env.client) {
    if (!quiet) notice_sign_in(store);
    return;
  }
  const auto [tx, fixture] = job_sender_and_fixture(store);
  if (fixture) return;
  const auto& [folder, name] = *project;
  if (is_busy(store)) {
    notice_busy(store, folder.string(), name, quiet);
    return;
  }
  // Held by both the store and the thread, so it lives until the last of them lets go;
  // `run_backup` only gets a reference.
  auto progress = std::make_shared<Progress>();
  // Marks the job as running and hands back the note that goes with this version.
  std::string note = start_backup_job(store, name, progress, quiet);
  spawn(env, [client = *env.client, folder = folder, name = name, note = std::move(note), progress, quiet,
              tx = tx] { run_backup(client, folder, name, note, *progress, quiet, tx); });
}

void restore_job(CloudStore& store, const JobEnv& env, const std::string& project, const std::string& name,
                 const std::string& snapshot, const std::optional<std::string>& library) {
  if (!env.client || busy_or_fixture(store)) return;
  if (!library || library->empty()) {
    notice_choose_library(store);
    return;
  }
  auto progress = std::make_shared<Progress>();
  // The panel words stage 3 as downloading. Set before the store gets the job, so no frame shows
  // the backup wording of stage 0.
  progress->stage = 3;
  start_restore_job(store, name, progress);
  // Taken at the start, so the date is that of the request and not of the end of a long download.
  const std::string date = restore_date_text(static_cast<std::int64_t>(library::now_secs()));
  spawn(env, [client = *env.client, project, name, snapshot, folder = std::filesystem::path(*library), date,
              progress, tx = job_sender(store)] {
    restore_worker(client, project, name, snapshot, folder, date, *progress, tx);
  });
}

void share_job(CloudStore& store, const JobEnv& env) {
  // Checked before the request is taken, so a signed-out call leaves it in the store.
  if (!env.client) return;
  std::optional<ShareRequest> request = take_share_request(store);
  if (!request || !request->file) return;
  std::string name(util::trim_ascii(request->name));
  // `set_cloud_name` returns the earlier name, so the file is written only when the name changed.
  if (std::string before = set_cloud_name(store, name); before != name) {
    // Written whole through a temporary sibling, so a crash never leaves half a name; a failed
    // write leaves the name in memory only.
    if (const auto path = cloud_name_path()) (void)library::write_atomic(*path, name);
  }
  auto progress = std::make_shared<Progress>();
  std::string label(util::trim_ascii(request->title));
  // A title of nothing but blanks ends up here too, after trimming.
  if (label.empty()) label = "Untitled mix";
  start_share_job(store, label, progress);
  ShareJob job{*request->file, label, name, request->project_id, request->allow_download};
  spawn(env, [client = *env.client, job = std::move(job), progress, tx = job_sender(store)] {
    share_worker(client, job, *progress, tx);
  });
}

void confirm_deletion(CloudStore& store, const JobEnv& env) {
  std::optional<ConfirmRequest> request = take_confirm_request(store);
  if (!request) return;
  // Sends the panel's right column back to the shared mixes at once, before the client is even
  // checked.
  if (std::holds_alternative<confirm::DeleteProject>(*request)) clear_selection(store);
  if (!env.client) return;
  const auto [tx, fixture] = job_sender_and_fixture(store);
  if (fixture) return;
  mark_listing_requested(store);
  // The request's type picks the body, and the last branch takes the link deletion. Each closure
  // copies `r`, since the request is a local that is gone when this function returns.
  std::visit(
      [&, tx = tx](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, confirm::DeleteVersion>)
          spawn(env, [client = *env.client, r, tx] {
            run_delete_version(client, r.project_id, r.snapshot_id, tx);
          });
        else if constexpr (std::is_same_v<T, confirm::DeleteProject>)
          spawn(env, [client = *env.client, r, tx] { run_delete_project(client, r.id, r.name, tx); });
        else
          spawn(env, [client = *env.client, r, tx] { run_delete_link(client, r.id, tx); });
      },
      *request);
}

void download_switch(CloudStore& store, const JobEnv& env, const std::string& link, bool on) {
  // The check box follows the click at once; signed out or in fixture mode this is all that
  // happens.
  set_link_download(store, link, on);
  if (!env.client) return;
  const auto [tx, fixture] = job_sender_and_fixture(store);
  if (fixture) return;
  mark_listing_requested(store);
  spawn(env, [client = *env.client, link, on, tx = tx] { run_download_switch(client, link, on, tx); });
}

void auto_backup_switch(CloudStore& store, const JobEnv& env,
                        const std::optional<std::filesystem::path>& folder, bool on) {
  // Needs no client, unlike the other switch: the setting lives in the notes in the project's
  // folder.
  if (!folder) return;
  set_auto_flag(store, on);
  const auto [tx, fixture] = job_sender_and_fixture(store);
  if (fixture) return;
  spawn(env, [folder = *folder, on, tx = tx] { run_auto_switch(folder, on, tx); });
}

void read_notes_job(CloudStore& store, const JobEnv& env,
                    const std::optional<std::filesystem::path>& folder) {
  if (!folder) {
    // Without this the panel would go on showing the previous project's backup date and setting.
    clear_opened_project(store);
    return;
  }
  const auto [tx, fixture] = job_sender_and_fixture(store);
  if (fixture) return;
  spawn(env, [folder = *folder, tx = tx] { run_notes(folder, tx); });
}

}  // namespace app::cloud_ui
