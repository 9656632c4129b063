/*
 * Converts tuning state, note edits and track sends to JSON, and reads pitch notes back from it.
 * All writing goes through the record codec's compact text; the value forms parse that text again,
 * so text and value agree. Reading is lenient: a missing or wrongly typed field falls back to a
 * default and does not fail the whole list.
 */
#include "ui/view_calc/tune_payload.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/model/records_codec.h"

namespace app::notes {

namespace {

// The project's record tables write keys in table order, numbers in their shortest exact
// form and NaN or infinity as null; the value forms are parsed back from that text so they
// keep the same order.
template <class T>
std::string compact(const T& v) {
  return model::codec::write_record(v, model::codec::Style::compact);
}

// A null, which is how the codec writes NaN, also yields the fallback.
double number_or(const nlohmann::json& j, const char* key, double fallback = 0) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

nlohmann::ordered_json serialize_tune_state(const model::TuneState& state) {
  // ordered_json keeps the keys in the order they are parsed; plain json would sort them.
  return nlohmann::ordered_json::parse(compact(state));
}

std::string serialize_tune_state_compact(const model::TuneState& state) { return compact(state); }

std::string tune_state_json(const model::Clip& clip) {
  char times[96];
  std::snprintf(times, sizeof times, "%.6f|%.6f|%.6f", clip.offset, clip.length, clip.start);
  // The form is asset|offset|length|start|tune, for example "a|0.000000|4.000000|2.500000|null". A
  // clip without an asset leaves the first field empty.
  return clip.asset.value_or("") + "|" + times + "|" +
         (clip.tune ? compact(*clip.tune) : std::string("null"));
}

nlohmann::ordered_json note_edit_value(const model::NoteEdit& edit) {
  return nlohmann::ordered_json::parse(compact(edit));
}

std::string note_edit_compact(const model::NoteEdit& edit) { return compact(edit); }

std::vector<PitchNote> read_pitch_notes(const nlohmann::json& notes) {
  std::vector<PitchNote> out;
  if (!notes.is_array()) return out;
  out.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const nlohmann::json& e = notes[i];
    PitchNote n;
    // The position stands in until a valid "index" is found below.
    n.index = i;
    if (!e.is_object()) {
      // Entries that are not objects still produce a note, so the output keeps the length and
      // order of the input.
      out.push_back(std::move(n));
      continue;
    }
    const nlohmann::json* edit = nullptr;
    if (const auto it = e.find("now"); it != e.end() && it->is_object()) {
      n.now = PitchNow{number_or(*it, "start"), number_or(*it, "end"),
                       static_cast<float>(number_or(*it, "midi"))};
      // The engine sends a note's edit inside the note as it now sounds.
      if (const auto ie = it->find("edit"); ie != it->end() && ie->is_object()) edit = &*ie;
    }
    // Runs after the nested lookup, so an edit on the note itself wins over one inside "now".
    if (const auto it = e.find("edit"); it != e.end() && it->is_object()) edit = &*it;
    if (edit != nullptr) {
      PitchEdit ed;
      // Without a numeric pitch the field keeps its default, whereas the shifts below are set to
      // 0.
      if (const auto p = edit->find("pitch"); p != edit->end() && p->is_number()) ed.pitch = p->get<double>();
      ed.start_shift = number_or(*edit, "start_shift");
      ed.end_shift = number_or(*edit, "end_shift");
      n.edit = ed;
    }
    if (const auto it = e.find("index"); it != e.end() && it->is_number_integer()) {
      // The unsigned test comes first because a value beyond the int64 range would look negative
      // when read as signed. Negative indices keep the position.
      if (it->is_number_unsigned() || it->get<std::int64_t>() >= 0) n.index = it->get<std::uint64_t>();
    }
    n.start = number_or(e, "start");
    n.end = number_or(e, "end");
    n.sung_midi = static_cast<float>(number_or(e, "sung_midi"));
    n.cents_from_key_note = static_cast<float>(number_or(e, "cents_from_key_note"));
    if (const auto it = e.find("nearest_in_key"); it != e.end() && it->is_string()) {
      n.nearest_in_key = it->get<std::string>();
    }
    n.drift_cents = static_cast<float>(number_or(e, "drift_cents"));
    n.vibrato_cents = static_cast<float>(number_or(e, "vibrato_cents"));
    if (const auto it = e.find("curve"); it != e.end() && it->is_array()) {
      for (const auto& v : *it) {
        // NaN holds the place of a value that is not a number, so later points keep their position
        // in the curve.
        n.curve.push_back(v.is_number() ? v.get<float>() : std::numeric_limits<float>::quiet_NaN());
      }
    }
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace app::notes

namespace app::mixer {

nlohmann::ordered_json send_value(const model::TrackSend& send) {
  // Takes the same route through compact text as the tune values, which preserves the codec's key
  // order.
  return nlohmann::ordered_json::parse(model::codec::write_record(send, model::codec::Style::compact));
}

}  // namespace app::mixer
