#pragma once
// Number texts shared by the views: levels, times, rates and money.

#include <string>

namespace panels::format {

// "-6.0 dB"; "-inf dB" at or below -120 dB or when not a number.
std::string db(double value);
// A clock time "m:ss.mmm" of seconds, not below 0 (65.25 gives "1:05.250"; not a number
// counts as 0).
std::string clock(double seconds);
// "48.0 kHz" from a rate in Hz.
std::string khz(double hz);
// Milliseconds with one decimal: "10.7 ms".
std::string ms(double milliseconds);

}  // namespace panels::format
