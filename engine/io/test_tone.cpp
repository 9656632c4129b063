/*
 * Synthesises a chime as stereo samples and hands it to the preview voice of the shared audio
 * state. audio_test_tone first checks that an output is open, then takes the stream's rate and the
 * requested level; chime renders the whole buffer before playback starts, so no note is computed
 * while it plays. command_list publishes the command with its argument schema.
 */
#include "engine/io/test_tone.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/preview.h"

namespace commands::test_tone {

using nlohmann::json;

std::shared_ptr<::sounds::preview::Buf> chime(float rate, float gain) {
  auto buf = std::make_shared<::sounds::preview::Buf>();
  const double r = rate;
  // Frame counts from whole hundredths of a second: 1.4 * 44100 in binary floating point
  // lands just under 61740 and would lose the last frame.
  const auto frames_at = [r](double hundredths) {
    return static_cast<std::size_t>(std::floor(hundredths * r / 100.0));
  };
  // At 44100 Hz this is 140 * 44100 / 100 = 61740 frames, and the notes enter at frames 0, 9702
  // and 19404.
  const std::size_t n = frames_at(140);
  buf->left.assign(n, 0.0f);
  buf->right.assign(n, 0.0f);
  struct Note {
    double start_hundredths;
    double omega;
    float to_left;
    float to_right;
  };
  const Note notes[] = {{0, 3287.6768, 0.8f, 0.2f}, {22, 4142.253, 0.5f, 0.5f}, {44, 4925.9546, 0.2f, 0.8f}};
  for (const Note& note : notes) {
    const std::size_t start = frames_at(note.start_hundredths);
    // Each note rings to the end of the buffer, so the later ones are added on top of those still
    // sounding.
    for (std::size_t f = start; f < n; ++f) {
      const double t = static_cast<double>(f - start) / r;
      // The gain rises linearly over 8 ms, which avoids a click at the note's start, while the
      // exponential decay leaves about 4 % after one second.
      const double v = gain * 0.62 * std::min(t / 0.008, 1.0) * std::exp(-3.2 * t) *
                       (std::sin(note.omega * t) + 0.25 * std::sin(2.0 * note.omega * t));
      buf->left[f] += static_cast<float>(note.to_left * v);
      buf->right[f] += static_cast<float>(note.to_right * v);
    }
  }
  const std::size_t fade = frames_at(2);
  const std::size_t m = std::min(fade, n);
  // Counts back from the end: the last frame is multiplied by 0 and, at 44100 Hz, the first of the
  // 882 faded frames by 881/882. Without this the ringing notes would be cut off with a click.
  for (std::size_t j = 0; j < m; ++j) {
    const std::size_t f = n - 1 - j;
    const float k = fade > 0 ? static_cast<float>(j) / static_cast<float>(fade) : 0.0f;
    buf->left[f] *= k;
    buf->right[f] *= k;
  }
  return buf;
}

commands::CmdResult audio_test_tone(engine::Engine& engine, const json& args) {
  io::Shared& sh = engine.shared();
  if (!sh.output_open.load(std::memory_order_acquire)) {
    return commands::CmdResult(util::fail(
        "no audio output is open — choose one with audio_configure (or audio_devices to list them)"));
  }
  const std::uint32_t rate = std::max<std::uint32_t>(sh.sample_rate.load(std::memory_order_acquire), 8000);
  double level = -14.0;
  if (args.is_object()) {
    auto it = args.find("level_db");
    // A request of 0 becomes -6, a value that is not a number leaves the default, and there is no
    // lower limit.
    if (it != args.end() && it->is_number()) level = std::min(it->get<double>(), -6.0);
  }
  const float gain = static_cast<float>(std::pow(10.0, level / 20.0));
  sh.preview.start(chime(static_cast<float>(rate), gain), false);
  return commands::CmdResult(json{{"playing", true}, {"sample_rate", rate}, {"seconds", 1.4}});
}

// Playing the chime leaves the project untouched, so the entry is marked read-only.
commands::CommandList command_list() {
  return {
      {.spec = commands::schema_object(
           "audio_test_tone",
           "Play a short three-note chime through the output (the preview bus, after the master; the project "
           "is not touched) so someone can check they hear Tembrix. Errors when no output is open. Use it "
           "when "
           "someone says they hear nothing.",
           json{
               {"level_db", commands::schema_prop("number", "Peak level in dBFS (default -14, at most -6)")}},
           {}, true),
       .handler = &commands::call<&audio_test_tone>}};
}

}  // namespace commands::test_tone
