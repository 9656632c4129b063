#pragma once
// The probe signals a preset is heard through: note phrases for instruments, a drum loop and
// a sung phrase for effects. Synthesised from constants with fixed-seed noise, so one sample
// rate always gives the same probes, bit for bit. Pure; any thread.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace presets::signals {

struct ProbeNote {
  std::uint64_t at = 0;  // frame from the start of the render
  std::uint8_t key = 60;
  std::uint8_t velocity = 100;  // 0: the note-off of `key`
};

struct Probe {
  const char* name = "";  // "note", "chord", "low", "drums" or "voice"
  std::vector<ProbeNote> notes;
  std::optional<std::pair<std::vector<float>, std::vector<float>>> audio;  // an effect's input
  std::uint64_t length = 0;                                                // frames to render
};

std::vector<Probe> instrument_probes(double sample_rate);
std::vector<Probe> effect_probes(double sample_rate);
// One short note: what a check renders to tell whether a load changed the sound.
Probe verify_probe_instrument(double sample_rate);
std::pair<std::vector<float>, std::vector<float>> drum_loop(double sample_rate, double seconds);
std::pair<std::vector<float>, std::vector<float>> voice_phrase(double sample_rate, double seconds);

}  // namespace presets::signals
