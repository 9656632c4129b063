// The project dialogs over a real engine and library in a temporary folder, drawn without a
// display: each flow from the opened dialog to its command's reply, and the refusals (blank
// names, Enter on confirm-only dialogs, Escape, failing commands).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/app/cloud/cloud.h"
#include "app/app/export_window.h"
#include "app/app/menu/menu_bar.h"
#include "app/app/projects/home_host.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/project_dialog_view.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/cloud/cloud_state.h"
#include "app/features/projects/folder_choice.h"
#include "app/features/projects/project_buttons.h"
#include "engine/engine/engine.h"
#include "engine/library/saved_state.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/project.h"
#include "headless/demo/demo_song.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/platform/test_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace pu = app::projects_ui;
using Kind = pu::ProjectDialog::Kind;
using nlohmann::json;

class ProjectDialogs : public ::testing::Test {
 protected:
  ProjectDialogs() {
    env_.set("HOME", (dir_.path() / "home").c_str());
    env_.set("TEMBRIX_SETTINGS_DIR", (dir_.path() / "settings").c_str());
    env_.set("TEMBRIX_LIBRARY_DIR", (dir_.path() / "library").c_str());
    env_.set("TEMBRIX_TRASH_DIR", (dir_.path() / "trash").c_str());
    a_ = std::make_unique<test_app::RecordedApp>();
  }
  ~ProjectDialogs() override { pu::set_folder_chooser({}); }

  app::app::App& app() { return *a_->app; }
  std::string save(const char* name) {
    return a_->setup("project_new", {{"name", name}, {"save", true}})["path"].get<std::string>();
  }
  // One frame that draws the dialog slot; `key` is held down during it.
  void frame(std::optional<ImGuiKey> key = std::nullopt) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 257;
    io.KeyMap[ImGuiKey_Escape] = 256;
    if (key) io.KeysDown[io.KeyMap[*key]] = true;
    ui_.frame({}, [&](const app::views::Area&) {
      pu::show_project_dialog(app::app::AppViewIo(app()).io(), pu::home_state(app()));
    });
    if (key) io.KeysDown[io.KeyMap[*key]] = false;
    ui_.frame({}, [&](const app::views::Area&) {
      pu::show_project_dialog(app::app::AppViewIo(app()).io(), pu::home_state(app()));
    });
  }
  // Opens the New Project dialog and draws it; its window.
  ImGuiWindow* new_dialog() {
    pu::open_new_project_dialog(app(), std::nullopt);
    frame();
    return ImGui::FindWindowByName(("##projects_dialog_" + std::string(pu::dialog_id(Kind::New))).c_str());
  }
  // Answers the dialog in the slot as a frame would: a dialog opened meanwhile wins.
  void answer(const pu::DialogInput& input) {
    pu::ProjectDialog d = std::move(*app::projects_ui::home_state(app()).project_dialog);
    app::projects_ui::home_state(app()).project_dialog.reset();
    auto next = pu::resolve_dialog(app(), std::move(d), input);
    if (!app::projects_ui::home_state(app()).project_dialog)
      app::projects_ui::home_state(app()).project_dialog = std::move(next);
  }
  bool status_is(const std::string& text) { return app().status && app().status->text == text; }
  bool settle_status(const std::string& text) {
    return a_->settle([&] { return status_is(text); });
  }
  pu::LibraryEntry entry(const std::string& path, const std::string& name) {
    pu::LibraryEntry e;
    e.path = path;
    e.name = name;
    return e;
  }

  platform_test::EnvGuard env_;
  test_support::TempDir dir_{"tembrix-dialogs"};
  test_app::HeadlessUi ui_{1200, 800};
  std::unique_ptr<test_app::RecordedApp> a_;
};

TEST_F(ProjectDialogs, RenameRefusesABlankNameThenRenamesTheFolder) {
  const std::string alpha = save("Alpha");
  save("Beta");  // Alpha is not the open project
  a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  app().selection.selected_track = app().project->tracks.front().id;
  app::projects_ui::home_state(app()).show_home = true;
  app::projects_ui::home_state(app()).project_dialog = pu::rename_dialog(entry(alpha, "Alpha"));
  app::projects_ui::home_state(app()).project_dialog->name = "   ";
  pu::DialogInput enter;
  enter.enter = true;
  answer(enter);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);  // nothing sent, still open
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Rename);
  EXPECT_TRUE(app().reply_fns.empty());

  // Typed names are the field's: the dialog opens with the name and Enter renames.
  app::projects_ui::home_state(app()).project_dialog = pu::rename_dialog(entry(alpha, " Gamma "));
  frame(ImGuiKey_Enter);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
  ASSERT_TRUE(settle_status("Renamed to Gamma"));
  EXPECT_TRUE(fs::is_directory(fs::path(alpha).parent_path() / "Gamma"));
  EXPECT_FALSE(fs::exists(alpha));
  EXPECT_TRUE(app::projects_ui::home_state(app()).stale);  // the list is asked for again
  // A rename keeps the open project: the home stays and so does the selection.
  EXPECT_TRUE(app::projects_ui::home_state(app()).show_home);
  EXPECT_TRUE(app().selection.selected_track);
}

