/*
 * Exports the video with the project's mix as its sound. It reads what it needs from the state,
 * has the engine render a temporary WAV covering exactly the picture's span, muxes that with the
 * video file, and then probes the result for the answer.
 */
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/catalog/args.h"
#include "engine/engine/engine.h"
#include "engine/export/request.h"
#include "engine/model/project.h"
#include "engine/model/video.h"
#include "engine/modules/video/video_cmds.h"
#include "engine/modules/video/video_common.h"
#include "engine/platform/shellexpand.h"
#include "video/lib/mux.h"
#include "video/lib/probe.h"
#include "video/lib/video_info.h"

namespace commands::video_cmd {

namespace fs = std::filesystem;

// Renders the mix over the picture's length to a WAV beside the output and writes the copy.
commands::CmdResult video_export(engine::Engine& engine, const Json& args) {
  std::string video_path;
  fs::path output;
  double start = 0.0, duration = 0.0;
  {
    // The state handle ends with this block, so paths and times are copied out before export_mix
    // runs on the same engine.
    const auto state = engine.read_state();
    const model::Project& project = state->project;
    if (!project.video) return util::fail(std::string(k_no_video_import));
    if (!(project.end_time() > 0.0)) {
      return util::fail("there is nothing to mix yet — add music before exporting with the video");
    }
    // The resolved path is used from here on, as it may differ from the one stored in the project.
    auto found = resolve(project);
    if (!found) return util::fail(missing_text(*project.video));
    video_path = *found;
    if (auto given = commands::arg_str(args, "path")) {
      auto place = engine::command_path(*given);
      if (!place) return util::fail(place.error());
      output = *place;
    } else {
      output = export_::exports_dir(project) / (export_::sanitize(project.name) + " - with video.mp4");
    }
    start = project.video->start;
    duration = project.video->duration;
  }
  std::error_code error;
  const fs::path folder = output.parent_path();
  // A bare file name has no parent folder, so there is nothing to create.
  if (!folder.empty()) {
    fs::create_directories(folder, error);
    if (error) return util::fail("cannot write to " + folder.string() + ": " + error.message());
  }
  const bool pcm = commands::arg_bool(args, "pcm").value_or(false);
  fs::path mix_file = output;
  // "Film - with video.mp4" gives "Film - with video.mix.wav" in the same folder.
  mix_file.replace_extension("mix.wav");
  // Start and end match the picture, and no tail is asked for, so the sound does not run past the
  // last frame.
  auto mixed = engine.command("export_mix", Json{{"path", mix_file.string()},
                                                 {"format", "wav"},
                                                 {"bit_depth", 16},
                                                 {"sample_rate", 48000},
                                                 {"start", start},
                                                 {"end", start + duration},
                                                 {"tail", "none"}});
  util::Status muxed;
  if (mixed) muxed = video::mux(video_path, mix_file.string(), output.string(), pcm);
  // Removal comes before the error returns, so the WAV is also cleaned up when mixing or muxing
  // failed. Passing an error code keeps a failed removal from throwing or spoiling the export.
  fs::remove(mix_file, error);
  if (!mixed) return util::fail(mixed.error());
  if (!muxed) return util::fail(muxed.error());

  // Length and sound are read back from the written file. If probing fails they are null, but the
  // export still counts as done.
  const auto written = video::probe(output.string());
  const auto value_of = [&](const char* key) -> Json {
    const auto it = mixed->find(key);
    return it == mixed->end() ? Json(nullptr) : *it;
  };
  return Json{{"path", output.string()},
              {"duration", written ? ms(written->duration) : Json(nullptr)},
              {"has_sound", written ? Json(written->has_audio) : Json(nullptr)},
              {"mix",
               {{"lufs", value_of("integrated_lufs")},
                {"true_peak_dbtp", value_of("true_peak_dbtp")},
                {"range", Json::array({ms(start), ms(start + duration)})}}},
              {"picture", "copied without re-encoding"}};
}

}  // namespace commands::video_cmd
