#pragma once
// Chord detection from audio: one major or minor triad per stretch of beats of a mono mix,
// silent stretches joined to a neighbouring chord. Keeps no state; runs on the calling thread,
// never the audio thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <vector>

namespace chords {

struct Chord {
  double start = 0.0;   // beats from the start of the audio
  double length = 0.0;  // beats
  int root = 0;         // pitch class, C = 0
  bool minor = false;

  bool operator==(const Chord&) const = default;
};

// The chords of `samples` on a grid of `slot_beats` at `tempo` beats per minute, in time order;
// none for a tempo not above 0, fewer than 22528 samples, or silence throughout. Samples that
// are not finite read as silence.
std::optional<std::vector<Chord>> detect(std::span<const float> samples, float sample_rate, double tempo,
                                         double slot_beats);

// [{"beats", "chord" ("F#m", "C"), "start_beat"}, ...]; a number that is not finite is null.
nlohmann::json to_json(const std::vector<Chord>& chords);

}  // namespace chords