// The toolkit lets a one-line field go on Return: after a refused Return the field takes the
// keyboard back, so the name typed next lands in it.
TEST_F(ProjectDialogs, ARefusedReturnKeepsTheNameFieldTyping) {
  const std::string alpha = save("Alpha");
  save("Beta");
  for (Kind kind : {Kind::Rename, Kind::Duplicate}) {
    SCOPED_TRACE(static_cast<int>(kind));
    pu::home_state(app()).project_dialog = kind == Kind::Rename ? pu::rename_dialog(entry(alpha, "Alpha"))
                                                                : pu::duplicate_dialog(entry(alpha, "Alpha"));
    pu::home_state(app()).project_dialog->name.clear();
    frame();  // the field takes the keyboard as the dialog opens
    frame(ImGuiKey_Enter);
    ASSERT_TRUE(pu::home_state(app()).project_dialog);
    EXPECT_TRUE(app().reply_fns.empty());
    frame();  // a moment later the user types
    ImGui::GetIO().AddInputCharactersUTF8("Zeta");
    frame();
    ASSERT_TRUE(pu::home_state(app()).project_dialog);
    EXPECT_EQ(pu::home_state(app()).project_dialog->name, "Zeta");
    pu::home_state(app()).project_dialog.reset();
    frame();
  }
}

// A name longer than the field takes by typing (a folder name's 255 bytes) opens whole and
// an edit neither cuts it nor lets it grow.
TEST_F(ProjectDialogs, ANameLongerThanTheFieldsLimitIsNotCut) {
  const std::string alpha = save("Alpha");
  save("Beta");
  const std::string long_name(300, 'n');
  pu::home_state(app()).project_dialog = pu::rename_dialog(entry(alpha, long_name));
  frame();  // the field takes the keyboard as the dialog opens, its text selected
  ImGui::GetIO().KeyMap[ImGuiKey_End] = 269;
  frame(ImGuiKey_End);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  frame();
  ASSERT_TRUE(pu::home_state(app()).project_dialog);
  EXPECT_EQ(pu::home_state(app()).project_dialog->name, long_name);
  // Deleting from it shortens it by that much only.
  ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = 259;
  frame(ImGuiKey_Backspace);
  EXPECT_EQ(pu::home_state(app()).project_dialog->name, long_name.substr(1));
}

TEST_F(ProjectDialogs, DuplicateThenTrashOnlyByItsButton) {
  const std::string alpha = save("Alpha");
  save("Beta");
  app::projects_ui::home_state(app()).project_dialog = pu::duplicate_dialog(entry(alpha, "Alpha"));
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->name, "Alpha copy");
  frame(ImGuiKey_Enter);
  ASSERT_TRUE(settle_status("Duplicated as Alpha copy"));
  EXPECT_TRUE(fs::is_directory(fs::path(alpha).parent_path() / "Alpha copy"));

  // Enter does nothing on Move to Trash; Escape closes it without a command.
  app::projects_ui::home_state(app()).project_dialog = pu::trash_dialog(entry(alpha, "Alpha"));
  frame(ImGuiKey_Enter);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Trash);
  frame(ImGuiKey_Escape);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_TRUE(app().reply_fns.empty());
  EXPECT_TRUE(fs::exists(alpha));

  pu::DialogInput confirm;
  confirm.submit = true;
  EXPECT_FALSE(pu::resolve_dialog(app(), pu::trash_dialog(entry(alpha, "Alpha")), confirm));
  ASSERT_TRUE(settle_status("Moved Alpha to the Trash"));
  EXPECT_FALSE(fs::exists(alpha));
  EXPECT_FALSE(fs::is_empty(dir_.path() / "trash"));
}

TEST_F(ProjectDialogs, TheOpenProjectCannotBeTrashedAndTheJobSaysSo) {
  const std::string open = save("Open");
  pu::DialogInput confirm;
  confirm.submit = true;
  EXPECT_FALSE(pu::resolve_dialog(app(), pu::trash_dialog(entry(open, "Open")), confirm));
  ASSERT_TRUE(a_->settle([&] { return app::projects_ui::home_state(app()).project_dialog.has_value(); }));
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Notice);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->title, "That didn't work");
  ASSERT_TRUE(app().status);
  EXPECT_TRUE(app().status->error);
  EXPECT_TRUE(fs::exists(open));
  // The notice closes on Enter.
  frame(ImGuiKey_Enter);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
}

TEST_F(ProjectDialogs, NewProjectAsksAboutUnsavedChangesFirst) {
  save("Song");  // its unsaved changes are backed up in its folder when it is replaced
  a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  app().selection.selected_track = app().project->tracks.front().id;
  pu::open_new_project_dialog(app(), std::nullopt);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::New);
  EXPECT_FALSE(app::projects_ui::home_state(app())
                   .project_dialog->location.empty());  // the library's folder for new projects
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog->templates.empty());
  frame(ImGuiKey_Enter);  // an empty name: Untitled
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  ASSERT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Unsaved);
  EXPECT_EQ(pu::dialog_body(*app::projects_ui::home_state(app()).project_dialog, "")
                .find("before opening another project"),
            18u);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog->step);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->step->args["name"], "Untitled");

  // Don't Save runs the waiting step: the new project replaces the open one.
  pu::DialogInput dont_save;
  dont_save.other = true;
  app::projects_ui::home_state(app()).show_home = true;
  answer(dont_save);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
  ASSERT_TRUE(a_->settle([&] {
    return app().status && app().status->text.rfind("Created Untitled", 0) == 0;
  })) << (app().status ? app().status->text : "no status");
  EXPECT_FALSE(app::projects_ui::home_state(app()).show_home);
  EXPECT_FALSE(app().selection.selected_track);  // the old project's selection is gone
  EXPECT_TRUE(app().shared_views.arrange.fit_pending);
}

