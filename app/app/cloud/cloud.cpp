/*
 * Drives the cloud panel from the frame loop and turns its clicks into cloud jobs. cloud_step
 * first adopts a finished sign-in, then drains the jobs' messages into the CloudStore, follows a
 * change of project and, while the panel is open, draws it. Drawing only fills one action slot;
 * perform carries that action out once the modal is closed, mostly by changing the store or
 * starting a job. The store is what panel, dialogs and jobs share, while a JobEnv with the client
 * and a repaint callback is built anew for each pass. The menu and save entry points feed the same
 * store and jobs.
 */
#include "app/app/cloud/cloud.h"

#include <imgui.h>

#include <algorithm>

#include "app/app/app.h"
#include "app/app/assistant/assistant_app.h"
#include "app/app/projects/project_actions.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/cloud/cloud_jobs.h"
#include "app/features/cloud/cloud_panel.h"
#include "app/features/cloud/sign_in_form.h"
#include "app/kit/app/modal.h"
#include "app/kit/app/usage.h"
#include "app/kit/shell/shell.h"
#include "engine/cloud/share.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/platform/launch.h"
#include "engine/usage/usage_state.h"

namespace app::cloud_ui {
namespace {

namespace ta = ::cloud;

// The account the assistant keeps, read once from its stored settings when its panel has not
// loaded them yet. Screenshot runs never read or write the secret store.
std::optional<ta::Stored> account_of(app::App& app) {
  // Loading goes into the assistant panel's own record, so the connection returned here is the one
  // draw_panel shows and SignOut works on.
  auto& view = assistant::assistant_panel(app.view_table).record();
  if (!view.loaded) view.load(assistant::services_of(app));
  return view.settings.connection;
}

// A client of the stored account, or none while no account is signed in.
std::optional<ta::Client> cloud_client(app::App& app) {
  // No stored account and an account Client::make refuses both end as no client, so callers test
  // env.client alone.
  const auto account = account_of(app);
  if (!account) return std::nullopt;
  auto client = ta::Client::make(*account);
  if (!client) return std::nullopt;
  return std::move(*client);
}

JobEnv env_of(app::App& app) {
  JobEnv env;
  // The callback captures a copy of app.ui, not the JobEnv or `app` by reference, so it does not
  // depend on this function's locals.
  env.repaint = [ui = app.ui] { ui->request_repaint(); };
  env.client = cloud_client(app);
  return env;
}

std::optional<std::filesystem::path> project_folder(const app::App& app) {
  if (auto location = projects_ui::project_location(app)) return std::move(location->first);
  return std::nullopt;
}

std::optional<std::string> library_folder(app::App& app) {
  // Only the first configured folder counts; with none, restore_job receives an empty optional.
  const library::Settings settings = library::settings(*app.host);
  if (settings.library_folders.empty()) return std::nullopt;
  return settings.library_folders.front();
}

}  // namespace

CloudStore& store_of(app::App& app) { return app.view_states.of<CloudStore>(); }

void share_newest_bounce(app::App& app, const std::optional<std::filesystem::path>& given) {
  CloudStore& store = store_of(app);
  // The panel must be asked to open as well: the share dialog is drawn inside draw_panel, which
  // cloud_step reaches only while the panel is open.
  request_open_cloud(store);
  const auto folder = project_folder(app);
  std::optional<std::filesystem::path> chosen = given;
  // A given file wins. The newest bounce is looked up only for a project that has a folder; with
  // neither, the dialog opens with no file and an empty title.
  if (!chosen && folder) chosen = ta::newest_bounce(*folder);
  std::optional<std::string> file;
  std::string title;
  if (chosen) {
    file = chosen->string();
    // The name up to its last "."; a name without one, ".name" and ".." are taken whole.
    title = chosen->filename().stem().string();
  }
  open_share_dialog(store, title, file, folder.value_or(std::filesystem::path()));
}

namespace {

// Runs one action. std::visit needs an overload for every alternative of CloudAction, so a new
// action does not compile until it is handled here. The references in Perform live only for this
// call.
void perform(app::App& app, CloudStore& store, const JobEnv& env, CloudAction a) {
  struct Perform {
    app::App& app;
    CloudStore& store;
    const JobEnv& env;
    void operator()(action::Close) const { close_panel(store); }
    void operator()(action::Refresh) const {
      // The old notice goes first, so that clearing cannot remove one the new listing raises.
      clear_notice(store);
      start_listing(store, env);
    }
    void operator()(action::BackUpNow) const {
      // The last argument is the quiet flag: false for a backup the user asked for, true for the
      // automatic ones in cloud_step and after_save.
      back_up_now(store, env, projects_ui::project_location(app), false);
    }
    void operator()(action::Cancel) const { cancel_job(store); }
    void operator()(const action::SetAutoBackup& a) const {
      auto_backup_switch(store, env, project_folder(app), a.on);
    }
    void operator()(const action::ShowVersions& a) const { select_project_job(store, env, a.id); }
    void operator()(const action::RestoreVersion& a) const {
      restore_job(store, env, a.project_id, a.project_name, a.version_id, library_folder(app));
    }
    void operator()(const action::AskConfirm& a) const { set_confirm_request(store, a.request); }
    void operator()(action::ConfirmYes) const { confirm_deletion(store, env); }
    void operator()(action::ConfirmNo) const { clear_confirm_request(store); }
    void operator()(action::ShareMix) const { share_newest_bounce(app, std::nullopt); }
    void operator()(action::CreateLink) const { share_job(store, env); }
    void operator()(action::CancelShare) const { clear_share_request(store); }
    void operator()(const action::CopyLink& a) const {
      ImGui::SetClipboardText(a.link.c_str());
      notice_link_copied(store);
    }
    void operator()(const action::AllowDownload& a) const { download_switch(store, env, a.id, a.on); }
    void operator()(const action::OpenRestored& a) const {
      // The panel is closed before the load is handed to pass_gate as a command with its
      // arguments. The name serves only the text shown when it is done.
      clear_result_and_close(store);
      projects_ui::PendingStep step;
      step.kind = projects_ui::PendingStep::Kind::RunCommand;
      step.command = "project_load";
      step.done_text = "Opened " + a.name;
      step.args = {{"path", a.folder.string()}};
      projects_ui::pass_gate(app, std::move(step));
    }
    void operator()(const action::RevealRestored& a) const {
      if (util::Status shown = platform::reveal(a.folder); !shown) app.show_status(shown.error(), true);
    }
    void operator()(action::DismissResult) const { clear_result(store); }
    void operator()(action::SignOut) const {
      auto& view = assistant::assistant_panel(app.view_table).record();
      // Sign-out comes before the lock is taken. The message and its flag are then read under one
      // hold of chat->mutex, so they belong together; a missing message is passed on as an empty
      // string.
      view.sign_out_now(assistant::services_of(app));
      std::lock_guard lock(view.chat->mutex);
      forget_account(store, view.chat->connection_message.value_or(std::string()), view.chat->connection_ok);
    }
  };
  std::visit(Perform{app, store, env}, std::move(a));
}

void draw_panel(app::App& app, CloudStore& store, const JobEnv& env, bool signed_in) {
  const ImVec2 view = ImGui::GetMainViewport()->Size;
  assistant::AssistantUi& assistant = assistant::assistant_panel(app.view_table).record();
  // Own credentials are looked at only when there is no client; they keep the sign-in form from
  // being drawn below.
  const bool own_key = !signed_in && [&] {
    const auto account = assistant.settings.connection;
    return account && ::assistant::own_credentials(*account);
  }();
  PanelInputs in;
  in.needs_sign_in = fixture_signed_out(store) || (!signed_in && no_fixture_account(store));
  in.own_key_in_use = own_key;
  // The window's height less 268, held between 220 and 470: 600 gives 332, 400 gives 220 and 900
  // gives 470.
  in.body_height = std::clamp(view.y - 268, 220.0f, 470.0f);
  // A fixture's project goes before the open one, as its account does below.
  if (const auto fixture = fixture_project(store))
    in.project = fixture;
  else if (const auto saved = projects_ui::project_location(app))
    in.project = std::pair{saved->first.string(), saved->second};
  // Without a fixture the line is the email of a Credits connection; any other kind of connection
  // leaves it empty.
  std::optional<std::string> account_line = fixture_account(store);
  if (!account_line)
    if (const auto account = assistant.settings.connection)
      if (const auto* credits = std::get_if<ta::Credits>(&*account)) account_line = credits->email;
  ActionSlot slot;
  bool dismissed = false;
  // Read before anything is drawn, so that a dismissal while a confirm or share request is open
  // does not close the panel beneath it.
  const bool pending = has_pending_request(store);
  app::begin_modal("cloud_modal", std::clamp(view.x - 64, 420.0f, 900.0f), &dismissed, {18, 14, 22, true});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  with_state(store, [&](CloudState& s) { cloud_panel(s, slot, in); });
  if (in.needs_sign_in && !in.own_key_in_use)
    ::app::assistant::sign_in_form(assistant, env.repaint, "Email me a code");
  signed_in_row(store, account_line, slot);
  ImGui::PopStyleVar();
  app::end_modal();
  // A click beside the panel or Escape while a job runs leaves it open with the job in view.
  if (dismissed && !pending && no_running_job(store)) slot = action::Close{};
  // Dialog answers come last and replace a panel action or Close from the same frame, so at most
  // one action runs per frame.
  if (auto a = confirm_dialog(store)) slot = std::move(a);
  if (auto a = share_dialog(store, no_running_job(store))) slot = std::move(a);
  if (slot) perform(app, store, env, std::move(*slot));
}

}  // namespace

void cloud_step(app::App& app) {
  CloudStore& store = store_of(app);
  // A sign-in finished in the panel becomes the account here, on the main thread.
  if (is_panel_open(store)) {
    // This must precede env_of below, so that the new account already gives a client in this
    // frame. Settings not loaded yet are left alone, since saving them would overwrite the stored
    // ones.
    auto& view = assistant::assistant_panel(app.view_table).record();
    if (view.loaded && ::assistant::finish_account_sign_in(view.settings, view.sign_in_code, *view.chat))
      ::assistant::save_settings(*app.host, view.settings);
  }
  const JobEnv env = env_of(app);
  // 1. The jobs' messages.
  while (auto e = poll_job_event(store)) {
    // apply_job_event updates the store and reports here what needs the app: status, clipboard or
    // further jobs. It is fresh for each message, so one message's toast is not shown again for
    // the next.
    ApplyOutputs out;
    apply_job_event(store, std::move(*e), out);
    if (out.toast) {
      app.show_status(out.toast->first, out.toast->second);
      if (out.toast->second) (void)app::note_error_shown(out.toast->first);
    }
    if (out.clipboard) ImGui::SetClipboardText(out.clipboard->c_str());
    if (out.refresh) start_listing(store, env);
    if (out.backup_now) back_up_now(store, env, projects_ui::project_location(app), true);
  }
  // 2. The open project.
  const auto folder = project_folder(app);
  // The folder is remembered before its notes are read, so the job starts once per change and not
  // every frame. A project without a folder counts as a change too.
  if (project_changed(store, folder)) {
    set_opened_project(store, folder);
    read_notes_job(store, env, folder);
  }
  // 3. A running job's progress moves without input.
  if (is_busy(store)) app.ui->request_repaint_after(0.12);
  // 4. The panel.
  if (!is_panel_open(store)) return;
  // Taking the request consumes it, so each opening is counted and listed once, however many
  // frames the panel stays open.
  if (take_open_request(store)) {
    ::usage::track_usage_event(analytics::FeatureKind::CloudOpened);
    start_listing(store, env);
  }
  // Covers a listing the store still wants while the panel is already open; it waits until there
  // is a client.
  if (needs_listing(store) && env.client) start_listing(store, env);
  draw_panel(app, store, env, env.client.has_value());
}

void back_up_from_menu(app::App& app) {
  // Over the open panel, where the backup's progress and its notices (save first, sign in) show.
  request_open_cloud(store_of(app));
  // Uses an env of its own, because menu and shortcut calls come without the one cloud_step
  // builds.
  back_up_now(store_of(app), env_of(app), projects_ui::project_location(app), false);
}

void share_from_menu(app::App& app) { share_newest_bounce(app, std::nullopt); }

void after_save(app::App& app, const std::filesystem::path& folder) {
  // Only a signed-in account has a cloud side to hand the folder to.
  const JobEnv env = env_of(app);
  if (!env.client) return;
  CloudStore& store = store_of(app);
  // State 1 backs up quietly and 2 reads the notes; any other value does nothing. The folder is
  // the one just saved, as the caller gives it, and the name comes from the project.
  const int state = auto_backup_state(store, folder);
  if (state == 1) back_up_now(store, env, std::pair{folder, app.project->name}, true);
  if (state == 2) read_notes_job(store, env, folder);
}

}  // namespace app::cloud_ui
