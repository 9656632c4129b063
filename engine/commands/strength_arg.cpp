/*
 * Turns the argument into a factor from 0 to 1: 250 becomes 2.5 and is clamped to 1.
 */
#include "engine/commands/strength_arg.h"

#include <algorithm>
#include <cmath>

#include "engine/catalog/args.h"

namespace stretch::cmds {

double strength_arg(const commands::Json& args) {
  double s = commands::arg_f64(args, "strength").value_or(1.0);
  if (std::isnan(s)) return 1.0;
  if (s > 1.0) s /= 100.0;
  return std::clamp(s, 0.0, 1.0);
}

}  // namespace stretch::cmds
