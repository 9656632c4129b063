/*
 * Measures how far sung notes lie from a scale, and names notes.
 */
#include "engine/commands/key_notes.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/theory/key_name.h"

namespace commands {

double mean_cents_off(std::span<const analysis::SungNote> notes, const process::KeyScale& key) {
  if (notes.empty()) return 0.0;
  double sum = 0.0;
  for (const analysis::SungNote& n : notes) {
    const double p = n.sung_midi;
    // A pitch of 60.3 with nearest note 60 adds 30 cents; fabs keeps sharp and flat notes from
    // cancelling.
    sum += std::fabs(static_cast<double>(key.nearest(p)) - p) * 100.0;
  }
  return sum / static_cast<double>(notes.size());
}

std::string note_name(long midi) {
  // Clamping first keeps the narrowing to int in range.
  return theory::note_name(static_cast<int>(std::clamp<long>(midi, INT_MIN, INT_MAX)));
}

}  // namespace commands
