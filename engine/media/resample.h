#pragma once
// Sample-rate conversion of whole decoded files with a windowed-sinc converter (passband to
// 0.95 of the lower Nyquist frequency, about 120 dB of stopband). Any thread, several at once.

#include <cstddef>

#include "engine/media/audio_data.h"

namespace media {

// The converter's input chunk, in frames.
inline constexpr size_t k_resample_chunk = 4096;

// Converts every channel from one rate to another. The result has round(frames × to / from)
// frames, aligned in time with the input (the converter's delay removed). Rates within half a
// hertz return the input itself, uncopied; so does a conversion that cannot be set up.
Channels resample(Channels input, double from_rate, double to_rate);

// The length resample gives a channel of `frames` frames.
size_t resampled_length(size_t frames, double from_rate, double to_rate);

// The converter's next input: for each channel, n samples from position p, the part at or past
// the end position e (or past the channel's end) filled with zeros.
Channels next_resampler_chunk(const Channels& channels, size_t p, size_t e, size_t n);

}  // namespace media
