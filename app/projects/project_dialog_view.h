#pragma once
// The project dialogs on screen: the modal frame, each dialog's body and buttons, and what a
// frame's answer does (commands, status texts, the next dialog). The frame loop calls
// show_project_dialog once a frame; main thread, inside a frame.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/projects_model/project_dialog.h"

namespace app::app {
struct App;
}

namespace app::projects {

// What the user did in the open dialog this frame.
struct DialogInput {
  bool keep = true;      // false once a Cancel, Done or OK button was clicked
  bool dismiss = false;  // Escape with no popup open over the dialog, or a click on the backdrop
  bool enter = false;    // Return was pressed
  bool submit = false;   // the primary button (Save, Rename, Move to Trash, Restore ...)
  bool other = false;    // Don't Save, Not Now
  std::optional<nlohmann::json> library_change;  // Library and Autosave: the settings changed
};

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

// Carries out the dialog's answer and returns what the slot holds next (none closes it).
std::optional<ProjectDialog> resolve_dialog(app::App& app, ProjectDialog dialog, const DialogInput& input);

// Takes the dialog out of the slot, draws it, resolves its answer and puts the outcome back
// unless something else filled the slot meanwhile (a newer dialog wins).
void show_project_dialog(app::App& app);

}  // namespace app::projects
