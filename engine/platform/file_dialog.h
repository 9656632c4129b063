#pragma once
// The desktop's file chooser: zenity (GTK) started directly (no shell) with fixed options and
// a filter built from plain extensions. Blocks the calling thread until the user chooses or
// cancels, as a modal dialog does; call it from the user-interface thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace platform {

// The absolute paths the user chose (several allowed); empty when the dialog was cancelled.
// A failure when the chooser is not installed or could not start. `extensions` without dots
// ("wav"); ones with anything but letters and digits are left out of the filter. The chooser
// opens in the folder `start` when given.
util::Result<std::vector<std::string>> choose_files(std::string_view title, std::string_view filter_name,
                                                    const std::vector<std::string>& extensions,
                                                    std::string_view start = {});
// The folder the user chose, the chooser opened in `start` when given; none when the dialog
// was cancelled; the same failures.
util::Result<std::optional<std::string>> choose_folder(std::string_view title, std::string_view start = {});

}  // namespace platform
