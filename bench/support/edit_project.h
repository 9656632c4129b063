#pragma once
// The project of everyday edits that the edit and save benchmarks share: `count` tracks, even
// ones audio tracks playing one of eight noise assets, odd ones instrument tracks with a synth
// and a clip of 16 notes; every track with an EQ, a compressor and a volume lane of four
// points.

#include <memory>
#include <string>

#include "engine/graph/audio_source.h"
#include "engine/model/project.h"

namespace engine {
class Engine;
}

namespace bench {

inline constexpr int k_edit_sources = 8;

// Eight seconds of stereo noise at `rate` for asset "ast_noise<seed>".
graph::AudioPtr edit_noise(unsigned seed, double rate, double seconds);
// The project, its devices made by `engine`; its assets are "ast_noise0" to "ast_noise7".
model::Project edit_project(engine::Engine& engine, int count, double rate, double seconds);

}  // namespace bench