// Don't Save clicked in the frame of a Return runs the waiting step: the click closes the
// prompt, so the Return does not turn it into a save (which, for a project never saved, would
// ask for a name instead).
TEST_F(ProjectDialogs, DontSaveWithAReturnInTheSameFrameStillDiscards) {
  ASSERT_FALSE(app().project->path);
  pu::PendingStep step;
  step.kind = pu::PendingStep::Kind::RunCommand;
  step.command = "project_new";
  step.args = {{"name", "Fresh"}};
  step.done_text = "Created Fresh";
  pu::home_state(app()).project_dialog = pu::unsaved_dialog(step);
  frame();
  ImGuiWindow* dialog =
      ImGui::FindWindowByName(("##projects_dialog_" + std::string(pu::dialog_id(Kind::Unsaved))).c_str());
  ASSERT_NE(dialog, nullptr);
  const ImGuiID dont_save = ImHashStr("dlgbtnDon't Save", 0, dialog->ID);
  const auto draw = [&](const app::views::Area&) {
    pu::show_project_dialog(app::app::AppViewIo(app()).io(), pu::home_state(app()));
  };
  // Up the left end of the button row until the pointer is over Don't Save.
  std::optional<ImVec2> at;
  for (float y = dialog->Pos.y + dialog->Size.y - 1; y > dialog->Pos.y && !at; y -= 3) {
    const ImVec2 here(dialog->Pos.x + 40, y);
    ui_.frame({{test_app::move(here.x, here.y)}}, draw);
    ui_.frame({}, draw);
    if (GImGui->HoveredId == dont_save) at = here;
  }
  ASSERT_TRUE(at) << "no Don't Save button";
  ui_.frame({{test_app::down(at->x, at->y)}}, draw, 0.05);
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = true;
  ui_.frame({{test_app::up(at->x, at->y)}}, draw, 0.05);
  io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = false;
  EXPECT_FALSE(pu::home_state(app()).project_dialog &&
               pu::home_state(app()).project_dialog->kind == Kind::SaveAs);
  EXPECT_TRUE(a_->settle([&] { return app().status && app().status->text.rfind("Created Fresh", 0) == 0; }))
      << (app().status ? app().status->text : "no status");
}

// Return in the tempo field, typed into after a double-click, commits the tempo (to one
// decimal, within 20 to 400 bpm) and keeps the dialog; the next Return creates the project.
TEST_F(ProjectDialogs, ReturnInTheTempoFieldOnlyCommitsTheTempo) {
  ImGuiWindow* dialog = new_dialog();
  ASSERT_NE(dialog, nullptr);
  const ImGuiID bpm = ImHashStr("##num_dragnew_bpm", 0, dialog->ID);
  // Down the dialog's left column until the pointer is over the tempo field.
  const auto draw = [&](const app::views::Area&) {
    pu::show_project_dialog(app::app::AppViewIo(app()).io(), pu::home_state(app()));
  };
  std::optional<ImVec2> at;
  for (float y = dialog->Pos.y; y < dialog->Pos.y + dialog->Size.y && !at; y += 4) {
    const ImVec2 here(dialog->Pos.x + 40, y);
    ui_.frame({{test_app::move(here.x, here.y)}}, draw);
    ui_.frame({}, draw);
    if (GImGui->HoveredId == bpm) at = here;
  }
  ASSERT_TRUE(at) << "no tempo field";
  const std::pair<const char*, double> typed[] = {{"96", 96}, {"87.46", 87.5}, {"500", 400}};
  for (const auto& [text, stored] : typed) {
    SCOPED_TRACE(text);
    ASSERT_NE(new_dialog(), nullptr);
    // A second apart from the clicks before, so these two make a double-click of their own.
    ui_.frame({{test_app::move(at->x, at->y)}}, draw, 1.0);
    for (int click = 0; click < 2; ++click) {
      ui_.frame({{test_app::down(at->x, at->y)}}, draw, 0.05);
      ui_.frame({{test_app::up(at->x, at->y)}}, draw, 0.05);
    }
    ASSERT_TRUE(ImGui::TempInputIsActive(bpm)) << "the double-click opens no field";
    // The field opens with its text selected: typing replaces it.
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharactersUTF8(text);
    ui_.frame({}, draw);
    frame(ImGuiKey_Enter);
    ASSERT_TRUE(pu::home_state(app()).project_dialog);
    EXPECT_EQ(pu::home_state(app()).project_dialog->kind, Kind::New);
    EXPECT_DOUBLE_EQ(pu::home_state(app()).project_dialog->bpm, stored);
  }
  frame(ImGuiKey_Enter);
  EXPECT_FALSE(pu::home_state(app()).project_dialog &&
               pu::home_state(app()).project_dialog->kind == Kind::New);
}

