#include "engine/commands/key_notes.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/key_name.h"

namespace commands {

double mean_cents_off(std::span<const analysis::SungNote> notes, const process::KeyScale& key) {
  if (notes.empty()) return 0.0;
  double sum = 0.0;
  for (const analysis::SungNote& n : notes) {
    const double p = n.sung_midi;
    sum += std::fabs(static_cast<double>(key.nearest(p)) - p) * 100.0;
  }
  return sum / static_cast<double>(notes.size());
}

std::string note_name(long midi) {
  const long pc = ((midi % 12) + 12) % 12;
  const long octave = (midi - pc) / 12 - 1;
  return std::string(analysis::k_key_names[static_cast<std::size_t>(pc)]) + std::to_string(octave);
}

}  // namespace commands
