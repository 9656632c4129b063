/*
 * Builds a small project in memory, makes it the engine's open project, saves it and checks that
 * the file reads back equal. Each step returns its error at once, so the summary is produced only
 * after the comparison has held. Its counts come from the project read back, not from the one that
 * was built.
 */
#include "app/demo_project.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/library/engine_host.h"
#include "engine/library/host.h"
#include "engine/library/project_io.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/model/project_file.h"

namespace app::demo {
namespace {

model::Plugin builtin(std::string type, std::string name, dsp::ParamMap params) {
  model::Plugin p;
  // A fresh id per call, so two plugins of the same type stay distinct.
  p.id = model::new_id("fx");
  p.type = std::move(type);
  p.name = std::move(name);
  p.params = std::move(params);
  return p;
}

model::Project demo_project() {
  model::Project p = model::Project::new_("Demo", 48000.0);

  // The numbers depend on each other: 384000 frames at 48000 per second are 8.0 seconds. Change
  // them together.
  model::Asset vox{model::new_id("ast"), "vocal.wav", "audio/vocal.wav", 2, 48000.0, 384000, 8.0};
  p.assets[vox.id] = vox;

  // The bus is made first because the vocal's send needs its id. The track count is read before
  // each push, so the three tracks are created with 0, 1 and 2.
  model::Track bus = model::Track::new_(model::TrackKind::bus, "Reverb", p.tracks.size());
  bus.input.clear();
  bus.chain.push_back(builtin("reverb", "Reverb", {{"mix", 1.0}, {"size", 0.7}}));
  p.tracks.push_back(bus);

  model::Track vocal = model::Track::new_(model::TrackKind::audio, "Vocal", p.tracks.size());
  vocal.sends.push_back({bus.id, -12.0});
  vocal.chain.push_back(builtin("eq", "EQ", {{"low_gain", -2.0}, {"high_gain", 1.5}}));
  vocal.clips.push_back(model::Clip::audio("Vocal take", vox.id, 2.0, 8.0));
  p.tracks.push_back(vocal);

  model::Track keys = model::Track::new_(model::TrackKind::instrument, "Keys", p.tracks.size());
  keys.instrument = builtin("synth", "Basic Synth", {});
  std::vector<model::Note> notes;
  // Gives pitches 57, 59 and so on up to 71, starting at 0.0 to 3.5. The last one ends at 3.5 +
  // 0.5 = 4.0, the length given to the clip below. The sum is an int, so the braces need the cast.
  for (std::uint8_t i = 0; i < 8; ++i)
    notes.push_back({static_cast<std::uint8_t>(57 + i * 2), 100, i * 0.5, 0.5, {}});
  keys.clips.push_back(model::Clip::midi("Riff", std::move(notes), 0.0, 4.0));
  p.tracks.push_back(keys);

  p.master.chain.push_back(builtin("limiter", "Limiter", {{"ceiling", -1.0}}));
  p.markers.push_back({model::new_id("mk"), "Chorus", 8.0, 8.0, "#e3a545"});
  p.tempo.points = {{0.0, 120.0, false}, {16.0, 128.0, false}};
  return p;
}

}  // namespace

util::Result<std::string> build_demo_project(const std::shared_ptr<engine::Engine>& engine,
                                             const std::filesystem::path& folder) {
  std::shared_ptr<library::Host> host = library::host_of(*engine);
  if (!host) return util::fail("the engine has no project library");
  library::install_project(*host, demo_project());

  auto saved = library::save_project(*host, folder, /*copy_audio=*/true, /*copy_only=*/false, std::nullopt);
  if (!saved) return util::fail(saved.error());
  const std::filesystem::path file = folder / "project.json";

  auto back = library::read_project_file(folder);
  if (!back) return util::fail(back.error());
  // Compared with the engine's project and not with a second demo_project(), which would carry new
  // ids and never be equal.
  const model::Project open = engine->project();
  if (!(*back == open))
    return util::fail(file.string() + " does not read back as the project that was saved");

  // For this project the totals are 3 tracks, 2 clips (vocal and keys) and 8 notes.
  std::size_t clips = 0, notes = 0;
  for (const auto& t : back->tracks) {
    clips += t.clips.size();
    for (const auto& c : t.clips) notes += c.notes.size();
  }
  std::error_code ec;
  // On failure file_size returns the largest value of its type, so the summary prints 0 whenever
  // ec is set.
  const auto bytes = std::filesystem::file_size(file, ec);
  return "tracks " + std::to_string(back->tracks.size()) + ", clips " + std::to_string(clips) + ", notes " +
         std::to_string(notes) + ", " + std::to_string(ec ? 0 : bytes) + " bytes written to " + file.string();
}

}  // namespace app::demo