// The KEY drop-down of the New Project dialog opens its list in its text size and a pick sets
// the key.
TEST_F(ProjectDialogs, TheKeyDropDownSetsThePickedKey) {
  ImGuiWindow* dialog = new_dialog();
  ASSERT_NE(dialog, nullptr);
  const ImGuiID bpm = ImHashStr("##num_dragnew_bpm", 0, dialog->ID),
                key = ImHashStr("##new_key", 0, dialog->ID);
  const auto draw = [&](const app::views::Area&) {
    pu::show_project_dialog(app::app::AppViewIo(app()).io(), pu::home_state(app()));
  };
  const auto hover = [&](ImVec2 here) {
    ui_.frame({{test_app::move(here.x, here.y)}}, draw);
    ui_.frame({}, draw);
    return GImGui->HoveredId;
  };
  // Down the left column to the tempo field, then right along its row to the key's box.
  std::optional<ImVec2> at;
  float y = dialog->Pos.y;
  for (; y < dialog->Pos.y + dialog->Size.y && hover({dialog->Pos.x + 40, y}) != bpm; y += 4) {
  }
  for (float x = dialog->Pos.x + 40; x < dialog->Pos.x + dialog->Size.x && !at; x += 8)
    if (hover({x, y}) == key) at = ImVec2(x, y);
  ASSERT_TRUE(at) << "no key drop-down";
  ui_.frame({{test_app::down(at->x, at->y)}}, draw);
  ui_.frame({{test_app::up(at->x, at->y)}}, draw);
  ui_.frame({}, draw);
  const std::optional<ImVec2> row = test_app::popup_row(2, 12);
  ASSERT_TRUE(row) << "the list does not open";
  EXPECT_TRUE(test_app::popup_keeps_font_texture()) << "the list lost its font";
  ui_.frame({{test_app::move(row->x, row->y)}}, draw);
  ui_.frame({{test_app::down(row->x, row->y)}}, draw);
  ui_.frame({{test_app::up(row->x, row->y)}}, draw);
  ASSERT_TRUE(pu::home_state(app()).project_dialog);
  EXPECT_EQ(pu::home_state(app()).project_dialog->key, 2u);
}

TEST_F(ProjectDialogs, SaveOnANeverSavedProjectAsksForANameAndKeepsTheStep) {
  a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  pu::PendingStep quit;  // Quit
  pu::pass_gate(app(), quit);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  ASSERT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Unsaved);
  EXPECT_NE(pu::dialog_body(*app::projects_ui::home_state(app()).project_dialog, "").find("before quitting"),
            std::string::npos);

  // Escape drops the step; the prompt again, then Save: the first-save dialog holds the step.
  frame(ImGuiKey_Escape);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
  pu::pass_gate(app(), quit);
  pu::DialogInput save;
  save.submit = true;
  answer(save);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::SaveAs);
  EXPECT_TRUE(app::projects_ui::home_state(app()).project_dialog->first_save);
  EXPECT_EQ(pu::dialog_title(*app::projects_ui::home_state(app()).project_dialog, ""), "Save Project");
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog->step);

  app::projects_ui::home_state(app()).project_dialog->name = "Song";
  frame(ImGuiKey_Enter);
  ASSERT_TRUE(a_->settle([&] { return app().close_confirmed; }));  // saved, then the quit ran
  ASSERT_TRUE(app().project->path);
  EXPECT_EQ(fs::path(*app().project->path).filename(), "Song");
  ASSERT_TRUE(app().status);
  EXPECT_EQ(app().status->text.rfind("Saved /", 0), 0u);  // the library is outside the home folder
}

// With no account signed in, neither a save nor a Save As hands the folder to the cloud side
// (no backup, no notes read).
TEST_F(ProjectDialogs, SavesLeaveTheCloudSideAloneWithoutAnAccount) {
  const std::string path = save("Cloudless");
  ASSERT_TRUE(app().project->path);
  // The cloud side as outside a test run, where its jobs do run.
  app::cloud_ui::init_cloud_state(app::cloud_ui::store_of(app()), false);
  pu::on_saved(app(), json{{"path", path}}, std::nullopt);
  pu::ProjectDialog as;
  as.kind = Kind::SaveAs;
  pu::on_saved_as(app(), json{{"path", path}}, as);
  ASSERT_TRUE(app().status);
  EXPECT_EQ(app().status->text.rfind("Saved /", 0), 0u);
  // A cloud job would report on the cloud channel at once; give one the time to.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(app::cloud_ui::poll_job_event(app::cloud_ui::store_of(app())));
}

TEST_F(ProjectDialogs, AFailedLoadShowsTheNoticeAndKeepsTheSelection) {
  a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  app().selection.selected_track = app().project->tracks.front().id;
  pu::run_project_command(app(), "project_load", {{"path", (dir_.path() / "nowhere").string()}},
                          "Opened nowhere");
  EXPECT_EQ(app::projects_ui::home_state(app()).busy, "Opened nowhere");
  ASSERT_TRUE(a_->settle([&] { return app::projects_ui::home_state(app()).project_dialog.has_value(); }));
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->title, "That didn't work");
  EXPECT_FALSE(app::projects_ui::home_state(app()).busy);
  EXPECT_TRUE(app().selection.selected_track);
}

