#pragma once
// The one road every stretch, pitch and warp command takes: read the clip id, take the
// clip's stretch state (or a fresh one over the audio it shows) with its source window, let
// the command edit the state, then render it from the untouched source (or reuse the last
// render) and point the clip at the result. Runs on the command's thread with the engine
// lock held; inside the warp edit's first pass renders are only queued (placeholder assets),
// and its second pass takes them from the pre-rendered results by job key.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/audio_source.h"
#include "engine/model/clip.h"
#include "engine/model/stretch.h"
#include "engine/stretch/job.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace stretch::cmds {

// The warp edit's renders, held by the thread that runs the edit (both passes and the
// renders between them run there): during the first pass the jobs it asks for, during the
// second their results by job key. Outside a warp edit there is none, and render_stretch
// renders at once.
struct WarpRenders {
  std::optional<std::vector<Job>> pending_renders;
  std::map<std::uint64_t, Rendered> render_cache;
  // Take comps flattened during the edit, by clip id: the first pass renders a comp and keeps
  // it here (no file), the second writes that same audio under the same asset id.
  std::map<std::string, std::pair<std::string, graph::AudioPtr>> comp_cache;
};
WarpRenders* warp_renders() noexcept;
// Makes `renders` this thread's for its lifetime (the previous one comes back after).
class WarpRendersScope {
 public:
  explicit WarpRendersScope(WarpRenders& renders) noexcept;
  ~WarpRendersScope();
  WarpRendersScope(const WarpRendersScope&) = delete;
  WarpRendersScope& operator=(const WarpRendersScope&) = delete;

 private:
  WarpRenders* previous_;
};

// A finished render (asset, speed) or, in the first pass, a queued one (placeholder asset,
// no speed; auto reported as poly).
struct RenderOutcome {
  std::string asset;
  std::optional<double> speed;
  Mode resolved = Mode::poly;
};

// Renders a description and stores the result as a new asset named `name` in the project's
// audio folder. Also the tempo conform's way to re-stretch a clip. Engine lock held.
util::Result<RenderOutcome> render_stretch(engine::EngineState& state, const Description& d,
                                           std::string_view name);

// The used source material of a stretched clip; "the clip's source audio is not loaded".
util::Result<Channels> clip_source_audio(const engine::EngineState& state, const StretchState& st);
// Mean of the channels over the whole frame count.
std::vector<float> mono_of(const Channels& channels);

// "missing 'clip'" unless `clip` is a string.
util::Result<std::string> clip_arg(const commands::Json& args);

// An audio clip that still holds an unflattened comp of takes is rendered to one new asset
// first, so the stretch works on one piece of audio; anything else is left as it is.
util::Status flatten_for_stretch(engine::EngineState& state, std::string_view clip_id);

// The state to edit and the source window (seconds on the source axis) the clip shows.
struct Source {
  StretchState state;
  std::pair<double, double> window;
};
util::Result<Source> stretch_source(const engine::EngineState& state, const model::Clip& clip);

// The common start of a stretch command: the clip id, a copy of the clip and its stretch source.
struct ClipStart {
  std::string id;
  model::Clip clip;
  Source source;
};
// For commands that only read: "clip" looked up, nothing flattened.
util::Result<ClipStart> clip_for_reading(const engine::EngineState& state, const commands::Json& args);
// For edits: a comp of takes is flattened first.
util::Result<ClipStart> clip_for_edit(engine::EngineState& state, const commands::Json& args);

// Where destination time 0 lies in the asset the clip plays: the state's source offset when
// the clip plays its source directly, else 0.
double view_base(const StretchState& st);

// Runs a stretch command's handler as one two-pass warp edit (renders between the passes).
commands::CmdResult warp_edit(engine::Engine& engine,
                              commands::CmdResult (*fn)(engine::EngineState&, const commands::Json&),
                              const commands::Json& args);

// warp_edit of `Fn` as a command record's handler.
template <commands::CmdResult (*Fn)(engine::EngineState&, const commands::Json&)>
commands::CmdResult warp_handler(engine::Engine& engine, std::string_view, const commands::Json& args) {
  return warp_edit(engine, Fn, args);
}

// Normalises, renders (or reuses), swaps the result into the clip; the stretch report.
commands::CmdResult apply_stretch(engine::EngineState& state, std::string_view clip_id, StretchState st,
                                  std::pair<double, double> window);

}  // namespace stretch::cmds
