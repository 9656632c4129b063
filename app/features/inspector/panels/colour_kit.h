#pragma once
// Pure pieces the colour and vocal panels share: the response of a device's filter section and
// the value texts their knobs show. Any thread.

#include <string>

namespace dsp {
struct Biquad;
}

namespace app::inspector::panels {

// 10·log10 |H|² of a section at a frequency (at most 0.49 × the rate), numerator and
// denominator floored at 1e-20.
double biquad_db(const dsp::Biquad& b, double rate, double hz) noexcept;

// Knob texts.
std::string fmt_tone(double v);          // "dark 30", "thin 15", "flat" within ±0.02
std::string fmt_bits(double v);          // "10 bit"
std::string fmt_keep_or_flat(double v);  // "keep" above 0.995, "flat" below 0.005, else percent
std::string fmt_ms_or_zero(double v);    // "0 ms" below 0.05, else the milliseconds text

}  // namespace app::inspector::panels
