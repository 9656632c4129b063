#pragma once
// The folder chooser of the project views: the desktop's chooser, or the answer a test put in
// its place. Blocks the main thread while the chooser is open, as a modal dialog does.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace app::projects_ui {

// The chosen folder; none when cancelled; a failure when no chooser could start.
util::Result<std::optional<std::string>> choose_folder(std::string_view title, std::string_view start);

// Replaces the desktop's chooser (tests); an empty function restores it.
using FolderChooser =
    std::function<util::Result<std::optional<std::string>>(std::string_view, std::string_view)>;
void set_folder_chooser(FolderChooser chooser);

}  // namespace app::projects_ui
