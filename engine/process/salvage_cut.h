#pragma once
// Cutting a crate record on its own beat grid: the loudest stretch of bars, and the cuts by
// bars, beats, half-beats, hits or sung notes. Pure functions, on the command thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/salvage/styles.h"
#include "engine/model/chop_state.h"

namespace dsp::salvage {

struct Record;

// The time of beat k: the record's own beat, or past the last one extrapolated at the mean
// beat length.
double beat_time(const Record& record, std::uint64_t k);

// The first beat (an index into the beats) of the loudest `bars` bars; the first downbeat
// (0 without downbeats) when the record has no more bars than that.
std::uint64_t loudest_window(const Record& record, std::span<const float> mono, std::size_t bars, float rate);

// At most `wanted` cuts (brought into 1..48) from `start_beat` on, in pad order, in seconds of
// the record's file; each longer than 30 ms and starting before the record's end.
std::vector<dsp::chop::Slice> cut(const Record& record, std::span<const float> mono, Cut how,
                                  std::uint64_t start_beat, std::size_t wanted, float rate);

}  // namespace dsp::salvage