// A project job drops the waveform requests in flight and the failed ones, so the project it
// opens asks for its own; overviews already made stay. Closing the project is such a job too.
TEST_F(ProjectDialogs, AProjectJobForgetsTheWaveformRequests) {
  const std::function<void()> jobs[] = {
      [&] { pu::run_project_command(app(), "project_new", json::object(), "Project closed"); },
      [&] {
        pu::open_or_create_project(
            app(), pu::PendingStep{pu::PendingStep::Kind::Close, {}, {}, json::object(), {}, {}});
      }};
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    app::arrange::PeaksCache& peaks = app().shared_views.arrange.peaks;
    peaks.pending.insert("asset_wait");
    peaks.failed["asset_bad"] = 1.0;
    peaks.ready["asset_done"] = std::make_shared<const app::arrange::Peaks>();
    jobs[i]();
    EXPECT_TRUE(peaks.pending.empty()) << i;
    EXPECT_TRUE(peaks.failed.empty()) << i;
    EXPECT_EQ(peaks.ready.count("asset_done"), 1u) << i;
    EXPECT_TRUE(a_->settle([&] { return !app::projects_ui::home_state(app()).busy; })) << i;
  }
}

TEST_F(ProjectDialogs, TemplatesNeedANameAndJoinTheList) {
  a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  pu::open_template_dialog(app());
  app::projects_ui::home_state(app()).project_dialog->name = " ";
  pu::DialogInput enter;
  enter.enter = true;
  answer(enter);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Template);
  app::projects_ui::home_state(app()).project_dialog->name = "Vocal take";
  // Without a settings folder the library refuses: the notice says so.
  frame(ImGuiKey_Enter);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Notice);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->title, "The template could not be saved");
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog->message.empty());

  library::use_settings_file(*library::host_of(*a_->engine), dir_.path() / "settings.json");
  pu::open_template_dialog(app());
  app::projects_ui::home_state(app()).project_dialog->name = "Vocal take";
  frame(ImGuiKey_Enter);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_TRUE(status_is("Template \u201cVocal take\u201d saved \u2014 it is in New Project"));
  bool listed = false;
  for (const pu::TemplateInfo& t : app::projects_ui::home_state(app()).templates)
    listed = listed || t.title == "Vocal take" || t.name == "Vocal take";
  EXPECT_TRUE(listed);
}

TEST_F(ProjectDialogs, RecoveryIgnoresEscapeAndTheLibraryDialogSendsItsChanges) {
  pu::ProjectDialog recovery;
  recovery.kind = Kind::Recovery;
  recovery.reply = json{{"name", "Demo"}, {"clock", "21:40"}, {"when", "Yesterday 21:40"}};
  app::projects_ui::home_state(app()).project_dialog = recovery;
  frame(ImGuiKey_Escape);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  pu::DialogInput not_now;
  not_now.other = true;
  EXPECT_FALSE(pu::resolve_dialog(app(), recovery, not_now));
  EXPECT_TRUE(status_is("The autosave is still in the project's backups folder if you want it later."));

  // The Library and Autosave dialog: a change goes out as library_set and the settings are read again.
  pu::ProjectDialog library;
  library.kind = Kind::Library;
  pu::DialogInput change;
  change.library_change = json{{"autosave_keep", 12}};
  ASSERT_TRUE(pu::resolve_dialog(app(), library, change));  // it stays open
  EXPECT_EQ(app::projects_ui::home_state(app()).library_reply.value("autosave_keep", 0), 12);
  change.library_change = json{{"autosave_keep", 100000}};  // refused: an error status, nothing changed
  ASSERT_TRUE(pu::resolve_dialog(app(), library, change));
  ASSERT_TRUE(app().status);
  EXPECT_TRUE(app().status->error);
  EXPECT_EQ(app::projects_ui::home_state(app()).library_reply.value("autosave_keep", 0), 12);
  app::projects_ui::home_state(app()).project_dialog = library;
  frame(ImGuiKey_Escape);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
}

TEST_F(ProjectDialogs, EveryDialogDrawsAndStaysUntilAnswered) {
  save("Song");
  for (const Kind kind :
       {Kind::New, Kind::SaveAs, Kind::Rename, Kind::Duplicate, Kind::Trash, Kind::Unsaved, Kind::CleanUp,
        Kind::Collect, Kind::Recovery, Kind::Template, Kind::Library, Kind::Notice}) {
    pu::ProjectDialog d;
    d.kind = kind;
    d.step = pu::PendingStep{};
    if (kind == Kind::CleanUp)
      d.reply = json{{"count", 2}, {"would_trash", {{{"name", "a.wav"}}, {{"name", "b.wav"}}}}};
    if (kind == Kind::Collect)
      d.reply = json{{"count", 1}, {"would_copy", {{{"name", "c.wav"}, {"from", "/x/c.wav"}}}}};
    d.templates = {{"beat", "Beat", "Drums", {"Drums", "Bass"}}};
    app::projects_ui::home_state(app()).project_dialog = d;
    frame();
    ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog) << pu::dialog_id(kind);
    EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, kind);
    if (kind == Kind::New || kind == Kind::SaveAs || kind == Kind::Rename || kind == Kind::Duplicate ||
        kind == Kind::Template) {
      EXPECT_FALSE(
          app::projects_ui::home_state(app()).project_dialog->focus);  // the first field took the keyboard
    }
    app::projects_ui::home_state(app()).project_dialog.reset();
    frame();
  }
}

