#pragma once
// The cloud panel's views: the panel (header with storage meter, sign-in note, job and result
// box, the two columns, the account row), the backups column, the shared mixes and versions
// column, and the delete confirmation and share dialogs. Each frame they draw from the cloud
// state and hand at most one action to the frame loop; they start no job and write no file,
// and edit in place only the note and the share request. Main thread, inside a frame.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/features/cloud/cloud_state.h"
#include "panels/geometry.h"

namespace app::cloud_ui {

namespace action {
struct Close {};
struct Refresh {};
struct BackUpNow {};
struct Cancel {};
struct SetAutoBackup {
  bool on = false;
};
struct ShowVersions {
  std::optional<std::string> id;
};
struct RestoreVersion {
  std::string project_id, project_name, version_id;
};
struct AskConfirm {
  ConfirmRequest request;
};
struct ConfirmYes {};
struct ConfirmNo {};
struct ShareMix {};
struct CreateLink {};
struct CancelShare {};
struct CopyLink {
  std::string link;
};
struct AllowDownload {
  std::string id;
  bool on = false;
};
struct OpenRestored {
  std::filesystem::path folder;
  std::string name;
};
struct RevealRestored {
  std::filesystem::path folder;
};
struct DismissResult {};
struct SignOut {};
}  // namespace action
using CloudAction =
    std::variant<action::Close, action::Refresh, action::BackUpNow, action::Cancel, action::SetAutoBackup,
                 action::ShowVersions, action::RestoreVersion, action::AskConfirm, action::ConfirmYes,
                 action::ConfirmNo, action::ShareMix, action::CreateLink, action::CancelShare,
                 action::CopyLink, action::AllowDownload, action::OpenRestored, action::RevealRestored,
                 action::DismissResult, action::SignOut>;
using ActionSlot = std::optional<CloudAction>;

struct PanelInputs {
  bool needs_sign_in = false;
  bool own_key_in_use = false;
  float body_height = 300;
  std::optional<std::pair<std::string, std::string>> project;  // folder, name
};

// The panel's body for one frame, with the state locked (through `with_state`).
void cloud_panel(CloudState& state, ActionSlot& slot, const PanelInputs& in);
// The notice and the account row; locks the state itself.
void signed_in_row(CloudStore& store, const std::optional<std::string>& account_line, ActionSlot& slot);
void backup_section(const panels::Rect& column, CloudState& state,
                    const std::optional<std::pair<std::string, std::string>>& project, ActionSlot& slot);
void shared_mixes_section(const panels::Rect& column, CloudState& state, ActionSlot& slot);
// The dialogs, each drawn only while its request waits; lock the state themselves.
std::optional<CloudAction> confirm_dialog(CloudStore& store);
std::optional<CloudAction> share_dialog(CloudStore& store, bool no_job_running);

// "All 3 versions of Song will be deleted ..." and the like: title, text, confirm label.
struct ConfirmTexts {
  std::string title, text, confirm;
};
ConfirmTexts confirm_texts(const ConfirmRequest& request);
// "3:25", "1:02:05" of whole seconds rounded; "opened once" and the like.
std::string duration_text(double seconds);
std::string opened_text(std::uint64_t opens);
// A folder with the home folder written "~".
std::string home_short(const std::filesystem::path& folder);
// The job box's detail line.
std::string job_detail(JobKind kind, std::uint8_t stage, std::uint64_t done, std::uint64_t total);

// The empty-state box of the columns.
void note_box(std::string_view text);
// The panel's left column: a child area "cloud_left" over `rect`, clipped one point larger, with
// a vertical scroll area of the same id in which `contents` draws.
void left_column(const panels::Rect& rect, const std::function<void()>& contents);

}  // namespace app::cloud_ui
