/*
 * Turns the project model into JSON rows for the assistant. Calls run from track_rows down through
 * track_row to clip_rows and device_row, with one tempo map handed along; the overloads without a
 * map build one and pass it on. Flags such as mute or bypass appear only when set, so a missing
 * member stands for the default. Clip times are rounded for the text, while bar positions come
 * from the exact start.
 */
#include "engine/assistant/rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/theory/key_name.h"

namespace assistant::describe {

namespace {

// "C4" for 60: the nearest MIDI note's name and octave (note / 12 - 1, rounded down); a pitch
// past any note a file could mean is held inside the range of int first.
std::string pitch_name(double pitch) {
  // Rounding comes first, so 60.4 reads as 60. The limit of 1e9 fits a 32-bit int, as a conversion
  // out of range would be undefined; NaN and infinity become note 0.
  const double note = std::isfinite(pitch) ? std::clamp(std::round(pitch), -1e9, 1e9) : 0.0;
  return theory::note_name(static_cast<int>(note));
}

}  // namespace

tempo::TempoMap tempo_map(const model::Project& project) {
  return tempo::TempoMap(project.time_sig, project.tempo, project.bpm);
}

nlohmann::json device_row(const model::Plugin& device) {
  nlohmann::json row(nlohmann::json::value_t::object);
  row["id"] = device.id;
  row["type"] = device.type;
  row["name"] = device.name;
  if (device.bypass) row["bypass"] = true;
  return row;
}

nlohmann::json clip_rows(const model::Project& project, const std::vector<model::Clip>& clips) {
  return clip_rows(tempo_map(project), clips);
}

nlohmann::json clip_rows(const tempo::TempoMap& map, const std::vector<model::Clip>& clips) {
  // Pointers are sorted, which leaves the project's own order alone and copies no clip.
  std::vector<const model::Clip*> order;
  order.reserve(clips.size());
  for (const model::Clip& clip : clips) order.push_back(&clip);
  // std::strong_order gives doubles a total order, NaN included, which the sort needs and a plain
  // `<` doesn't give. Clips with equal starts keep their stored order.
  std::stable_sort(order.begin(), order.end(), [](const model::Clip* a, const model::Clip* b) {
    return std::strong_order(a->start, b->start) < 0;
  });
  nlohmann::json rows = nlohmann::json::array();
  for (const model::Clip* clip : order) {
    const bool midi = clip->kind == model::ClipKind::midi;
    // Members set one by one: a braced list first builds every pair as a small array, which
    // doubles the allocations of the largest part of the project text.
    nlohmann::json row(nlohmann::json::value_t::object);
    row["id"] = clip->id;
    row["name"] = clip->name;
    row["kind"] = midi ? "midi" : "audio";
    row["start"] = util::round_to(clip->start, 2);
    row["length_s"] = util::round_to(clip->length, 2);
    row["at_bar"] = bar_beat_text(map, clip->start);
    if (midi) {
      row["notes"] = clip->notes.size();
    } else {
      row["gain_db"] = clip->gain_db;
      if (clip->fade_in > 0) row["fade_in"] = util::round_to(clip->fade_in, 2);
      if (clip->fade_out > 0) row["fade_out"] = util::round_to(clip->fade_out, 2);
      if (clip->original_asset) row["processed"] = true;
      // A tune without edits still gets its member, with note_edits 0.
      if (clip->tune) row["tuned"] = {{"note_edits", clip->tune->notes.size()}};
    }
    if (clip->muted) row["muted"] = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

nlohmann::json track_row(const model::Project& project, const model::Track& track) {
  return track_row(tempo_map(project), track);
}

nlohmann::json track_row(const tempo::TempoMap& map, const model::Track& track) {
  nlohmann::json row(nlohmann::json::value_t::object);
  row["id"] = track.id;
  row["name"] = track.name;
  row["kind"] = std::string(model::to_string(track.kind));
  row["volume_db"] = track.volume_db;
  row["pan"] = track.pan;
  if (track.mute) row["mute"] = true;
  if (track.solo) row["solo"] = true;
  if (track.armed) row["armed"] = true;
  // A row without "output" means the track goes to "master".
  if (track.output != "master") row["output"] = track.output;
  if (!track.sends.empty()) {
    nlohmann::json sends = nlohmann::json::array();
    for (const model::TrackSend& send : track.sends)
      sends.push_back({{"bus", send.bus}, {"level_db", send.level_db}});
    row["sends"] = std::move(sends);
  }
  if (track.instrument) row["instrument"] = device_row(*track.instrument);
  // Unlike the sends, the insert list is written even when empty.
  nlohmann::json inserts = nlohmann::json::array();
  for (const model::Plugin& device : track.chain) inserts.push_back(device_row(device));
  row["inserts"] = std::move(inserts);
  row["clips"] = clip_rows(map, track.clips);
  return row;
}

nlohmann::json track_rows(const model::Project& project) { return track_rows(project, tempo_map(project)); }

// The map must be the one of this same project, since the bar positions are read from it.
nlohmann::json track_rows(const model::Project& project, const tempo::TempoMap& map) {
  nlohmann::json rows = nlohmann::json::array();
  for (const model::Track& track : project.tracks) rows.push_back(track_row(map, track));
  return rows;
}

nlohmann::json tune_note_row(const model::NoteEdit& edit) {
  nlohmann::json row = {{"index", edit.index}};
  // The name is the nearest note, while the number keeps the cents: 60.37 gives "C4" and 60.37.
  if (edit.pitch) {
    row["pitch"] = pitch_name(*edit.pitch);
    row["pitch_midi"] = util::round_to(*edit.pitch, 2);
  }
  // A shift of 0.0001 s or less counts as none; 0.0124 is written as 0.012.
  if (std::abs(edit.start_shift) > 1e-4) row["start_shift_s"] = util::round_to(edit.start_shift, 3);
  if (std::abs(edit.end_shift) > 1e-4) row["end_shift_s"] = util::round_to(edit.end_shift, 3);
  return row;
}

nlohmann::json edited_note_rows(const std::vector<model::NoteEdit>& edits, std::size_t limit) {
  nlohmann::json rows = nlohmann::json::array();
  // A limit above the size gives every edit, and 0 an empty array.
  for (std::size_t i = 0; i < edits.size() && i < limit; ++i) rows.push_back(tune_note_row(edits[i]));
  return rows;
}

}  // namespace assistant::describe
