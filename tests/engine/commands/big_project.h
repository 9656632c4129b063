#pragma once
// A project the size of a large session: 200 tracks, each with three devices at their
// default parameters and four audio clips (each its own asset); every other track also
// carries a MIDI clip of 64 notes. Shared by the undo-memory test and the command
// benchmark.

#include <string>

#include "engine/dsp/registry.h"
#include "engine/model/project.h"

namespace cmdtest {

inline model::Project big_project(std::size_t tracks = 200) {
  model::Project p = model::Project::new_("Big", 48000);
  for (std::size_t i = 0; i < tracks; ++i) {
    const std::string n = std::to_string(i);
    model::Track t = model::Track::new_(model::TrackKind::audio, "Track " + n, i);
    t.id = "trk_" + n;
    for (const char* type : {"eq", "compressor", "utility"}) {
      model::Plugin d;
      d.id = "fx_" + n + "_" + type;
      d.type = type;
      d.name = type;
      d.params = dsp::default_params(type);
      t.chain.push_back(std::move(d));
    }
    for (int c = 0; c < 4; ++c) {
      const std::string asset = "ast_" + n + "_" + std::to_string(c);
      model::Clip clip = model::Clip::audio("Take " + std::to_string(c), asset, c * 8.0, 7.5);
      clip.id = "clip_" + n + "_" + std::to_string(c);
      t.clips.push_back(std::move(clip));
      model::Asset& a = p.assets[asset];
      a.id = asset;
      a.name = "recording " + n + "-" + std::to_string(c);
      a.path = "/home/user/Music/Session/audio/recording_" + n + "_" + std::to_string(c) + ".wav";
      a.channels = 2;
      a.sample_rate = 48000;
      a.frames = 48000 * 8;
      a.duration = 8;
    }
    if (i % 2 == 0) {
      std::vector<model::Note> notes(64);
      for (std::size_t k = 0; k < notes.size(); ++k) {
        notes[k].pitch = static_cast<std::uint8_t>(48 + k % 24);
        notes[k].start = 0.5 * static_cast<double>(k);
        notes[k].length = 0.25;
      }
      model::Clip midi = model::Clip::midi("Riff", std::move(notes), 0, 16);
      midi.id = "clip_" + n + "_m";
      t.clips.push_back(std::move(midi));
    }
    p.tracks.push_back(std::move(t));
  }
  return p;
}

// Single-parameter edit number k: a track's volume, a device parameter or a clip's gain,
// on a track that moves through the project.
inline void single_parameter_edit(model::Project& p, std::size_t k) {
  model::Track& t = p.tracks[(k * 7) % p.tracks.size()];
  const double v = -0.01 * static_cast<double>(k + 1);
  switch (k % 3) {
    case 0:
      t.volume_db = v;
      break;
    case 1:
      t.chain[2].params["gain_db"] = v;
      break;
    default:
      t.clips[0].gain_db = v;
      break;
  }
}

}  // namespace cmdtest
