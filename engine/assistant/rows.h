#pragma once
// The rows that describe a project to the assistant: a track with its devices and clips, a
// clip's edited notes, the bar position of a time, and the rounding the texts share. JSON
// objects keep their keys in byte order, so rows read alphabetically whatever the build order.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/step_text/step_text.h"
#include "engine/util/rounding.h"

namespace model {
struct Clip;
struct NoteEdit;
struct Plugin;
struct Project;
struct Track;
}  // namespace model
namespace tempo {
class TempoMap;
}

namespace assistant::describe {

// The project's tempo map; the overloads that take one let a caller build it once for many
// rows (building it dominates the cost of a row).
tempo::TempoMap tempo_map(const model::Project& project);

// "<bar>.<beat>.<quarter of a beat>", all from 1, through the project's tempo map.
using step_text::bar_beat_text;

nlohmann::json device_row(const model::Plugin& device);
nlohmann::json clip_rows(const model::Project& project, const std::vector<model::Clip>& clips);
nlohmann::json clip_rows(const tempo::TempoMap& map, const std::vector<model::Clip>& clips);
nlohmann::json track_row(const model::Project& project, const model::Track& track);
nlohmann::json track_row(const tempo::TempoMap& map, const model::Track& track);
nlohmann::json track_rows(const model::Project& project);
nlohmann::json track_rows(const model::Project& project, const tempo::TempoMap& map);
// One per-note edit: its index, the target pitch when set, the edge shifts that are not zero.
nlohmann::json tune_note_row(const model::NoteEdit& edit);
// Rows of the first `limit` edits, in stored order.
nlohmann::json edited_note_rows(const std::vector<model::NoteEdit>& edits, std::size_t limit);

}  // namespace assistant::describe