// The audio choice of Save As and Duplicate is the shared segmented row: its chosen segment
// lit in amber (30 % of the way from the button grey, #625238) on the side of the choice, not a
// pair of separate chips.
TEST_F(ProjectDialogs, TheAudioChoiceIsASegmentedRowLitOnItsSide) {
  save("Song");
  for (const Kind kind : {Kind::SaveAs, Kind::Duplicate})
    for (const bool first : {true, false}) {
      pu::ProjectDialog d;
      d.kind = kind;
      d.copy_audio = d.with_audio = first;
      app::projects_ui::home_state(app()).project_dialog = d;
      frame();
      const std::string at = std::string(pu::dialog_id(kind)) + (first ? " first" : " second");
      // The dialog is centred on the 1200-wide window, so its row's halves meet at x = 600.
      EXPECT_EQ(test_app::painted(0x625238, 0, 0, 600, 800) > 0, first) << at;
      EXPECT_EQ(test_app::painted(0x625238, 600, 0, 1200, 800) > 0, !first) << at;
      EXPECT_EQ(test_app::painted(0x534837, 0, 0, 1200, 800), 0u) << at << ": a selected chip";
      app::projects_ui::home_state(app()).project_dialog.reset();
      frame();
    }
}

TEST_F(ProjectDialogs, CleanUpAndCollectFillFromTheirDryRuns) {
  save("Song");
  pu::start_collect(app());
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog->reply);
  ASSERT_TRUE(a_->settle([&] {
    return app::projects_ui::home_state(app()).project_dialog &&
           app::projects_ui::home_state(app()).project_dialog->reply.has_value();
  }));
  EXPECT_EQ(pu::dialog_body(*app::projects_ui::home_state(app()).project_dialog, ""),
            "Everything this project plays is already inside its folder.");
  // A dry run that answers after the dialog was closed changes nothing.
  pu::start_cleanup(app());
  app::projects_ui::home_state(app()).project_dialog.reset();
  ASSERT_TRUE(a_->settle([&] { return app().reply_fns.empty(); }));
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
}

TEST_F(ProjectDialogs, ClosingKeepsTheHomeAndOpeningFromTheHomeUsesTheGate) {
  const std::string alpha = save("Alpha");
  save("Beta");
  pu::open_or_create_project(app(),
                             pu::PendingStep{pu::PendingStep::Kind::Close, {}, {}, json::object(), {}, {}});
  ASSERT_TRUE(settle_status("Project closed"));
  EXPECT_TRUE(app::projects_ui::home_state(app()).show_home);
  EXPECT_FALSE(app().project->path);

  // Open Other… through the folder chooser, which starts where new projects go: a cancel does
  // nothing, a folder opens.
  std::optional<std::string> answer;
  std::string start;
  pu::set_folder_chooser(
      [&](std::string_view, std::string_view from) -> util::Result<std::optional<std::string>> {
        start = from;
        return answer;
      });
  app::projects_ui::carry_out(app(), {app::firstrun::HomeAction::Kind::OpenOther, {}, {}, {}});
  EXPECT_TRUE(app().reply_fns.empty());
  const json& library = app::projects_ui::home_state(app()).library_reply;
  ASSERT_TRUE(library.contains("new_projects_go_to") && library["new_projects_go_to"].is_string());
  EXPECT_FALSE(start.empty());
  EXPECT_EQ(start, library["new_projects_go_to"].get<std::string>());
  answer = alpha;
  app::projects_ui::carry_out(app(), {app::firstrun::HomeAction::Kind::OpenOther, {}, {}, {}});
  ASSERT_TRUE(settle_status("Opened Alpha"));
  EXPECT_EQ(app().project->name, "Alpha");
  EXPECT_FALSE(app::projects_ui::home_state(app()).show_home);
}

