#pragma once
// Note-level tuning state of an audio clip: where the take as recorded lies, the settings
// and the per-note edits, so each tuning renders again from the source instead of stacking.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct NoteEdit {
  std::uint64_t index = 0;        // position in the notes detected in the source region
  std::optional<double> pitch{};  // forced MIDI note number; none follows key and scale
  double start_shift = 0.0;       // seconds, positive = later
  double end_shift = 0.0;         // seconds

  bool operator==(const NoteEdit&) const = default;
};

struct TuneState {
  std::string source_asset;
  double source_offset = 0.0;  // seconds into source_asset
  double source_length = 0.0;  // seconds of source audio covered
  std::string key;
  std::string scale;
  double strength = 0.85;
  double drift = 0.4;
  double vibrato = 1.0;
  double tolerance_cents = 8.0;
  double speed_ms = 45.0;
  double formant = 0.0;  // semitones
  std::vector<NoteEdit> notes;

  bool operator==(const TuneState&) const = default;
};

}  // namespace model
