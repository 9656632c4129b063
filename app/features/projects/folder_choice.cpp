#include "app/features/projects/folder_choice.h"

#include "engine/platform/file_dialog.h"

namespace app::projects_ui {
namespace {

FolderChooser& chooser_slot() {
  // Process-wide, as the platform's dialog it stands in for: a seam only tests set.
  static FolderChooser chooser;
  return chooser;
}

}  // namespace

util::Result<std::optional<std::string>> choose_folder(std::string_view title, std::string_view start) {
  if (chooser_slot()) return chooser_slot()(title, start);
  return platform::choose_folder(title, start);
}

void set_folder_chooser(FolderChooser chooser) { chooser_slot() = std::move(chooser); }

}  // namespace app::projects_ui
