#pragma once
// Where the tempo commands meet the time-stretch engine. Conforming audio to a new tempo map
// works out, on the tempo side, where every piece of a clip's source must sound; rendering
// that into audio is the stretch engine's. The stretch library fills this seam in the engine's
// services; an engine without it reports the clips that would be conformed as skipped.
//
// All functions run on a command's thread inside a project edit, engine lock held. During the
// trial pass of a tempo edit they record the renders they need rather than render (the stretch
// library keeps that state in the engine's working state).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/stretch.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Clip;
}

namespace tempo {

// The stretch of one audio clip as the stretch engine sees it: its state (its own, or a
// fresh one built from the clip's asset, offset and length) and the two source seconds the
// clip shows.
struct ClipSource {
  stretch::StretchState state;
  std::pair<double, double> range{0.0, 0.0};
};

// One take of a take group re-rendered for a new tempo map.
struct TakeRender {
  std::string asset;                         // the take's audio
  double source_offset = 0;                  // seconds into it
  double source_length = 0;                  // seconds of it
  double target_length = 0;                  // seconds after stretching
  std::vector<stretch::WarpMarker> anchors;  // (source s, destination s) from the span's start
  stretch::Mode mode = stretch::Mode::auto_;
  std::string name;  // "<take name> conformed"
};

struct TakeRendered {
  std::string asset;  // the new asset
  stretch::Mode resolved = stretch::Mode::poly;
};

struct StretchSeam {
  // The clip's stretch, or the reason it cannot be stretched (a MIDI clip, audio not loaded,
  // a missing file …).
  util::Result<ClipSource> (*source)(engine::EngineState& state, const model::Clip& clip) = nullptr;
  // Renders `wanted` from its untouched source into new audio and makes it the clip's audio;
  // the clip's report ("stretched", "warp_markers", "follow_tempo" …) or the render's error.
  commands::CmdResult (*apply)(engine::EngineState& state, std::string_view clip_id,
                               const stretch::StretchState& wanted,
                               std::pair<double, double> range) = nullptr;
  // Renders one take into a new asset.
  util::Result<TakeRendered> (*render)(engine::EngineState& state, const TakeRender& job) = nullptr;
};

}  // namespace tempo
