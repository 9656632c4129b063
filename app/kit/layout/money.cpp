/*
 * Formats dollars, choosing the precision before rounding, so negative amounts get three decimals.
 */
#include "app/kit/layout/money.h"

#include <fmt/format.h>

namespace app::layout {

std::string format_dollars(double dollars) {
  return dollars < 0.995 ? fmt::format("${:.3f}", dollars) : fmt::format("${:.2f}", dollars);
}

}  // namespace app::layout
