#pragma once
// Bar arithmetic shared by the commands that place chord clips. Private to the module.

namespace tempo {
class TempoMap;
}

namespace commands::current {

// The length in beats of the bar in force at `beat`.
double bar_beats_at(const tempo::TempoMap& map, double beat);
// `seconds` when it lies on a bar line, else the start of the next bar.
double next_bar_line(const tempo::TempoMap& map, double seconds);

}  // namespace commands::current
