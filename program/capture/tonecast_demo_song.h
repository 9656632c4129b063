#pragma once
// The Tonecast demo's material: a 66-second stereo song in which an amped guitar plays five
// sections over a backing band, and the dry DI recording of its first section. Made with the
// capture benchmark's generators, so the amp a capture must recover is known; kept as a cache in
// the user's demo folder and reused while both files exist. Main thread, start-up.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace app::capture {

// (song path, DI path), or none when the folder cannot be made or a file cannot be written
// (a write failure prints one line to standard error).
std::optional<std::pair<std::string, std::string>> tonecast_demo_song();

// Renders both files into `folder` unless both already exist there.
std::optional<std::pair<std::string, std::string>> tonecast_demo_song_in(const std::filesystem::path& folder);

}  // namespace app::capture
