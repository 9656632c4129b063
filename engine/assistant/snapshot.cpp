/*
 * Renders the project, selection and transport as one line of JSON, and joins such a line with the
 * user's words into a request. project_snapshot resolves the selected ids to a clip and a track,
 * builds one tempo map that the bar positions share, then assembles the whole object at once. Its
 * helpers turn the tempo map and a tuned clip into JSON of their own, and long tempo maps are
 * thinned. The clip and track pointers refer into the project passed in, so that project must stay
 * unchanged during the call.
 */
#include "engine/assistant/snapshot.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/assistant/rows.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/ascii.h"
#include "engine/util/rounding.h"

namespace assistant::describe {

namespace {

// Goes out beside the edits of a tuned clip, as the "how" value of tune_json.
constexpr const char* k_tune_how =
    "audio_tune notes:[{index, clear:true}] removes one note's edit; reset_notes:true removes all; "
    "clip_revert restores the take; pitch_notes shows every note";

// A bpm in prose: one decimal, no trailing ".0".
std::string bpm_prose(double bpm) {
  // 120.04 gives "120" and 92.46 gives "92.5". The 1e15 bound keeps the cast to long long in
  // range; other values take the JSON writer's short number form.
  const double r = util::round_to(bpm, 1);
  if (!std::isfinite(r)) return "null";
  if (r == std::floor(r) && std::abs(r) < 1e15) return std::to_string(static_cast<long long>(r));
  return nlohmann::json(r).dump();
}

// Places a point by its signature segment. With 4/4 from beat 0, bar 0, a point at beat 17 is four
// whole bars and one beat in, so it reads "bar 5.2"; a point on a bar line shows the bar alone.
std::string point_text(const tempo::TempoMap& map, const tempo::TempoPoint& point) {
  const auto& segs = map.sig_segments();
  // Needs at least one segment. The loop keeps the last match, so it relies on segments in
  // ascending beat order.
  const tempo::SigSeg* seg = &segs.front();
  for (const tempo::SigSeg& s : segs)
    if (s.beat <= point.beat + 1e-9) seg = &s;
  // Beats are quarter notes: a 6/8 bar is 3 beats long.
  const double bar_len = seg->num * 4.0 / seg->den;
  // The small term puts a point that rounding left just short of a bar line into the bar it
  // belongs to.
  const double g = std::floor((point.beat - seg->beat) / bar_len + 1e-9);
  const long long bar = seg->bar + static_cast<long long>(g) + 1;
  // Converts quarter notes into the meter's own unit: 1.5 beats into a 6/8 bar is 3 eighths, shown
  // as ".4". The result can be a hair below zero after the tolerance above, which is why its
  // absolute value is tested.
  const double r = (point.beat - (seg->beat + bar_len * g)) * seg->den * 0.25;
  std::string pos = std::to_string(bar);
  if (std::abs(r) >= 1e-6) pos += "." + std::to_string(static_cast<long long>(std::round(r + 1)));
  return "bar " + pos + ": " + bpm_prose(point.bpm) + (point.ramp ? "\u2192" : "");
}

// Gives null when the project has neither tempo points nor signature changes; the plain bpm and
// meter in the snapshot then say it all.
nlohmann::json tempo_map_json(const model::Project& project, const tempo::TempoMap& map) {
  const model::TempoTrack& track = project.tempo;
  if (track.points.empty() && track.sigs.empty()) return nullptr;
  std::vector<tempo::TempoPoint> points = track.points;
  // With signature changes only, the project's bpm stands in as a single point, so front() and n -
  // 1 below are valid.
  if (points.empty()) points.push_back({0.0, project.bpm, false});
  const std::size_t n = points.size();
  // Rounds n / 24 up: 24 points give step 1, 25 give step 2 and 100 give step 5. At most 24 texts
  // come from the stride, plus perhaps the last point.
  const std::size_t step = std::max<std::size_t>(1, (n + 23) / 24);
  nlohmann::json texts = nlohmann::json::array();
  for (std::size_t i = 0; i < n; i += step) texts.push_back(point_text(map, points[i]));
  // Adds the final point when the stride missed it: with 100 points and step 5 the loop ends at
  // index 95, so index 99 is added here.
  if (step >= 2 && (n - 1) % step != 0) texts.push_back(point_text(map, points[n - 1]));
  // The range covers every point, including those the stride skips.
  double low = points.front().bpm, high = 0;
  for (const tempo::TempoPoint& p : points) {
    low = std::min(low, p.bpm);
    high = std::max(high, p.bpm);
  }
  // The two rounded numbers become a JSON array, since a list is read as an object only when its
  // elements are pairs that start with a string.
  nlohmann::json out = {{"bpm_range", {util::round_to(low, 1), util::round_to(high, 1)}},
                        {"points", n},
                        {"tempo_points", std::move(texts)}};
  if (step >= 2) out["note"] = "every " + std::to_string(step) + "th point shown; tempo_get lists all";
  if (!track.sigs.empty()) {
    nlohmann::json changes = nlohmann::json::array();
    for (const tempo::SigPoint& s : track.sigs)
      changes.push_back("bar " + std::to_string(s.bar + 1) + ": " + std::to_string(s.sig.first) + "/" +
                        std::to_string(s.sig.second));
    out["time_sig_changes"] = std::move(changes);
  }
  return out;
}

nlohmann::json tune_json(const model::TuneState& tune) {
  return {{"edited_notes", edited_note_rows(tune.notes, tune.notes.size())},
          {"how", k_tune_how},
          {"note_edits", tune.notes.size()},
          {"settings",
           {{"drift", tune.drift},
            {"formant", tune.formant},
            {"key", tune.key},
            {"scale", tune.scale},
            {"speed_ms", tune.speed_ms},
            {"strength", tune.strength},
            {"tolerance_cents", tune.tolerance_cents},
            {"vibrato", tune.vibrato}}}};
}

}  // namespace

std::string project_snapshot(const model::Project& project, const Selection& selection, bool playing,
                             bool recording, double playhead) {
  const model::Track* track = nullptr;
  const model::Clip* clip = nullptr;
  // A clip that is found decides the track too, even if the selection names another one. An id
  // that matches no clip falls back to the selected track below.
  if (selection.clip) {
    for (const model::Track& t : project.tracks) {
      for (const model::Clip& c : t.clips)
        if (c.id == *selection.clip) {
          clip = &c;
          track = &t;
          break;
        }
      if (clip != nullptr) break;
    }
  }
  if (clip == nullptr && selection.track) {
    for (const model::Track& t : project.tracks)
      if (t.id == *selection.track) {
        track = &t;
        break;
      }
  }

  const tempo::TempoMap map = tempo_map(project);
  // The project's length is the latest clip end, or 0 without clips.
  double length = 0;
  for (const model::Track& t : project.tracks)
    for (const model::Clip& c : t.clips) length = std::max(length, c.start + c.length);

  nlohmann::json clip_json = nullptr;
  if (clip != nullptr) {
    // The track is set together with the clip, so it is not null here.
    clip_json = {{"id", clip->id},
                 {"kind", clip->kind == model::ClipKind::midi ? "midi" : "audio"},
                 {"name", clip->name},
                 {"track", track->name}};
    if (clip->tune) clip_json["tune"] = tune_json(*clip->tune);
  }
  nlohmann::json plugin = nullptr;
  if (selection.device) plugin = {{"id", selection.device->second}, {"target", selection.device->first}};
  nlohmann::json master_inserts = nlohmann::json::array();
  for (const model::Plugin& device : project.master.chain) master_inserts.push_back(device_row(device));

  // Parts that are not selected stay as null members. Recording takes precedence over playing in
  // "transport".
  const nlohmann::json top = {
      {"master", {{"inserts", std::move(master_inserts)}, {"volume_db", project.master.volume_db}}},
      {"project",
       {{"bpm", project.bpm},
        {"key", project.key + " " + project.scale},
        {"length_s", util::round_to(length, 2)},
        {"name", project.name},
        {"sample_rate", project.sample_rate},
        {"saved", project.path.has_value()},
        {"tempo_map", tempo_map_json(project, map)},
        {"time_sig",
         std::to_string(project.time_sig.first) + "/" + std::to_string(project.time_sig.second)}}},
      {"selection",
       {{"clip", std::move(clip_json)},
        {"loop",
         {{"enabled", project.loop_enabled},
          {"end_s", util::round_to(project.loop_end, 2)},
          {"start_s", util::round_to(project.loop_start, 2)}}},
        {"playhead_bar", bar_beat_text(map, playhead)},
        {"playhead_s", util::round_to(playhead, 2)},
        {"plugin", std::move(plugin)},
        {"track",
         track != nullptr ? nlohmann::json{{"id", track->id}, {"name", track->name}} : nlohmann::json()},
        {"transport", recording ? "recording"
                      : playing ? "playing"
                                : "stopped"}}},
      {"tracks", track_rows(project, map)},
  };
  // Invalid UTF-8, in a track name for instance, is written as the replacement character; the
  // default handler would throw.
  return top.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string request_text(const std::string& snapshot, std::string_view words) {
  // Only the user's words are trimmed; the snapshot goes in unchanged.
  return "<daw_context>\n" + snapshot + "\n</daw_context>\n\n" + std::string(util::trim_ascii(words));
}

}  // namespace assistant::describe
