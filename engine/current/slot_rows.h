#pragma once
// The chord table the Current panel and current_describe show: every slot of a set-up voiced
// as the device voices it, with its name, numeral, function and trigger key. Pure; any
// thread but the audio thread.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/theory/pitch.h"
#include "engine/theory/voicing.h"

namespace current {
struct SlotInfo;
}

namespace voicing {

struct SlotRow {
  std::string name;
  std::string numeral;
  std::string description;
  std::vector<std::uint8_t> notes;
  std::vector<std::string> note_names;
  std::string kind;      // "diatonic", "borrowed", "secondary", "passing" or "chromatic"
  std::uint8_t key = 0;  // the trigger note
};

// The trigger note of slot position `p`: on pads 36-51, on the keyboard from `base_note`.
std::uint8_t trigger_note(unsigned p, bool pads, unsigned base_note);

// A key as the device names it, "C3", "Eb4": the black keys as C#, Eb, F#, Ab, Bb; notes
// below 0 read as 0.
std::string note_name(int note);

// The main slots are led one to the next; the others from the last main slot before them.
std::vector<SlotRow> slot_rows(const std::vector<current::SlotInfo>& slots, const theory::Key& key,
                               const VoiceCfg& cfg, bool pads, unsigned base_note);

}  // namespace voicing
