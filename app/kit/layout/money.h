#pragma once
// Money as the assistant's spend shows it.

#include <string>

namespace app::layout {

// "$" and the amount in dollars: three decimals below 0.995 (so small amounts keep a figure),
// two from there on. 0.0042 gives "$0.004", 1.5 gives "$1.50".
std::string format_dollars(double dollars);

}  // namespace app::layout
