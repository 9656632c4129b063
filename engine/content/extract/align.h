#pragma once
// Rate conversion that keeps a slice's first sample where it was: the program's converter
// with its delay measured once per rate pair (a process-wide cache) and removed, and the
// output cut to exactly the expected length. Any thread.

#include <cstdint>
#include <vector>

namespace content::extract::align {

using Channels = std::vector<std::vector<float>>;

// Target samples the converter's output runs behind the exact position (negative: ahead).
int64_t advance(double from_rate, double to_rate);
Channels resample_exact(const Channels& channels, double from_rate, double to_rate);

}  // namespace content::extract::align
