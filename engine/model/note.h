#pragma once
// Notes of MIDI clips and takes. Times are beats (quarter notes) from the clip's or take's
// start; expression curve points count beats from the note's start.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/model/boxed.h"

namespace model {

// A curve point: (beats from the note's start, value); joined by straight lines.
using ExprPoint = std::pair<double, double>;

// Per-note expression. An expression with three empty curves is kept as "no expression"
// by the note commands.
struct NoteExpr {
  std::vector<ExprPoint> bend;      // semitones
  std::vector<ExprPoint> pressure;  // 0..1
  std::vector<ExprPoint> slide;     // 0..1

  bool operator==(const NoteExpr&) const = default;
};

struct Note {
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;
  double start = 0.0;   // beats from the clip's start
  double length = 1.0;  // beats
  // Held on the heap so a plain note stays small.
  Boxed<NoteExpr> expr{};

  bool operator==(const Note&) const = default;
};

}  // namespace model
