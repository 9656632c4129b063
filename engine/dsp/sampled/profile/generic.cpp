/*
 * Maps each key to voices of its own, using the key number stored as a voice's owner to find them
 * again on a repeat or a note-off.
 */
#include "engine/dsp/sampled/profile/generic.h"

#include <algorithm>

namespace dsp::sampled::profile::generic {

void Generic::note_on(Cx& cx, int channel, int note, int velocity) noexcept {
  (void)channel;
  const auto zone = cx.inst.zone_for(cx.art, note, 255, -1);
  if (!zone) return;
  for (std::size_t i = 0; i < voice::k_voices; ++i) {
    voice::Voice& v = cx.voices.voices[i];
    if (v.active && !v.old && v.owner == note) {
      cx.voices.fade(i, 0.025f);
      // With held cleared, a later note-off passes over this fading voice and fires no release
      // sample for it.
      v.held = false;
    }
  }
  const Shaped s = cx.shape(float(velocity), true);
  voice::StartReq req;
  req.art = cx.art;
  req.zone = *zone;
  req.velocity = s.velocity;
  req.gain = s.gain;
  req.delay = s.delay;
  req.cents = s.cents;
  req.note = std::uint8_t(note & 127);
  req.owner = std::uint8_t(note & 127);
  cx.voices.start(cx.inst, req);
}

void Generic::note_off(Cx& cx, int channel, int note) noexcept {
  (void)channel;
  bool fired = false;
  for (std::size_t i = 0; i < voice::k_voices; ++i) {
    voice::Voice& v = cx.voices.voices[i];
    if (!v.active || v.old || v.owner != note || !v.held) continue;
    const bool sustaining = load::sustaining(v.kind);
    const bool first = sustaining && !fired;
    release_voice(cx, i);
    if (first) {
      fired = true;
      const std::size_t saved = cx.art;
      // Release samples follow the articulation the voice started with, even if another is
      // selected now; if that one has none, the current one serves. One note-off fires them once,
      // however many sustaining voices it lets go.
      if (v.art < cx.inst.release_for.size() && !cx.inst.release_for[v.art].empty()) cx.art = v.art;
      cx.fire(true, load::On::release, v.note, 255, 64, cx.play.release_noise);
      cx.art = saved;
    }
  }
}

}  // namespace dsp::sampled::profile::generic
