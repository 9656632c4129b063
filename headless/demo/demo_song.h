#pragma once
// The demo song "Tidewater Motel": 48 seconds in A minor at 120 bpm with drums, bass, two
// guitars, keys on a synth, a lead vocal cut from takes, two backing vocals, a drum bus, a
// plate reverb fed by sends, a mastering chain and a loop range. All its audio is computed by
// the demo's own generators, written as WAV files into the demo folder and imported; every
// change goes through the ordinary engine commands.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace app::demo {

// The ids the builder hands its caller for the first selection; each absent until made.
struct DemoIds {
  std::optional<std::string> vox_track;       // "Lead Vox"
  std::optional<std::string> vox_clip;        // "Verse A take 3"
  std::optional<std::string> vox_eq;          // the equaliser on "Lead Vox"
  std::optional<std::string> keys_track;      // "Keys"
  std::optional<std::string> keys_clip;       // "Keys verse"
  std::optional<std::string> keys_delay;      // the delay on "Keys"
  std::optional<std::string> kick_track;      // "Kick"
  std::optional<std::string> kick_clip;       // "Kick_02"
  std::optional<std::string> kick_comp;       // the compressor on "Kick"
  std::optional<std::string> master_limiter;  // the limiter on the master

  bool operator==(const DemoIds&) const = default;
};

// "tembrix-demo" in this user's private temporary folder (platform::private_temp_dir), made
// when missing: the demo song's WAV files and the demo fixtures' audio. An existing folder is
// reused and never cleaned: every run writes the same audio under the same names (each file
// written aside and renamed over the old one), so runs of one user may share it, a project
// saved from the demo keeps finding its audio and the demo's project file is the same on
// every run. The folder error when it cannot be made.
util::Result<std::filesystem::path> demo_folder();

// The folder `name` in this user's private temporary folder, made when missing; `what` names
// it in the errors ("<what>: <reason>", "<what> <path>: <reason>"); with no `what` the error
// is the reason alone.
util::Result<std::filesystem::path> private_temp_folder(std::string_view name, std::string_view what);

// Builds the song as the engine's new open project (unsaved, play position at 9 s) on the
// caller's thread; the stems render on six threads first. Stops at the first failing step
// with its text ("track_add: …", "no clip id", the system's reason when the demo folder
// cannot be made, a file error, …); what was made
// stays. The ids made are the same on every run (the project file is the same byte for byte).
// Writes nothing to standard error.
// When TEMBRIX_DEMO_AUDIO names a folder holding every clip's "<name>.wav" as an earlier build
// wrote them into its demo folder (the view tests make one for all their runs), nothing is
// rendered or written: those files are imported as they are, read only, and the song is the
// same but for where its audio lies.
util::Result<DemoIds> build_demo_song(engine::Engine& engine);

// The names of the audio files the build imports, without ".wav": every clip's, then the
// vocal takes'. A TEMBRIX_DEMO_AUDIO folder holds one file of each.
std::vector<std::string_view> audio_file_names();

}  // namespace app::demo
