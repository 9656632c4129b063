#pragma once
// Files dropped or picked for the arrangement: each audio file becomes a clip (`clip_import`
// on a one-shot thread, on the given track at the given time, or on a new track); anything else
// is refused on the status line. Main thread.

#include <optional>
#include <string>
#include <vector>

namespace app::app {
struct App;
}

namespace app::arrange {

// Whether the path's extension (after its last ".", any case) is wav, aif, aiff, flac, mp3, ogg
// or m4a.
bool is_audio_path(const std::string& path);

void import_file(app::App& app, const std::vector<std::string>& paths,
                 const std::optional<std::string>& track, double time);

}  // namespace app::arrange
