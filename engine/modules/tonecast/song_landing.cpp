#include "engine/modules/tonecast/song_landing.h"

#include <algorithm>
#include <cmath>

#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/media/resample.h"
#include "engine/model/project.h"
#include "engine/modules/tonecast/tonecast_cmds.h"

namespace commands::tonecast {
namespace {

constexpr double k_capture_rate = 48000;
// The longest target kept: 20 seconds at the capture rate.
constexpr std::size_t k_landing_target_limit = 960000;

// The capture's section as the engine plays it, written as a new asset and cached for A/B.
util::Result<std::string> write_target(engine::EngineState& st, const SongLanding& job) {
  const std::size_t n = std::min(job.target.size(), k_landing_target_limit);
  media::Channels channels{std::vector<float>(job.target.begin(), job.target.begin() + n)};
  if (std::abs(st.sample_rate - k_capture_rate) > 1)
    channels = media::resample(std::move(channels), k_capture_rate, st.sample_rate);
  std::vector<float> samples = channels.front();
  auto id = engine::store_rendered_audio(st, job.rig.name + " target", std::move(channels),
                                         engine::project_audio_dir(st));
  if (!id) return id;
  st.targets->target_put(*id, std::move(samples));
  return id;
}

// The earlier landing's asset is taken again only while both the engine and the project hold
// it: an undo may have taken it out of the project while its audio stays decoded.
bool still_held(const engine::EngineState& st, const std::optional<std::string>& asset) {
  return asset && st.audio.contains(*asset) && st.project.assets.contains(*asset);
}

}  // namespace

std::string SongLanding::written_asset() const {
  std::lock_guard lock(mutex);
  return target_asset;
}

CmdResult song_set_rig(engine::Engine& engine, SongLanding& job,
                       const std::optional<std::string>& earlier_asset) {
  CmdResult result = commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    st.gesture = job.gesture;
    const auto track_id = resolve_track(st.project, job.track);
    if (!track_id) return util::fail(track_id.error());

    std::string asset;
    if (still_held(st, earlier_asset)) {
      asset = *earlier_asset;
    } else {
      auto written = write_target(st, job);
      if (!written) return util::fail(written.error());
      asset = std::move(*written);
    }
    {
      std::lock_guard lock(job.mutex);
      job.target_asset = asset;
    }

    ::tonecast::Rig rig = job.rig;
    if (const model::Track* track = st.project.track(*track_id)) {
      if (const model::Plugin* device = rig_device(*track)) {
        if (const auto current = ::tonecast::Rig::parse(device->state)) rig.chain = current->chain;
      }
    }
    rig.target = asset;
    const auto cached = st.targets->target_get(asset);
    rig.target_rms = cached ? cached->rms : 0;
    return place_rig(st, *track_id, {}, rig, earlier_asset.has_value());
  });
  // The next command starts a step of its own.
  engine.lock_state()->gesture.reset();
  return result;
}

}  // namespace commands::tonecast
