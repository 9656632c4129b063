#pragma once
// Doder's panel (the vocoder) as a view object, one for every Doder the inspector shows: the
// bands as they open on the voice over the band range, and three sections: the carrier (the
// built-in synth with its notes, chord, wave and key, or another track's audio, with the
// track it plays from), the bands (count, range, sharpness, clarity, tilt) and the voice
// (formant, consonants, attack, release, gate, freeze, width, mix, output). Narrow panels
// show one section at a time. Source tracks go through the vocoder command, the rest through
// fx_set. Main thread; the pure parts any thread.

#include <array>
#include <cstddef>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/inspector/panels/fx_frame.h"

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace app::inspector::panels {

using ::panels::Rect;

// Whether the panel shows its three sections side by side (else one, by its tabs).
bool doder_wide(Rect r) noexcept;

// A track Doder can take as its carrier (any but its own) or its notes from (instrument tracks).
struct DoderSource {
  std::string id, name;
};
std::vector<DoderSource> doder_carriers(const model::Project& project, std::string_view own_track);
std::vector<DoderSource> doder_note_sources(const model::Project& project, std::string_view own_track);

// The centre frequencies of `n` bands spread logarithmically from `low` to `high` Hz.
std::vector<double> doder_band_centres(int n, double low, double high);

// The vocoder command that makes `source` (a track id, none: the synth) the carrier or the
// track whose notes it plays.
nlohmann::json doder_carrier_args(std::string_view track, const std::optional<std::string>& source);
nlohmann::json doder_notes_args(std::string_view track, const std::optional<std::string>& source);

// Texts of the knobs: the root note ("C3"), the octave ("+1 oct").
std::string doder_note_text(double note);
std::string doder_octave_text(double octave);

class DoderPanel {
 public:
  void draw(const FxFrame& f);
  // The section a narrow panel shows: 0 carrier, 1 bands, 2 voice.
  std::size_t section = 0;
  // Where a control stood when it was last drawn ("style", "section", "carrier", "notes",
  // "stack", "source", "wave", "key"), for tests that point at it.
  std::optional<Rect> drawn(std::string_view control) const;

 private:
  void carrier(const FxFrame& f, Rect r);
  void bands(const FxFrame& f, Rect r);
  void voice(const FxFrame& f, Rect r);
  void picture(const FxFrame& f, Rect r);
  Rect note(std::string_view control, Rect r);
  std::array<float, 32> shown_{};  // the bands' levels as drawn, falling slowly
  std::map<std::string, Rect, std::less<>> drawn_;
};

}  // namespace app::inspector::panels
