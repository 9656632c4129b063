/*
 * Works out what a dragged sound would do at a pointer position, changing nothing in the project.
 * lane_drop first turns x into a time, then y into a track row, and asks track_accepts whether
 * that row takes the sound. The kind then picks the label, and a refused or missed row gives a
 * label without a track.
 */
#include "ui/actions/sound_drop.h"

#include <algorithm>

#include "engine/dsp/registry.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "ui/actions/context_menus.h"
#include "ui/actions/sound_rules.h"

namespace app::sounds_ui {
namespace {

// Distance from the lanes' left edge to the point where view_start lies; LanesView describes the
// same 304.
constexpr float k_headers = 304;

// The third word of the tags, or "matching".
std::string pad_word(const std::string& tags) {
  const std::string_view word = word_at(tags, 2);
  return word.empty() ? std::string("matching") : std::string(word);
}

}  // namespace

bool is_effect_like(const SoundEntry& e) {
  return e.kind == "chain" || e.kind == "effect" || e.kind == "effect_preset" ||
         (e.kind == "plugin_preset" && !is_instrument_preset(e));
}

// Decided by the registry entry having a sample command, not by a fixed type name; a track without
// an instrument gives false.
bool has_drum_sampler(const model::Track& t) {
  const dsp::BuiltinInfo* info = t.instrument ? dsp::builtin_info(t.instrument->type) : nullptr;
  return info != nullptr && !info->sample_command.empty();
}

// Kinds not named here, and plugin presets that are not for instruments, reach the last line and
// are taken by either sort of track.
bool track_accepts(const model::Track& t, const SoundEntry& e) {
  const std::string& k = e.kind;
  const bool inst = t.kind == model::TrackKind::instrument, audio = t.kind == model::TrackKind::audio;
  if (k == "kit" || k == "preset" || k == "instrument" || k == "pattern" || k == "midi") return inst;
  if (k == "plugin_preset" && is_instrument_preset(e)) return inst;
  if (k == "loop" || k == "audio") return audio;
  if (k == "sample") return audio || has_drum_sampler(t);
  return true;
}

// With the default sizes and a scroll of 10, row 2 starts at 30 + 136 - 10 = 156.
float LanesView::row_top(std::size_t i) const {
  const float below =
      row_tops.empty() ? static_cast<float>(i) * row_height : row_tops[std::min(i, row_tops.size() - 1)];
  return rows_top + below - scroll_y;
}

LaneDrop lane_drop(const model::Project& project, const LanesView& v, const SoundEntry& e, float x, float y) {
  LaneDrop d;
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  // With the lanes at 0, a view start of 0 and 58 pixels per second, x = 420 gives (420 - 304) /
  // 58 = 2 s. A pointer over the headers can give a negative time, hence the floor at 0, repeated
  // after snapping.
  double t = std::max(0.0, v.view_start + static_cast<double>(x - (v.lanes[0] + k_headers)) / v.px_per_sec);
  if (v.snap)
    t = std::max(0.0, tempo_ui::snap_time(map, tempo_ui::grid_step(map, v.grid, v.px_per_sec, t), t));
  d.time = t;
  const model::Track* hit = nullptr;
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const float top = v.row_top(i);
    // The bottom edge is excluded, so a border between touching rows belongs to the lower one.
    if (y >= top && y < top + v.row_height) {
      hit = &project.tracks[i];
      break;
    }
  }
  if (hit != nullptr && track_accepts(*hit, e)) {
    d.track = hit->id;
    const std::string& k = e.kind;
    // The drum sampler test must precede the general sample case, or a pad drop would be labelled
    // with a bar position.
    if (k == "kit" || k == "preset" || k == "instrument")
      d.label = "Replace the sound on " + hit->name;
    else if (k == "sample" && has_drum_sampler(*hit))
      d.label = "On the " + pad_word(e.tags) + " pad of " + hit->name;
    else if (k == "sample" || k == "loop" || k == "midi" || k == "pattern" || k == "audio")
      d.label = "On " + hit->name + " at " + menu::bar_beat_text(map, t);
    else
      d.label = "Add to " + hit->name;
    return d;
  }
  d.label = is_effect_like(e) ? "Drop effects on a track" : "New track";
  return d;
}

}  // namespace app::sounds_ui
