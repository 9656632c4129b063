#pragma once
// What the kit writer needs of single hits: how alike a pad's hits sound (level spread and
// waveform correlation) and each hit's audio cut from its stem or the rebuilt mix. Pure
// functions on the extraction job's thread.

#include <cstdint>
#include <vector>

#include "engine/content/extract/hits.h"

namespace content::extract::hits {

// The first min(12, n) hits, in order.
std::vector<Hit> references(const std::vector<Hit>& hits);
// 0 … 1; `stem` is the pad's class stem, `hits` best first.
double alike(const Channels& stem, const std::vector<Hit>& hits);
// The correlation of two snippets at the best even lag within ±44 samples, at least 0.
double best_correlation(const std::vector<float>& ref, const std::vector<float>& x);
// One channel per channel of the first stem: the sum over every stem in from … to − 1.
Channels stems_mix(const std::vector<Channels>& stems, uint64_t from, uint64_t to);
// The hit's audio at 44.1 kHz with its fades.
Channels cut_hit(const std::vector<Channels>& stems, const Hit& hit);

}  // namespace content::extract::hits
