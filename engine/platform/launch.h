#pragma once
// Showing files and folders in the desktop's file manager, web pages in its browser and the
// desktop's sound settings. The first two hand their target to xdg-open; every tool is started
// directly (no shell) and they return once it has started; they do not wait for it. Safe from
// any thread.

#include <filesystem>
#include <string_view>

#include "engine/util/result.h"

namespace platform {

// Opens a folder (or file) with the desktop's default application.
util::Status open_folder(const std::filesystem::path& path);

// Shows an item in its folder: opens the folder that holds it.
util::Status reveal(const std::filesystem::path& path);

// Opens a web address in the desktop's browser. Only "https://" addresses without blanks or
// control characters are handed over; anything else is refused.
util::Status open_web_address(std::string_view address);

// Opens the desktop's sound settings, on their input side when `input`: the settings panel of
// GNOME or KDE Plasma while that desktop runs, else the PulseAudio volume control (pavucontrol,
// then pavucontrol-qt); the first that is installed. Fails when none is.
util::Status open_sound_settings(bool input);

// Whether these start a desktop program (on unless turned off). A run without a window
// turns it off: they then check the path as always and succeed without starting anything,
// so a caller answers with what would have been opened.
void set_desktop_launch(bool on) noexcept;

}  // namespace platform
