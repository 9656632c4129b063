/*
 * Folds notes to semitones above the tonic and looks them up in the scale; `nearest` tests its
 * candidates through `contains`.
 */
#include "engine/process/key_scale.h"

#include <algorithm>
#include <cmath>

namespace process {

bool KeyScale::contains(long midi) const {
  // The second modulo handles notes below the tonic: 1 against tonic 2 gives 11.
  const auto rel = static_cast<std::uint64_t>((((midi - static_cast<long>(tonic)) % 12) + 12) % 12);
  return std::find(steps.begin(), steps.end(), rel) != steps.end();
}

long KeyScale::nearest(double p) const {
  const long r = std::lround(p);
  long best = r;
  double best_d = 1e300;
  for (long m = r - 2; m <= r + 2; ++m) {
    if (!contains(m)) continue;
    const double d = std::fabs(p - static_cast<double>(m));
    if (d < best_d) {
      best_d = d;
      best = m;
    }
  }
  return best;
}

}  // namespace process