// Open… names the job after the chosen folder's own name, and a folder name that is not UTF-8
// goes to the engine mended, as every text does.
TEST_F(ProjectDialogs, OpenFolderNamesTheJobAfterTheFolder) {
  const std::filesystem::path alpha = save("Alpha");
  const std::filesystem::path mended = alpha.parent_path() / "Bad\xef\xbf\xbd";
  std::filesystem::rename(alpha, mended);
  const std::string raw = (alpha.parent_path() / "Bad\xff").string();
  struct Case {
    std::string chosen, busy;
  };
  const Case cases[] = {
      {raw, "Opened Bad\xef\xbf\xbd"},
      {mended.string() + "/", "Opened Bad\xef\xbf\xbd"},
      {mended.string() + "/.", "Opened Bad\xef\xbf\xbd"},
      {mended.string() + "/..", "Opened "},
      {"/", "Opened "},
  };
  for (const Case& c : cases) {
    pu::set_folder_chooser(
        [&](std::string_view, std::string_view) -> util::Result<std::optional<std::string>> {
          return std::optional<std::string>(c.chosen);
        });
    pu::open_or_create_project(app(),
                               pu::PendingStep{pu::PendingStep::Kind::Open, {}, {}, json::object(), {}, {}});
    EXPECT_EQ(pu::home_state(app()).busy, std::optional<std::string>(c.busy)) << c.chosen;
    ASSERT_TRUE(a_->settle([&] { return app().reply_fns.empty(); }));
  }
  // The mended path is the folder the engine opened.
  pu::set_folder_chooser([&](std::string_view, std::string_view) -> util::Result<std::optional<std::string>> {
    return std::optional<std::string>(raw);
  });
  pu::open_or_create_project(app(),
                             pu::PendingStep{pu::PendingStep::Kind::Open, {}, {}, json::object(), {}, {}});
  ASSERT_TRUE(settle_status("Opened Bad\xef\xbf\xbd"));
  ASSERT_TRUE(app().project->path);
  EXPECT_EQ(std::filesystem::path(*app().project->path), mended);
}

// The window's own commands: undo waits behind the home, the shortcuts overlay is opened (not
// toggled), the files panel and the export dialog toggle.
TEST_F(ProjectDialogs, WindowCommandsOfTheMenu) {
  using K = pu::AppCommand::Kind;
  (void)a_->sent();
  pu::home_state(app()).show_home = true;
  pu::handle_app_command(app(), {K::Undo, 0, {}});
  EXPECT_TRUE(a_->sent().empty());
  pu::home_state(app()).show_home = false;
  pu::handle_app_command(app(), {K::Redo, 0, {}});
  const auto sent = a_->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "redo");
  EXPECT_EQ(sent[0].args, nlohmann::json::object());

  for (int i = 0; i < 2; ++i) pu::handle_app_command(app(), {K::ShowShortcuts, 0, {}});
  EXPECT_TRUE(app::shortcuts::overlay_state(app()).open);
  const bool files = app().panels.files_open;
  pu::handle_app_command(app(), {K::ToggleFiles, 0, {}});
  EXPECT_NE(app().panels.files_open, files);
  pu::handle_app_command(app(), {K::Export, 0, {}});
  EXPECT_TRUE(app::export_ui::dialog_of(app()).open);
  pu::handle_app_command(app(), {K::Export, 0, {}});
  EXPECT_FALSE(app::export_ui::dialog_of(app()).open);
}

TEST_F(ProjectDialogs, AppCommandsOpenTheirDialogsBehindTheGate) {
  using K = pu::AppCommand::Kind;
  struct Case {
    const char* id;
    std::optional<K> kind;
    std::size_t index;
    const char* action = "";
  };
  // Menu items by their ids; any other row of the action table is that action.
  const Case ids[] = {{"save", K::Save, 0},
                      {"save_copy", K::SaveCopy, 0},
                      {"recent:+12", K::OpenRecent, 12},
                      {"recent:3", K::OpenRecent, 3},
                      {"recent:-1", std::nullopt, 0},
                      {"recent:", std::nullopt, 0},
                      {"recent:1x", std::nullopt, 0},
                      {"undo", K::Undo, 0},
                      {"files", K::ToggleFiles, 0},
                      {"assistant", K::ToggleAssistant, 0},
                      {"shortcuts", K::ShowShortcuts, 0},
                      {"website", K::Website, 0},
                      {"split", K::Action, 0, "split"},
                      {"no_such_item", std::nullopt, 0},
                      {"quit", K::Quit, 0}};
  for (const Case& c : ids) {
    const auto command = pu::app_command_for(c.id);
    ASSERT_EQ(command.has_value(), c.kind.has_value()) << c.id;
    if (command) {
      EXPECT_EQ(command->kind, *c.kind) << c.id;
      EXPECT_EQ(command->index, c.index) << c.id;
      EXPECT_EQ(command->action, c.action) << c.id;
    }
  }

  // Projects on an empty, never-saved project keeps the home; Save asks for a name first.
  app::projects_ui::home_state(app()).show_home = true;
  pu::handle_app_command(app(), {K::ToggleProjects, 0, {}});
  EXPECT_TRUE(app::projects_ui::home_state(app()).show_home);
  pu::handle_app_command(app(), {K::Save, 0, {}});
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_TRUE(app::projects_ui::home_state(app()).project_dialog->first_save);
  EXPECT_TRUE(app().reply_fns.empty());

  // A recent project while this one has unsaved changes: the prompt, nothing sent.
  const std::string alpha = save("Alpha");
  save("Beta");
  a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  app::projects_ui::home_state(app()).project_dialog.reset();
  pu::handle_app_command(app(), {K::OpenRecent, 99, {}});  // past the end: nothing
  EXPECT_FALSE(app::projects_ui::home_state(app()).project_dialog);
  pu::refresh_library(app());
  const auto recent = pu::read_recent(app::projects_ui::home_state(app()).library_reply);
  std::size_t at = 0;
  while (at < recent.size() && fs::path(recent[at].path) != fs::path(alpha)) ++at;
  ASSERT_LT(at, recent.size());
  // The menu's Open Recent follows the library: the same names in order, then Clear Menu.
  const app::menu::Item* menu = app::menu::find_item(app::menu::menu_bar(app()), "recent");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->children.size(), recent.size() + 2);
  for (std::size_t i = 0; i < recent.size(); ++i) {
    EXPECT_EQ(menu->children[i].text, recent[i].name);
    EXPECT_EQ(menu->children[i].id, "recent:" + std::to_string(i));
  }
  EXPECT_EQ(menu->children.back().id, "clear_recent");
  pu::handle_app_command(app(), {K::OpenRecent, at, {}});
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->kind, Kind::Unsaved);
  ASSERT_TRUE(app::projects_ui::home_state(app()).project_dialog->step);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->step->args["path"], recent[at].path);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->step->done_text, "Opened Alpha");
  EXPECT_TRUE(app().reply_fns.empty());

  // Save As of a saved project proposes its folder's parent; Save a Copy the name "<name> copy".
  pu::handle_app_command(app(), {K::SaveCopy, 0, {}});
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->name, "Beta copy");
  EXPECT_TRUE(app::projects_ui::home_state(app()).project_dialog->as_copy);
  EXPECT_EQ(app::projects_ui::home_state(app()).project_dialog->location,
            fs::path(alpha).parent_path().string());
}

