// breaker_audition: one pad of a track's Breaker rendered offline through a fresh device made
// from a copy of the track's record, then played on the preview output. The project is never
// touched; the engine lock is held only while the record is copied.

#include <algorithm>
#include <cmath>

#include "engine/catalog/args.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/modules/breaker/breaker_cmds.h"
#include "engine/modules/breaker/breaker_render.h"
#include "engine/util/json_number.h"

namespace commands::breaker {

namespace br = dsp::breaker;

namespace {
// Longest wait for the kit's samples before an audition gives up, in seconds.
constexpr double k_wait_s = 60;
}  // namespace

util::Result<Rendered> render_hit(const model::Plugin& device, int note, int velocity, double rate,
                                  double limit_s) {
  auto breaker = fresh_breaker(device.state, device.params, rate);
  if (!breaker->wait_loaded(k_wait_s)) return util::fail("the kit is still loading");
  const std::vector<Timed> events{{0, 0x90, std::uint8_t(note), std::uint8_t(velocity)}};
  return play_offline(*breaker, events, std::size_t(limit_s * rate), rate, 120, 0);
}

CmdResult audition(engine::Engine& engine, const Json& args) {
  model::Plugin device;
  double rate = 48000;
  {
    const auto ref = req_str(args, "track");
    if (!ref) return util::fail(ref.error());
    const auto st = engine.read_state();
    const auto id = resolve_track(st->project, *ref);
    if (!id) return util::fail(id.error());
    const model::Track* t = st->project.track(*id);
    if (t == nullptr) return util::fail("track vanished");
    const model::Plugin* dev = breaker_of(t->instrument);
    if (dev == nullptr) return util::fail("track '" + t->name + "' has no Breaker");
    device = *dev;
    rate = st->sample_rate;
  }
  br::state::State state = br::state::State::parse(device.state);
  const auto dir = br::resolve_dir(state);
  if (!dir) return util::fail("no kit loaded");
  auto manifest = br::kit::Manifest::read(*dir);
  if (!manifest) return util::fail(manifest.error());
  const br::kit::Manifest eff = br::kit::effective(*manifest, state.samples);
  const std::string pad_text = pad_arg(args).value_or("");
  const auto note = br::pad_note(eff, pad_text);
  if (!note) return util::fail("no pad '" + pad_text + "'");
  const int velocity = int(std::trunc(std::clamp(arg_f64(args, "velocity").value_or(100), 1.0, 127.0)));
  if (const auto hit = arg_f64(args, "hit")) {
    state.pads[*note]["hit"] = std::clamp(std::round(*hit), 1.0, 8.0);
    device.state = state.encode();
  }
  auto rendered = render_hit(device, *note, velocity, rate, 3.0);
  if (!rendered) return util::fail(rendered.error());
  auto seconds = start_preview(engine, std::move(*rendered), rate);
  if (!seconds) return util::fail(seconds.error());
  Json pad_name = nullptr;
  for (const auto& pad : eff.pads)
    if (pad.note == *note) {
      pad_name = pad.name;
      break;
    }
  return Json{{"auditioning", pad_name},
              {"note", *note},
              {"velocity", velocity},
              {"seconds", util::rounded(*seconds, 2)}};
}

}  // namespace commands::breaker
