#include "engine/commands/tune_source.h"

#include <cmath>

#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/clip.h"

namespace commands {

namespace {

// A trim below this (seconds) still counts as the length the tuning was made for.
constexpr double k_same_length_s = 0.002;
// An offset this close to 0 (seconds) is rounding left by edits, not a trim of the left edge.
constexpr double k_untrimmed_offset_s = 0.000001;

bool carries_on(const engine::EngineState& state, const model::Clip& clip) {
  if (!clip.tune) return false;
  const model::TuneState& t = *clip.tune;
  if (std::fabs(clip.offset) > k_untrimmed_offset_s ||
      std::fabs(clip.length - t.source_length) > k_same_length_s)
    return false;
  const auto it = state.audio.find(t.source_asset);
  return it != state.audio.end() && it->second;
}

}  // namespace

util::Result<TuneSource> clip_audio_for_tuning(const engine::EngineState& state, const model::Clip& clip) {
  if (clip.kind == model::ClipKind::midi) return util::fail("that is a MIDI clip; this needs an audio clip");
  if (clip.takes && !clip.takes->flat_at) {
    return util::fail(
        "this clip is a take group — finish the comp and flatten it (takes_flatten) before note-level "
        "tuning");
  }
  TuneSource out;
  if (carries_on(state, clip)) {
    const model::TuneState& t = *clip.tune;
    // Cut at the same whole frames as a first tuning reads the clip it plays.
    out.channels =
        engine::audio_between(state.audio.at(t.source_asset), t.source_offset, clip.length, state.sample_rate)
            .channels;
    out.asset = t.source_asset;
    out.offset = t.source_offset;
    out.length = t.source_length;
    out.state = t;
    return out;
  }
  if (!clip.asset) return util::fail("clip has no audio");
  auto audio = engine::clip_audio(state, clip.id);
  if (!audio) return util::fail(audio.error());
  out.channels = std::move(audio->channels);
  out.asset = *clip.asset;
  out.offset = clip.offset;
  out.length = clip.length;
  return out;
}

}  // namespace commands