TEST(ProjectButtons, StylesNumberPrimarySecondaryDangerGhost) {
  using panels::theme::rgb;
  struct Case {
    int style;
    bool hovered;
    bool filled;
    panels::theme::Color fill, label;
  };
  const Case cases[] = {
      {0, false, true, rgb(0xe3, 0xa5, 0x45), rgb(0x16, 0x14, 0x10)},
      {0, true, true, rgb(0xe7, 0xb2, 0x5f), rgb(0x16, 0x14, 0x10)},
      {1, true, true, rgb(0x36, 0x3b, 0x42), rgb(0xff, 0xff, 0xff)},
      {2, false, true, rgb(0x56, 0x3c, 0x3d), rgb(0xf0, 0xb5, 0xaf)},
      {2, true, true, rgb(0x76, 0x47, 0x45), rgb(0xf7, 0xda, 0xd7)},
      {3, false, false, rgb(0x2a, 0x2e, 0x33), rgb(0x9a, 0xa0, 0xa9)},
      {7, true, true, rgb(0x2a, 0x2e, 0x33), rgb(0xd9, 0xdc, 0xe1)},
  };
  for (const Case& c : cases) {
    const pu::ButtonLook look = pu::button_look(c.style, c.hovered);
    EXPECT_EQ(look.filled, c.filled) << c.style;
    if (c.filled) {
      EXPECT_EQ(look.fill, c.fill) << c.style << c.hovered;
    }
    EXPECT_EQ(look.label, c.label) << c.style << c.hovered;
  }
}

// A sample session whose build stops part way (here: an audio file that does not import) still
// leaves the song it began at -6 dB on the master and counted as saved, and gives the error.
TEST_F(ProjectDialogs, SampleSessionThatStopsPartWayIsStillCountedAsSaved) {
  const fs::path audio = dir_.path() / "demo-audio";
  fs::create_directories(audio);
  for (std::string_view name : app::demo::audio_file_names())
    std::ofstream(audio / (std::string(name) + ".wav")) << "not audio";
  a_.reset();
  env_.set_before_threads("TEMBRIX_DEMO_AUDIO", audio.c_str());
  a_ = std::make_unique<test_app::RecordedApp>();
  engine::Engine& engine = *a_->engine;
  std::shared_ptr<library::Host> host = library::host_of(engine);
  ASSERT_TRUE(host);

  const commands::CmdResult r = pu::sample_session_job(engine, *host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("clip_import: ", 0), 0u) << r.error();
  const model::Project p = engine.project();
  EXPECT_EQ(p.name, "Tidewater Motel");
  EXPECT_EQ(p.master.volume_db, -6.0);
  EXPECT_FALSE(library::project_dirty(*host));
}

// A starter beat asked for a kit that is not installed yet is made on the built-in kit and
// names the kit it waits for; without a kit it names the built-in one.
TEST_F(ProjectDialogs, TheStarterBeatNamesTheKitItWaitsFor) {
  const fs::path kits = dir_.path() / "kits";
  fs::create_directories(kits);
  a_.reset();
  env_.set_before_threads("TEMBRIX_KITS_DIR", kits.c_str());
  a_ = std::make_unique<test_app::RecordedApp>();
  engine::Engine& engine = *a_->engine;

  const commands::CmdResult waiting = pu::beat_job(engine, std::string("basement-tape"));
  ASSERT_TRUE(waiting) << waiting.error();
  EXPECT_EQ((*waiting)["kit"], "basement-tape");
  const model::Project p = engine.project();
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].id, (*waiting)["track"]);
  ASSERT_TRUE(p.tracks[0].instrument.has_value());
  EXPECT_EQ(p.tracks[0].instrument->type, "drums");  // the built-in kit meanwhile

  const commands::CmdResult plain = pu::beat_job(engine, std::nullopt);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ((*plain)["kit"], "synth");
}

}  // namespace
