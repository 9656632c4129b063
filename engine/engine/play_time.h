#pragma once
// The heard play position: what the listener hears now, in timeline seconds.

namespace io {
struct Shared;
}

namespace engine {

// Position minus the published plan's total latency while playing (not below 0), over the
// sample rate (at least 1). Any thread.
double play_time(const io::Shared& shared, double sample_rate);

}  // namespace engine
