#pragma once
// The cloud panel in the frame loop: each frame it applies the cloud jobs' messages, follows
// the open project, keeps repainting while a job runs, and while the panel is open shows it in
// the modal "cloud_modal" with its dialogs and carries out the one action they return. The
// menu's and shortcuts' backup and share go through here too.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/features/cloud/cloud_state.h"

namespace app::app {
class App;
}

namespace app::cloud_ui {

// The cloud panel's store of `app` (made empty on first use).
CloudStore& store_of(app::App& app);

void cloud_step(app::App& app);
// "Back Up to Cloud" of the menu and the shortcut: a backup that is not quiet, over the
// opened cloud panel.
void back_up_from_menu(app::App& app);
// "Share a Mix": the share dialog over the panel with the project's newest bounce.
void share_from_menu(app::App& app);
// Opens the cloud panel with the share dialog for `file` (an export just written), or without
// one for the project's newest bounce; the file's stem is the share's title.
void share_newest_bounce(app::App& app, const std::optional<std::filesystem::path>& file);
// After a successful save while an account is signed in: a quiet backup when the project backs
// up on save, else its notes.
void after_save(app::App& app, const std::filesystem::path& folder);

}  // namespace app::cloud_ui
