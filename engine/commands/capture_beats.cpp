/*
 * Converts captured sample positions to beats and builds clip notes and chord marks for a
 * command's answer. The note builder takes its clock as a function, so it needs no tempo map of
 * its own.
 */
#include "engine/commands/capture_beats.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/commands/edit_support.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace commands::current {

namespace {}  // namespace

double beat_at_sample(const Clock& clock, std::uint64_t position) {
  return clock.map->sec_to_beat(static_cast<double>(position) / clock.sample_rate);
}

std::vector<model::Note> notes_from_capture(const std::vector<CapturedNote>& events,
                                            const std::function<double(std::uint64_t)>& clock,
                                            double start_beat, std::optional<double> grid) {
  std::vector<model::Note> out;
  out.reserve(events.size());
  for (const CapturedNote& e : events) {
    const double on = clock(e.start);
    double s = on - start_beat;
    // With a grid of 0.25, a start of 1.1 is 4.4 steps, rounds to 4 and lands on 1.0. A zero or
    // negative grid leaves the start as played.
    if (grid && *grid > 0) s = *grid * std::round(s / *grid);
    // Measured between the unsnapped ends, so snapping the start does not stretch the note.
    const double length = clock(e.end) - on;
    model::Note n;
    n.start = util::round_to(std::max(s, 0.0), 6);
    n.length = util::round_to(std::max(length, 0.05), 6);
    n.pitch = e.pitch;
    n.velocity = std::max<std::uint8_t>(e.velocity, 1);
    out.push_back(std::move(n));
  }
  return out;
}

Json chord_marks(const std::vector<CapturedChord>& chords) {
  Json out = Json::array();
  for (const CapturedChord& c : chords) {
    out.push_back(Json{{"chord", c.name}, {"at_beat", util::rounded(c.beat, 2)}});
  }
  return out;
}

}  // namespace commands::current
