#pragma once
// The time-argument language: how commands name moments and lengths in text ("bar 17",
// "17.3", "1:23.5", "12.5s", "end - 8 bars", "last chorus end"). Every reader takes the
// project as it is and builds its tempo map per call; engine thread, under the engine lock.
// A time given as a JSON number is seconds and never comes here.

#include <string_view>

#include "engine/model/automation.h"
#include "engine/util/result.h"

namespace model {
struct Project;
}

namespace automation {

// Seconds on the timeline (at least 0), or the error text for the command's caller.
util::Result<double> parse_time(const model::Project& project, std::string_view text);

// A signed length in seconds measured from `at` ("8 bars", "2 beats", "1.5s", "250ms",
// "-1 bar"); bars and beats follow the tempo and meter maps from that moment.
util::Result<double> duration_from(const model::Project& project, double at, std::string_view text);

// The marker that starts the section named by `text` (an id, a name, "the last chorus",
// "chorus 2").
util::Result<Marker> find_section(const model::Project& project, std::string_view text);

// End in seconds of the section a marker starts: its own length, else the next marker, else
// the song end.
double section_end(const model::Project& project, const Marker& marker);

// Seconds (at least 0) of a bar and a beat, both counted from 1; a fraction of the bar moves
// that fraction of the bar's beats.
double bar_time(const model::Project& project, double bar, double beat);

struct BarBeat {
  double bar = 1;   // from 1
  double beat = 1;  // from 1, in the signature's beats, to six decimals
};
BarBeat bar_beat(const model::Project& project, double seconds);

// Seconds of the bar that holds `seconds`.
double bar_len_at(const model::Project& project, double seconds);

}  // namespace automation
