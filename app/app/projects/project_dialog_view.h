#pragma once
// The project dialogs on screen: the modal frame, each dialog's body and buttons, drawn from
// the snapshot and the projects home's record; what a frame's answer does (commands, status
// texts, the next dialog) the project actions carry out (app/app/projects/project_actions.h). The
// frame loop calls show_project_dialog once a frame; main thread, inside a frame.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ui/projects_model/project_dialog.h"

namespace app::projects_ui {
struct HomeState;
}
namespace app::views {
struct ViewIo;
}  // namespace app::views

namespace app::projects_ui {

// The texts of one row of the clean-up list for a file value: its "name" (empty when missing
// or not a text), its "duration" as "12.5 s" or "1:05.3" (none without a number) and its
// "bytes" as a size (0 bytes when missing or not a whole number).
struct CleanupRowTexts {
  std::string name;
  std::optional<std::string> duration;
  std::string size;
  bool operator==(const CleanupRowTexts&) const = default;
};
CleanupRowTexts cleanup_row_texts(const nlohmann::json& file);

// The clean-up dialog's list of unused files: one 24-point row per value, no spacing between
// them, each a ring, the name, the duration and the size, over the full available width.
void cleanup_file_rows(const std::vector<nlohmann::json>& files);

// The head row of the clean-up and collect dialogs: "<count> file<s>" at 13 points in white,
// then "·  " and the dry run's "size" text (empty when it has none) at 12 points, in amber for
// the clean-up and followed by " to copy" in teal for the collect.
void cleanup_summary_line(std::uint64_t count, const std::optional<nlohmann::json>& reply);
void collect_summary_line(std::uint64_t count, const std::optional<nlohmann::json>& reply);

// Takes the dialog out of the home's slot in `state`, draws it, has the application carry out
// its answer and puts what comes next back unless something else filled the slot meanwhile (a
// newer dialog wins).
void show_project_dialog(const views::ViewIo& io, HomeState& state);

}  // namespace app::projects_ui
