#pragma once
// Pieces drawn inside the cloud panel's own modals: the body of the "share a mix" dialog and of
// the cloud confirmation dialog, with their button row. Main thread, inside a modal of the
// toolkit.

#include <optional>
#include <string>
#include <string_view>

#include "app/features/cloud/cloud_state.h"
#include "app/kit/widgets/buttons.h"

namespace app::cloud_ui {

// Takes `path` as the chosen file: an empty (after trimming) title, or one that is the name of
// the file chosen before (without extension), becomes the new file's name without extension.
void choose_share_file(ShareRequest& request, const std::string& path);
// Whether "Create link" can be pressed: no other cloud job, a file chosen and, unless
// `skip_file_check`, a regular file at that path.
bool can_create_link(const ShareRequest& request, bool job_running, bool skip_file_check);

struct DialogChoice {
  bool confirm = false;
  bool cancel = false;
};
// The dialogs' footer row (dialog_button_row: 14 points besides the item spacing, then 28 high
// and as wide as the area), holding the confirm button ("cloud_dlg_yes", in
// `style`, enabled or not) at its right edge, as wide as its label at 12.5 points plus 32, and
// "Cancel" ("cloud_dlg_no", 84 wide) ending 8 points left of it.
DialogChoice confirm_buttons(std::string_view label, widgets::ButtonStyle style, bool enabled);

// The share body: title, explanation, FILE box with "Choose…", TITLE, YOUR NAME (OPTIONAL),
// the download checkbox, the running-job note and "Create link".
DialogChoice share_dialog_body(ShareRequest& request, std::string_view title, float width, bool job_running,
                               bool skip_file_check);
// The confirm body: title, message and a Danger confirm button.
DialogChoice confirm_dialog_body(float width, std::string_view title, std::string_view message,
                                 std::string_view confirm_label);

}  // namespace app::cloud_ui
