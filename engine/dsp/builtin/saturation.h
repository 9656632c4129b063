#pragma once
// The one waveshaper of the program: nine static transfer curves chosen by a type number.
// The caller applies its own drive (and any emphasis) before the call. Pure and realtime
// safe: any thread, no state.
//
// 0 soft, 1 warm, 2 hard clip, 3 fuzz, 4 tube preamp, 5 console, 6 tape, 7 pentode,
// 8 transistor (and every type above 8). Every curve passes through 0 at 0 and, but fuzz,
// has slope 1 there, so small signals pass at unity gain.

#include <cstdint>

namespace dsp::builtin {

float saturator_shape(std::uint8_t type, float x) noexcept;

}  // namespace dsp::builtin
