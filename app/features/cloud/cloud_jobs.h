#pragma once
// The cloud jobs: listing the cloud, a project's versions, backing up, restoring, sharing a mix,
// deletions, the download switch and the project's cloud notes. Each job body runs on a thread
// of its own, calls the cloud client, sends its message(s) over the job channel and asks for a
// repaint; it never locks the cloud state. The starts check what the job needs (signed in, not
// in fixture mode, no running job) on the main thread, mark the state and start the thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/features/cloud/cloud_state.h"
#include "engine/cloud/storage.h"

namespace app::cloud_ui {

using ::cloud::Client;

// What a start needs of the application: the account's client (none while signed out) and a
// repaint request that job threads may call.
struct JobEnv {
  std::optional<Client> client;
  std::function<void()> repaint;
};

// The job bodies, each sending its message(s) with `tx` (blocking; a job thread's whole work).
void run_listing(const Client& client, const std::optional<std::string>& selected, const JobSender& tx);
void run_versions(const Client& client, const std::string& project, const JobSender& tx);
void run_backup(const Client& client, const std::filesystem::path& folder, const std::string& name,
                const std::string& note, Progress& progress, bool quiet, const JobSender& tx);
void restore_worker(const Client& client, const std::string& project, const std::string& name,
                    const std::string& snapshot, const std::filesystem::path& library,
                    const std::string& date, Progress& progress, const JobSender& tx);
struct ShareJob {
  std::string file, title, name;
  std::optional<std::string> project_id;
  bool allow_download = true;
};
void share_worker(const Client& client, const ShareJob& job, Progress& progress, const JobSender& tx);
void run_delete_version(const Client& client, const std::string& project, const std::string& snapshot,
                        const JobSender& tx);
void run_delete_project(const Client& client, const std::string& project, const std::string& name,
                        const JobSender& tx);
void run_delete_link(const Client& client, const std::string& link, const JobSender& tx);
void run_download_switch(const Client& client, const std::string& link, bool on, const JobSender& tx);
void run_notes(const std::filesystem::path& folder, const JobSender& tx);
void run_auto_switch(const std::filesystem::path& folder, bool on, const JobSender& tx);

// "2026-12-12 14.05" of the local time `time` (Unix seconds).
std::string restore_date_text(std::int64_t time);

// The starts (main thread).
void start_listing(CloudStore& store, const JobEnv& env);
void select_project_job(CloudStore& store, const JobEnv& env, const std::optional<std::string>& id);
// The project as (folder, name), none while it has no folder.
void back_up_now(CloudStore& store, const JobEnv& env,
                 const std::optional<std::pair<std::filesystem::path, std::string>>& project, bool quiet);
void restore_job(CloudStore& store, const JobEnv& env, const std::string& project, const std::string& name,
                 const std::string& snapshot, const std::optional<std::string>& library);
void share_job(CloudStore& store, const JobEnv& env);
void confirm_deletion(CloudStore& store, const JobEnv& env);
void download_switch(CloudStore& store, const JobEnv& env, const std::string& link, bool on);
void auto_backup_switch(CloudStore& store, const JobEnv& env,
                        const std::optional<std::filesystem::path>& folder, bool on);
void read_notes_job(CloudStore& store, const JobEnv& env, const std::optional<std::filesystem::path>& folder);

}  // namespace app::cloud_ui
