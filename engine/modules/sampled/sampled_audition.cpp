/*
 * Plays one note of a track's instrument through the preview output without editing the project.
 * audition copies the device record and sample rate while it holds the engine state, lets the
 * state go, and bounds the arguments. render_note then runs a private sampler over that copy,
 * offline, and the finished audio goes to start_preview.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/dsp/sampled/player.h"
#include "engine/dsp/sampled/text.h"
#include "engine/engine/engine.h"
#include "engine/modules/sampled/sampled_cmds.h"
#include "engine/util/json_number.h"

namespace commands::sampled {

namespace {

// Longest wait for the instrument's samples before an audition gives up, in seconds.
constexpr double k_audition_wait_s = 60;
constexpr std::size_t k_block = 512;

}  // namespace

util::Result<Rendered> render_note(const model::Plugin& device, int note, int velocity,
                                   std::optional<int> string, double rate, double seconds,
                                   double total_seconds) {
  dsp::sampled::player::Sampler sampler;
  sampler.prepare(float(rate), k_block);
  sampler.set_state(device.state);
  dsp::ParamMap params = device.params;
  // Changes the copied map, so the device record keeps its own setting.
  if (string) params.insert_or_assign("chan_strings", 1.0);
  sampler.set_params(params);
  if (sampler.wanted_key() != 0 && !sampler.wait_loaded(k_audition_wait_s))
    return util::fail("the instrument is still loading");
  const std::size_t frames = std::size_t(total_seconds * rate);
  const std::size_t release = std::size_t(seconds * rate);
  // String index 2 gives status bytes 0x92 and 0x82; without a string both events use channel 0.
  const std::uint8_t channel = std::uint8_t(string.value_or(0) & 15);
  const std::vector<Timed> events{
      {0, std::uint8_t(0x90 | channel), std::uint8_t(note), std::uint8_t(velocity)},
      {release, std::uint8_t(0x80 | channel), std::uint8_t(note), 0}};
  return play_offline(sampler, events, frames, rate, 120, release);
}

CmdResult audition(engine::Engine& engine, const Json& args) {
  model::Plugin device;
  double rate = 48000;
  {
    const auto st = engine.read_state();
    auto named = named_track(st->project, args);
    if (!named) return util::fail(named.error());
    const model::Track* t = named.value();
    const model::Plugin* vero = core_of(*t);
    if (vero == nullptr) return util::fail("track '" + t->name + "' has no Vero");
    device = *vero;
    rate = st->sample_rate;
  }
  const auto note_arg = arg_f64(args, "note");
  if (!note_arg) return util::fail("note is required");
  const int note = int(std::clamp(std::round(*note_arg), 0.0, 127.0));
  // The floor of 1 matters because MIDI reads a note-on with velocity 0 as a note-off.
  const int velocity = int(std::trunc(std::clamp(arg_f64(args, "velocity").value_or(100), 1.0, 127.0)));
  const double seconds = std::clamp(arg_f64(args, "seconds").value_or(1), 0.05, 8.0);
  std::optional<int> string;
  // Counts from 1 in the argument and from 0 here: 3 becomes 2, and 16 or more becomes 15, the
  // last MIDI channel.
  if (const auto s = arg_f64(args, "string"))
    string = std::min(int(std::clamp(std::round(*s), 1.0, 255.0)) - 1, 15);
  // The 3 extra seconds leave room for the release: at 48000 Hz a 1 s hold lets go at frame 48000
  // of 192000.
  auto rendered = render_note(device, note, velocity, string, rate, seconds, seconds + 3);
  if (!rendered) return util::fail(rendered.error());
  auto length = start_preview(engine, std::move(*rendered), rate);
  if (!length) return util::fail(length.error());
  return Json{{"note", note},
              {"note_name", dsp::sampled::note_name(note)},
              {"velocity", velocity},
              {"seconds", util::rounded(*length, 2)}};
}

}  // namespace commands::sampled
