// The tembrix executable. Until the application window exists it runs headless: it builds a
// small demo project, saves it as project.json into the folder given as the first argument
// (or a new temporary folder), reads it back and checks that the two are equal.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/model/project_file.h"

namespace {

int fail(const std::string& reason) {
  std::fprintf(stderr, "tembrix: %s\n", reason.c_str());
  return 1;
}

model::Plugin builtin(std::string type, std::string name, dsp::ParamMap params) {
  model::Plugin p;
  p.id = model::new_id("fx");
  p.type = std::move(type);
  p.name = std::move(name);
  p.params = std::move(params);
  return p;
}

model::Project demo_project() {
  model::Project p = model::Project::new_("Demo", 48000.0);

  model::Asset vox{model::new_id("ast"), "vocal.wav", "audio/vocal.wav", 2, 48000.0, 384000, 8.0};
  p.assets[vox.id] = vox;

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
  keys.instrument = builtin("tide", "Tide", {});
  std::vector<model::Note> notes;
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

int main(int argc, char** argv) {
  std::string folder;
  if (argc > 1) {
    folder = argv[1];
  } else {
    char templ[] = "/tmp/tembrix-XXXXXX";
    if (!mkdtemp(templ)) return fail(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    folder = templ;
  }
  {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail("cannot make the folder " + folder + ": " + error.message());
  }
  const std::string path = folder + "/project.json";

  const model::Project project = demo_project();
  const std::string text = model::write_project(project);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return fail("cannot write " + path);
  }

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  std::ostringstream buf;
  buf << in.rdbuf();
  auto back = model::read_project(buf.str());
  if (!back.ok()) return fail(path + ": " + back.error());
  if (!(*back == project)) return fail(path + " does not read back as the project that was saved");

  std::size_t clips = 0, notes = 0;
  for (const auto& t : back->tracks) {
    clips += t.clips.size();
    for (const auto& c : t.clips) notes += c.notes.size();
  }
  std::printf("tracks %zu, clips %zu, notes %zu, %zu bytes written to %s\n", back->tracks.size(), clips,
              notes, text.size(), path.c_str());
  return 0;
}
