/*
 * Sorts the given paths by kind and starts one import for each usable file: videos go to the video
 * import, audio files go out as clip_import with on_clip_imported as the reply.
 */
#include "app/app/arrange/import_file.h"

#include <algorithm>
#include <cctype>

#include "app/app/app.h"
#include "app/app/arrange/arrange_replies_app.h"
#include "app/app/video/video_actions.h"
#include "app/features/arrange/arrange_replies.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/arrange/video_lane.h"
#include "video/lib/probe.h"

namespace app::arrange {

bool is_audio_path(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values that a
  // plain char can give. "Take.1.WAV" ends up as "wav".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* const k_audio[] = {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"};
  return std::any_of(std::begin(k_audio), std::end(k_audio), [&ext](const char* e) { return ext == e; });
}

void import_file(app::App& app, const std::vector<std::string>& paths,
                 const std::optional<std::string>& track, double time) {
  for (const std::string& path : paths) {
    // Videos are tested first, since is_audio_path would refuse an extension such as mp4 and the
    // file would be reported as an error.
    if (::video::is_video(path)) {
      video_ui::import_video(app, path, time);
      continue;
    }
    if (!is_audio_path(path)) {
      app.show_status("Not an audio file: " + path, true);
      continue;
    }
    // Several files dropped together get the same start; none is moved behind another.
    nlohmann::json args{{"path", path}, {"start", time_arg(time)}};
    if (track) args["track"] = *track;
    app::send_command_threaded(app, "clip_import", std::move(args), &on_clip_imported);
  }
}

}  // namespace app::arrange
