/*
 * Draws a piano-roll editor for the sung notes of one audio clip and turns pointer gestures and
 * settings into tuning commands. Each frame builds a NotesFrame, fetches the notes when the clip's
 * tune state has changed, works out where they stand, then paints and handles input. Edits go
 * through reload_notes, which keeps one command in flight and one waiting; on_tune_reply sends the
 * waiting one and marks the notes stale. Edited notes show at once from optimistic_notes until a
 * fetch returns with nothing left to render. Reply callbacks hold a pointer to VocalNotesState, so
 * it must outlive the commands it sent.
 */
#include "app/features/editors/vocal_notes.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/peaks.h"
#include "app/features/editors/audio_editor.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/analysis/music_names.h"
#include "engine/model/json_value.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"
#include "ui/view_calc/tune_payload.h"

namespace app::editors {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::col;
using widgets::hairline_at;
using widgets::v2;

namespace {

// The width of the piano keys, which is also where the lane starts from the editor's left edge.
constexpr float k_vn_keys = 54;
constexpr Color k_vn_header = theme::k_panel;
constexpr Color k_vn_controls = theme::rgb(0x20, 0x23, 0x27);
constexpr Color k_vn_lane = theme::rgb(0x1a, 0x1c, 0x1f);
constexpr Color k_vn_edited = theme::rgb(0x4f, 0xb3, 0xc8);
// The pickers' lists as the drop-down takes them: the editor's key and scale choices.
template <std::size_t N>
std::array<std::string, N> strings_of(const std::array<std::string_view, N>& views) {
  std::array<std::string, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = std::string(views[i]);
  return out;
}
// The index doubles as the pitch class: rows_and_keyboard names a row with k_key_choices[pitch %
// 12] and the key picker selects by NotesFrame's key. The list must therefore run in semitones
// from C.
const std::array<std::string, 12> k_key_choices = strings_of(notes::k_keys);
const std::array<std::string, 11> k_scale_choices = strings_of(notes::k_scales);

// One numeric field of the controls row. lo, hi and speed are in shown units and def is in stored
// units; shown = stored * factor, so a strength of 0.85 with factor 100 reads 85 %. `key` is at
// once the command's argument, the name setting_of looks up and the key of pending_values.
struct Setting {
  const char* label;
  const char* key;
  const char* suffix;
  double lo, hi, factor;
  float speed;
  int decimals;
  double def;
  const char* hover;
};
// Fields are laid out in this order and the row stops where space runs out, so the last ones are
// the first to go in a narrow panel.
constexpr Setting k_settings[] = {
    {"Strength", "strength", "%", 0, 100, 100, 0.5f, 0, 0.85,
     "How far note centres move to pitch. 100% = dead on, 60\u201390% natural."},
    {"Drift", "drift", "%", 0, 100, 100, 0.5f, 0, 0.4,
     "How much slow pitch wander inside a note is flattened."},
    {"Vibrato", "vibrato", "%", 0, 200, 100, 1.0f, 0, 1.0, "Vibrato depth: 100% = as sung, 0% = removed."},
    {"Tolerance", "tolerance_cents", " \u00a2", 0, 100, 1, 0.25f, 0, 8,
     "Notes within this many cents of their target are left alone."},
    {"Speed", "speed_ms", " ms", 1, 500, 1, 1.0f, 0, 45,
     "Ramp at note edges: 5 ms = hard, 30\u201380 ms natural."},
    {"Formant", "formant", " st", -12, 12, 1, 0.05f, 1, 0, "Formant shift in semitones. 0 = natural."},
};

// A missing key and a value that is not a number, null included, both give the fallback.
double num_or(const nlohmann::json& o, const char* key, double fallback) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}

// Tells whether the tune state still describes the clip as it stands: untrimmed at the front, as
// long as its source to within 2 ms, and with that source still in the project. A 4 s source
// matches a clip of 4.001 s but not one cut to 3.5 s. Without a match the editor uses the
// project's key and scale and the default settings.
bool tune_matches(const model::Project& project, const model::Clip& clip) {
  return clip.tune && std::abs(clip.offset) < 1e-6 &&
         std::abs(clip.length - clip.tune->source_length) <= 0.002 &&
         project.assets.count(clip.tune->source_asset) > 0;
}

// Formant is the fall-through, so a new row in k_settings needs its own line here or it would show
// the formant value.
double setting_of(const model::TuneState& t, std::string_view key) {
  if (key == "strength") return t.strength;
  if (key == "drift") return t.drift;
  if (key == "vibrato") return t.vibrato;
  if (key == "tolerance_cents") return t.tolerance_cents;
  if (key == "speed_ms") return t.speed_ms;
  return t.formant;
}

// Anything under half a cent is a bare "0" without a sign; past that test the rounded value cannot
// be zero, as lround takes 0.5 to 1. 12.6 gives "+13" and -3.2 gives "−3", with a real minus sign.
std::string signed_cents(double cents) {
  const long c = std::lround(cents);
  if (std::abs(cents) < 0.5) return "0";
  return c > 0 ? "+" + std::to_string(c) : "\u2212" + std::to_string(-c);
}

void dispatch_tune_request(const views::ViewIo& io, VocalNotesState& st, TuneRequest request);

// Ends one tuning command: reports it, marks the notes stale and starts the waiting request if
// there is one. That request goes out through the reply's own sink, as the ViewIo of the frame
// that asked is not at hand here.
void on_tune_reply(views::CommandSink& sink, const views::ViewIo* io_unused, VocalNotesState& st,
                   const TuneRequest& request, const commands::CmdResult& r) {
  (void)io_unused;
  st.in_flight.reset();
  if (!r) {
    sink.show_status(r.error(), true);
    // Without a render behind them the edited positions are dropped, and the notes fall back to
    // the last fetched data.
    st.optimistic_notes.clear();
  } else if (request.ask == TuneAsk::tune) {
    const nlohmann::json& v = *r;
    TuneSummary s;
    s.clip = request.clip;
    if (v.is_object() && v.contains("mean_cents_off_before") && v["mean_cents_off_before"].is_number())
      s.before = v["mean_cents_off_before"].get<double>();
    if (v.is_object() && v.contains("mean_cents_off_after_measured") &&
        v["mean_cents_off_after_measured"].is_number())
      s.after = v["mean_cents_off_after_measured"].get<double>();
    // The summary cannot be tied to a tune state yet. fetch_notes does that on a later frame, when
    // it has the clip's text, and files it under the clip.
    st.last_summary = s;
    // Reads a count from the reply, with 0 for one that is missing or not an unsigned number.
    auto count = [&](const char* key) -> std::uint64_t {
      return v.is_object() && v.contains(key) && v[key].is_number_unsigned() ? v[key].get<std::uint64_t>()
                                                                             : 0;
    };
    std::string text =
        fmt::format("{}: {} of {} notes changed", request.message, count("notes_changed"), count("notes"));
    if (s.before && s.after)
      text += fmt::format("  \u00b7  {} \u2192 {} \u00a2 off on average", std::lround(*s.before),
                          std::lround(*s.after));
    sink.show_status(text, false);
  } else {
    // The averages described the tuning that was just taken away.
    st.summaries.erase(request.clip);
    sink.show_status(request.message, false);
  }
  // Forgetting which tune state the notes were read for lets fetch_notes ask again once nothing
  // renders. After a failure the notes stay as fetched.
  if (r)
    if (auto it = st.notes.find(request.clip); it != st.notes.end()) it->second.loaded_json.clear();
  // The request is moved out before the slot is emptied, and in_flight is set again before
  // sending, so an edit made during this next render queues up instead of starting a second one.
  if (st.queued) {
    TuneRequest next = std::move(*st.queued);
    st.queued.reset();
    st.in_flight = next.clip;
    sink.send_threaded_reporting(tune_command(next.ask), next.args,
                                 [st = &st, next](views::CommandSink& s, const commands::CmdResult& res) {
                                   on_tune_reply(s, nullptr, *st, next, res);
                                 });
  } else {
    // Slider values are held until the queue has run dry. Dropping them between two renders would
    // make a field jump back to the clip's older value in the middle of a drag.
    st.pending_values.clear();
  }
}

// The caller must have checked that nothing is in flight. in_flight is set before the send, so a
// second edit in the same frame goes to the queue.
void dispatch_tune_request(const views::ViewIo& io, VocalNotesState& st, TuneRequest request) {
  st.in_flight = request.clip;
  io.sink.send_threaded_reporting(tune_command(request.ask), request.args,
                                  [st = &st, request](views::CommandSink& s, const commands::CmdResult& r) {
                                    on_tune_reply(s, nullptr, *st, request, r);
                                  });
}

// Note edits on a clip without a matching tune state carry strength and drift as 0, so that moving
// one note does not ask for a correction of the others. With a render of this clip under way, or a
// tune of it waiting, the two are left out, since that request may be setting them.
void send_note_edits(const views::ViewIo& io, VocalNotesState& st, const model::Clip& clip,
                     nlohmann::json edits, std::string message) {
  nlohmann::json args{{"clip", clip.id}, {"notes", std::move(edits)}};
  const bool queued_tune = st.queued && st.queued->clip == clip.id && st.queued->ask == TuneAsk::tune;
  if (!tune_matches(io.snap.project, clip) && st.in_flight != clip.id && !queued_tune) {
    args["strength"] = 0.0;
    args["drift"] = 0.0;
  }
  reload_notes(io, st, clip.id, TuneAsk::tune, std::move(args), std::move(message));
}

}  // namespace

// Turns a pitch_notes reply into the editor's own notes. A reply of another shape yields an empty
// list, which on_pitch_notes_reply treats as no notes found.
PitchNotes parse_pitch_notes(const nlohmann::json& v) {
  PitchNotes out;
  const nlohmann::json* list =
      v.is_object() && v.contains("notes") && v["notes"].is_array() ? &v["notes"] : nullptr;
  if (list != nullptr) {
    // The one reader of the reply's note objects; an element that is no object is no note.
    const std::vector<notes::PitchNote> read = notes::read_pitch_notes(*list);
    for (std::size_t i = 0; i < read.size(); ++i) {
      // read[i] is matched with list element i, so this relies on the reader giving one entry per
      // element in the same order.
      if (!(*list)[i].is_object()) continue;
      const notes::PitchNote& n = read[i];
      DetectedNote d;
      // has_now separates a note that has a tuned position from one known just as sung;
      // display_notes picks between the two by it.
      if (n.now) {
        d.has_now = true;
        d.now_start = n.now->start;
        d.now_end = n.now->end;
        d.now_midi = n.now->midi;
      }
      if (n.edit) d.edit = DetectedEdit{n.edit->pitch, n.edit->start_shift, n.edit->end_shift};
      d.nearest_in_key = n.nearest_in_key;
      d.curve = n.curve;
      d.index = n.index;
      d.start = n.start;
      d.end = n.end;
      d.sung_midi = n.sung_midi;
      d.cents_from_key_note = n.cents_from_key_note;
      d.drift_cents = n.drift_cents;
      d.vibrato_cents = n.vibrato_cents;
      out.notes.push_back(std::move(d));
    }
  }
  // The reply's own count wins over the length of the list; the length is the fallback when the
  // count is absent or not unsigned.
  out.notes_found = v.is_object() && v.contains("notes_found") && v["notes_found"].is_number_unsigned()
                        ? v["notes_found"].get<std::uint64_t>()
                        : out.notes.size();
  out.mean_abs_cents_from_key_note = v.is_object() ? num_or(v, "mean_abs_cents_from_key_note", 0) : 0;
  return out;
}

std::string_view tune_command(TuneAsk ask) { return ask == TuneAsk::revert ? "clip_revert" : "audio_tune"; }

// Two tunes of one clip become one: later settings replace earlier ones and the note lists are
// joined, older first. {strength 0.5, notes [a]} followed by {strength 0.6, notes [b]} gives
// {strength 0.6, notes [a, b]}. In any other pairing the new request replaces the old, so a revert
// discards a waiting tune.
TuneRequest merge_tune_requests(const TuneRequest& old, const TuneRequest& next) {
  if (old.ask != TuneAsk::tune || next.ask != TuneAsk::tune || old.clip != next.clip ||
      !old.args.is_object() || !next.args.is_object())
    return next;
  // Starting from `next` takes over its message, so the status line names the newest edit; the
  // arguments start from the older request.
  TuneRequest out = next;
  out.args = old.args;
  // A reset cancels the note edits that were waiting before it, while the settings in the same
  // request stay.
  if (next.args.contains("reset_notes") && next.args["reset_notes"] == true) out.args.erase("notes");
  for (const auto& [k, v] : next.args.items()) {
    if (k == "notes" && out.args.contains("notes") && out.args["notes"].is_array() && v.is_array()) {
      for (const nlohmann::json& e : v) out.args["notes"].push_back(e);
    } else {
      out.args[k] = v;
    }
  }
  return out;
}

// The way in for tuning commands. One is in flight at a time, whichever clip it is for, and later
// ones collapse into a single waiting request. A slider drag that sends on each change thus leaves
// at most one render to follow the current one.
void reload_notes(const views::ViewIo& io, VocalNotesState& st, const std::string& clip, TuneAsk ask,
                  nlohmann::json args, std::string message) {
  // Having edited the clip counts as wanting its notes, which lifts the 60 s limit in fetch_notes.
  st.notes[clip].wanted = true;
  TuneRequest request{clip, ask, std::move(message), std::move(args)};
  if (!st.in_flight)
    dispatch_tune_request(io, st, std::move(request));
  else
    st.queued = st.queued ? merge_tune_requests(*st.queued, request) : request;
}

void clear_note_edits(const views::ViewIo& io, VocalNotesState& st, const std::string& clip,
                      const std::vector<std::size_t>& indexes, nlohmann::json clear_items) {
  // `indexes` holds the engine's note indexes, while optimistic_notes is keyed by position in the
  // fetched list, so positions are translated first. In a list with indexes 0, 2 and 5, index 2
  // sits at position 1. With no fetched notes the position itself is compared.
  const auto entry = st.notes.find(clip);
  const PitchNotes* shown =
      entry != st.notes.end() && entry->second.data ? entry->second.data.get() : nullptr;
  std::erase_if(st.optimistic_notes, [&](const auto& item) {
    const std::size_t pos = item.first;
    const std::size_t index =
        shown && pos < shown->notes.size() ? static_cast<std::size_t>(shown->notes[pos].index) : pos;
    return std::find(indexes.begin(), indexes.end(), index) != indexes.end();
  });
  reload_notes(io, st, clip, TuneAsk::tune, {{"clip", clip}, {"notes", std::move(clear_items)}},
               indexes.size() == 1 ? "Note edit cleared" : "Note edits cleared");
}

// Free pitch is rounded to a cent, and a scale of 12 steps or more to the semitone. Otherwise the
// nearest scale note within two semitones of the rounded pitch wins, the lower one on a tie. In C
// major 61.3 goes to 62, and 61.0 goes to 60 because 62 is no closer.
float snap_pitch(int key, const std::vector<int>& steps, bool free, float pitch) {
  if (free) return std::round(pitch * 100) / 100;
  const float r = std::round(pitch);
  if (steps.size() >= 12) return r;
  auto in_scale = [&](int p) {
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: pitch 2 in key 9 gives -7, then 5.
    const int rel = ((p - key) % 12 + 12) % 12;
    return std::find(steps.begin(), steps.end(), rel) != steps.end();
  };
  std::optional<int> best;
  for (int p = static_cast<int>(r) - 2; p <= static_cast<int>(r) + 2; ++p)
    if (in_scale(p) &&
        (!best || std::abs(static_cast<float>(p) - pitch) < std::abs(static_cast<float>(*best) - pitch)))
      best = p;
  // With no scale note in reach the pitch still lands on a semitone.
  return best ? static_cast<float>(*best) : r;
}

// Names the nearest note within 0 to 127 and gives the rest in cents: 60.25 is the name of note 60
// followed by "+25 ¢". paint_note cuts the unit off again and depends on this ending.
std::string note_label(float pitch) {
  const int n = std::clamp(static_cast<int>(std::lround(pitch)), 0, 127);
  return note_name(n) + " " + signed_cents((pitch - static_cast<float>(n)) * 100) + " \u00a2";
}

namespace {

// What every part of one frame of the editor reads: the clip, its lane, the key it is tuned
// to, and the notes as shown (after the fetch, optimistic edits included).
// The clip's tune-state text, from the cache while the clip and the snapshot are the same.
const std::string& cached_tune_json(VocalNotesState& st, std::uint64_t generation, const model::Clip& clip) {
  // The reference points into the cache and the next rebuild replaces the text behind it, so
  // NotesFrame stores a copy.
  if (!st.tune_json_cache || st.tune_json_cache->clip != clip.id ||
      st.tune_json_cache->generation != generation)
    st.tune_json_cache = VocalNotesState::TuneJsonCache{clip.id, generation, notes::tune_state_json(clip)};
  return st.tune_json_cache->text;
}

// The shared context of one frame, passed to the functions below. It holds references to the
// frame's arguments and must not be kept beyond the frame; what lasts goes into VocalNotesState or
// the selection.
struct NotesFrame {
  // The tune state's key and scale apply when it matches the clip, the project's otherwise. A key
  // name that is not recognised counts as C, index 0.
  NotesFrame(const views::ViewIo& io, VocalNotesState& st, const VocalNotesHooks& hooks,
             std::vector<std::size_t>& selection, const views::Area& area, const model::Track& track,
             const model::Clip& clip)
      : io(io),
        st(st),
        hooks(hooks),
        selection(selection),
        track(track),
        clip(clip),
        p(ImGui::GetWindowDrawList()),
        project(io.snap.project),
        r(area.rect),
        lane{r.left + k_vn_keys, r.top + 75, r.right, r.bottom},
        colour(clip_colour(track)),
        matches(tune_matches(project, clip)),
        scale_name(matches ? clip.tune->scale : project.scale),
        key(static_cast<int>(analysis::key_index(matches ? clip.tune->key : project.key).value_or(0))),
        edits(matches ? clip.tune->notes.size() : 0),
        tune_text(cached_tune_json(st, io.snap.generation, clip)),
        entry(st.notes[clip.id]) {
    for (std::uint64_t s : analysis::scale_steps(scale_name)) steps.push_back(static_cast<int>(s));
  }

  const views::ViewIo& io;
  VocalNotesState& st;
  const VocalNotesHooks& hooks;
  std::vector<std::size_t>& selection;
  const model::Track& track;
  const model::Clip& clip;
  ImDrawList* p;
  const model::Project& project;
  // The lane starts 75 points down: 30 of header, 27 of controls and 18 of ruler. The functions
  // that paint those strips use the same offsets.
  const Rect r, lane;
  const Color colour;
  // Members are initialised in the order they are declared here, so `project` has to stay above
  // `matches`, and `matches` above scale_name, key and edits, which are computed from it.
  const bool matches;
  const std::string scale_name;
  const int key;
  std::vector<int> steps;
  const std::size_t edits;
  const std::string tune_text;
  // The clip's record in st.notes, created empty the first time the clip is shown.
  NotesEntry& entry;
  // A share of the fetched notes, taken after fetch_notes. It keeps them alive for the whole frame
  // even if a reply puts new ones in the entry.
  std::shared_ptr<const PitchNotes> data;
  // Runs parallel to data->notes: same length, same order. The selection, optimistic_notes and the
  // drag's items and preview all store positions in this list, not the engine's note indexes.
  std::vector<DisplayNote> shown;
  // The waveform's peaks, the asset's duration and the loudest peak, for the notes' shapes.
  std::shared_ptr<const arrange::Peaks> peaks;
  // A duration of 0 makes level_at return its fixed level. peak_max is a divisor there and must
  // stay above zero.
  double duration = 0, peak_max = 1;

  bool in_scale(int pitch) const {
    const int rel = ((pitch - key) % 12 + 12) % 12;
    return std::find(steps.begin(), steps.end(), rel) != steps.end();
  }
  // An edit counts from the moment it is made, through optimistic_notes, and after the render
  // through the clip's tune state, where notes are matched by engine index.
  bool edited_at(std::size_t i) const {
    if (st.optimistic_notes.count(i)) return true;
    if (!matches || !data) return false;
    return std::any_of(clip.tune->notes.begin(), clip.tune->notes.end(),
                       [&](const model::NoteEdit& e) { return e.index == data->notes[i].index; });
  }
  // scroll is in seconds from the clip's start and zoom in points a second. With the clip at 10 s,
  // a scroll of 1 and a zoom of 100, time 12 s lies 100 points right of the lane's edge.
  float time_to_x(double t) const {
    return lane.left + static_cast<float>((t - clip.start - st.scroll) * st.zoom);
  }
  // top_pitch is the pitch at the lane's top edge, and a row is centred on its pitch. At a top of
  // 76 and rows of 14 points, pitch 74 is centred 28 points down.
  float y_of(float pitch) const { return lane.top + (st.top_pitch - pitch) * st.row_height; }
  // The 4-point minimum width keeps very short notes visible to the pointer when zoomed out.
  Rect note_rect(const DisplayNote& n) const {
    const float a = time_to_x(n.start);
    return Rect{a, y_of(n.pitch) - st.row_height / 2, std::max(time_to_x(n.end), a + 4),
                y_of(n.pitch) + st.row_height / 2};
  }
  // Searches from the last note back, because later notes are painted over earlier ones and the
  // one on top should win. A margin of 2 points across and 1 up and down makes small notes easier
  // to catch.
  std::optional<std::size_t> hit(Vec2 q) const {
    for (std::size_t k = shown.size(); k-- > 0;) {
      const Rect b = note_rect(shown[k]);
      if (q.x >= b.left - 2 && q.x <= b.right + 2 && q.y >= b.top - 1 && q.y <= b.bottom + 1) return k;
    }
    return std::nullopt;
  }
  bool is_selected(std::size_t k) const {
    return std::find(selection.begin(), selection.end(), k) != selection.end();
  }
  // The level (0..1, square root of the peak) around `rel` (0..1) along the note.
  double level_at(const DisplayNote& n, double rel) const {
    // Without peaks or a duration notes get an even, medium thickness.
    if (!peaks || !(duration > 0)) return 0.6;
    const std::size_t bins = std::min(peaks->min.size(), peaks->max.size());
    // Goes from a place along the note to seconds in the asset: with the clip at 10 s and an
    // offset of 2 s, timeline second 11 is second 3 of the audio. Dividing by the duration and
    // multiplying by the bin count below gives the bin, so 3 s of 6 s in 1000 bins is bin 500.
    auto pos = [&](double q) { return n.start + (n.end - n.start) * q - clip.start + clip.offset; };
    const auto a = static_cast<std::size_t>(
        std::clamp(std::floor(pos(std::max(rel - 0.02, 0.0)) / duration * bins), 0.0, double(bins)));
    const auto b = static_cast<std::size_t>(
        std::clamp(std::ceil(pos(std::min(rel + 0.02, 1.0)) / duration * bins), 0.0, double(bins)));
    double m = 0;
    for (std::size_t i = a; i < b; ++i)
      m = std::max({m, double(std::abs(peaks->min[i])), double(std::abs(peaks->max[i]))});
    // The square root lifts quiet passages, so a peak at a quarter of the loudest gives 0.5 and
    // the shape stays readable.
    return std::min(std::sqrt(m / peak_max), 1.0);
  }
};

// A new clip resets the view.
void reset_for_clip(NotesFrame& f) {
  VocalNotesState& st = f.st;
  // Zoom, scroll and selection survive from frame to frame as long as the same clip is shown.
  if (st.clip_id == f.clip.id) return;
  st.clip_id = f.clip.id;
  // Fits the clip across the lane with 16 points to spare: 816 points and 8 s give 100 points a
  // second. The floors of 50 points and 0.05 s keep the zoom positive and finite for a tiny lane
  // or an empty clip.
  st.zoom = std::max(f.lane.width() - 16, 50.0f) / std::max(f.clip.length, 0.05);
  st.scroll = 0;
  st.top_pitch = 76;
  st.row_height = 14;
  st.fit_pending = true;
  // The selection, the drag and the optimistic positions all number the notes of the previous clip
  // and would point at unrelated notes in this one.
  f.selection.clear();
  st.drag.reset();
  st.optimistic_notes.clear();
}

// The reply of a notes fetch for clip `id`, asked for the tune state `tune_text`: the notes,
// or why there are none; optimistic_notes values end once nothing renders.
void on_pitch_notes_reply(VocalNotesState& st, const std::string& id, const std::string& tune_text,
                          const commands::CmdResult& res) {
  // Filed by clip id, because another clip may be on show by the time the reply comes.
  NotesEntry& e = st.notes[id];
  e.fetching.reset();
  // Recorded for failures as well; otherwise fetch_notes would see stale notes and send the
  // failing command again on each frame. The button in empty_state clears it to try again.
  e.loaded_json = tune_text;
  if (!res) {
    e.data.reset();
    e.error = res.error();
    e.failed = true;
  } else {
    // Parsed into a new object instead of over the old one, so a frame that still shares the old
    // notes is not disturbed.
    auto parsed = std::make_shared<PitchNotes>(parse_pitch_notes(*res));
    if (!parsed->notes.empty()) {
      e.data = std::move(parsed);
      e.error.reset();
    } else {
      e.data.reset();
      // An empty result is not a failure: the reply's own explanation is shown if it has one, and
      // `failed` stays false so empty_state words it differently.
      e.error = res->is_object() && res->contains("note") && (*res)["note"].is_string()
                    ? (*res)["note"].get<std::string>()
                    : std::string("No clear pitch found in this clip.");
      e.failed = false;
    }
  }
  // With a render running or waiting, the fetched notes may not contain the newest edits yet.
  // Clearing the optimistic positions then would make those notes jump back for a moment.
  if (!st.in_flight && !st.queued) st.optimistic_notes.clear();
}

// The notes: fetched when stale and nothing renders.
void fetch_notes(NotesFrame& f) {
  VocalNotesState& st = f.st;
  const model::Clip& clip = f.clip;
  NotesEntry& entry = f.entry;
  // Waits until no render runs or queues, as its outcome would make the notes stale at once. Clips
  // over 60 s are read on request, through `wanted`, which the button in empty_state and any edit
  // set.
  if (entry.loaded_json != f.tune_text && !entry.fetching && !st.in_flight && !st.queued &&
      (clip.length <= 60 || entry.wanted)) {
    // Marks the fetch as running before it is sent, so the next frame does not send another. The
    // same tune text goes along to the reply, which stores it as the state these notes belong to.
    entry.fetching = f.tune_text;
    f.io.sink.send_threaded_reporting("pitch_notes", {{"clip", clip.id}, {"detail", true}},
                                      [st = &st, id = clip.id, tune_text = f.tune_text](
                                          views::CommandSink&, const commands::CmdResult& res) {
                                        on_pitch_notes_reply(*st, id, tune_text, res);
                                      });
  }
  if (st.last_summary && st.last_summary->clip == clip.id) {
    // Ties the averages to the tune state seen now. header_info shows them while that text is
    // unchanged, so a later change to the tuning retires them.
    st.last_summary->tune_json = f.tune_text;
    st.summaries[clip.id] = *st.last_summary;
    st.last_summary.reset();
  }
}

// Each note where it stands now: an edit waiting for its render, else the tuned note, else as sung.
std::vector<DisplayNote> display_notes(const NotesFrame& f) {
  std::vector<DisplayNote> shown;
  if (f.data)
    for (std::size_t i = 0; i < f.data->notes.size(); ++i) {
      const DetectedNote& n = f.data->notes[i];
      if (const auto o = f.st.optimistic_notes.find(i); o != f.st.optimistic_notes.end())
        shown.push_back({o->second.start, o->second.end, o->second.pitch});
      else if (n.has_now)
        shown.push_back({n.now_start, n.now_end, n.now_midi});
      else
        shown.push_back({n.start, n.end, n.sung_midi});
    }
  return shown;
}

// The header's right end: the note count, how far off they are, and how many are edited.
void header_info(const NotesFrame& f, float x, float hmid) {
  const Rect r = f.r;
  std::string info = std::to_string(f.data->notes_found) + " notes  \u00b7  ";
  const auto sum = f.st.summaries.find(f.clip.id);
  // The before and after figures appear when both were measured and still belong to the present
  // tune state. Otherwise the average error of the take as sung is shown.
  if (sum != f.st.summaries.end() && sum->second.before && sum->second.after &&
      sum->second.tune_json == f.tune_text && f.matches)
    info += fmt::format("{} \u2192 {} \u00a2 off", std::lround(*sum->second.before),
                        std::lround(*sum->second.after));
  else
    info += fmt::format("{} \u00a2 off as sung", std::lround(f.data->mean_abs_cents_from_key_note));
  info += "  \u00b7  " + std::to_string(f.edits) + " edited";
  const float iw = pw::text_width(info, 11.0f);
  // Right-aligned when it fits between the buttons and the edge; a longer text starts at the left
  // and is clipped, so its beginning stays readable.
  if (iw > r.right - 10 - (x + 12))
    pw::text_clipped(f.p, {x + 12, r.top, r.right - 10, r.top + 30}, info, theme::k_text_dim, 11.0f);
  else
    pw::paint_text(f.p, pw::k_right_center, info, theme::k_text_dim, {r.right - 10, hmid}, 11.0f);
}

// The header.
void header(NotesFrame& f) {
  ImDrawList* p = f.p;
  const Rect r = f.r;
  const model::Clip& clip = f.clip;
  VocalNotesState& st = f.st;
  // The row's 30 pixel rows, its line on the last of them.
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.top + 30), col(k_vn_header));
  p->AddLine(v2(r.left, r.top + 29), v2(r.right, r.top + 29), col(theme::k_line));
  float x = r.left + 8;
  const float htop = r.top + 5, hmid = r.top + 15;
  const std::string title = f.track.name + "  \u00b7  " + clip.name;
  // Keeps 640 points for the buttons and the note information, yet leaves the title at least 70:
  // in a panel of 900 points the title gets up to 260.
  const float tw = std::min(pw::text_width(title, 11.5f), std::max(r.width() - 640, 70.0f));
  pw::text_clipped(p, {x, hmid - 9, x + tw, hmid + 9}, title, theme::k_text, 11.5f);
  x += tw + 4;
  view_switch(x, htop, true, f.hooks.set_notes_view);
  x += 6;
  // Places a button at x and moves x past it. A disabled one is painted faint and still explains
  // itself on hover, but its clicks are ignored.
  auto button = [&](std::string_view id, std::string_view label, bool enabled, std::string_view hover) {
    const float w = pw::text_width(label, 11.0f) + 16;
    const Rect b{x, htop - 1, x + w, htop + 20};
    x += w + 6;
    const widgets::Response resp = widgets::sense(id, b);
    widgets::paint_pill(resp, false, theme::k_accent);
    pw::paint_text(p, pw::k_center, label,
                   enabled ? (resp.hovered ? theme::k_text : theme::k_text_dim) : theme::k_text_faint,
                   b.center(), 11.0f);
    widgets::hover_text(resp, hover);
    return enabled && resp.clicked;
  };
  if (button("vn_correct", "Correct all", true,
             "Move every note toward the nearest note of the key, using the settings below.\nIf Strength is "
             "0 this "
             "uses 85%.")) {
    nlohmann::json args{{"clip", clip.id}};
    // Note edits on an untuned clip leave the strength at 0, and with that a correction would move
    // nothing. The command then carries 85 %, and a drift of 0.4 if that is 0 too; in other cases
    // it names just the clip.
    if (f.matches && clip.tune->strength <= 1e-6) {
      args["strength"] = 0.85;
      if (clip.tune->drift <= 1e-6) args["drift"] = 0.4;
    }
    reload_notes(f.io, st, clip.id, TuneAsk::tune, std::move(args), "Corrected");
  }
  if (button("vn_reset", "Reset notes", f.edits > 0,
             "Drop every per-note edit; the whole-clip settings stay")) {
    // Lets the notes drop their waiting edits on screen now instead of after the render.
    st.optimistic_notes.clear();
    reload_notes(f.io, st, clip.id, TuneAsk::tune, {{"clip", clip.id}, {"reset_notes", true}},
                 "Note edits reset");
  }
  if (button("vn_revert", "Revert to original", clip.original_asset.has_value(),
             "Restore the take as recorded and clear all tuning")) {
    // Both kinds of waiting values go, note positions and slider settings, as neither applies to
    // the restored take.
    st.optimistic_notes.clear();
    st.pending_values.clear();
    reload_notes(f.io, st, clip.id, TuneAsk::revert, {{"clip", clip.id}}, "Original take restored");
  }
  if (f.data && r.right - 10 - (x + 12) > 40) header_info(f, x, hmid);
}

// The controls row's key and scale pickers, from `x`.
void key_and_scale(NotesFrame& f, float x, float ctop, float cmid) {
  ImDrawList* p = f.p;
  const model::Clip& clip = f.clip;
  pw::paint_text(p, pw::k_left_center, "Key", theme::k_text_faint, {x, cmid}, 10.5f);
  x += pw::text_width("Key", 10.5f) + 4;
  if (const auto picked =
          inspector::panels::kit::dropdown("tune_key" + clip.id, {x, ctop + 3, x + 38, ctop + 23},
                                           k_key_choices, static_cast<std::size_t>(f.key), theme::k_accent))
    reload_notes(f.io, f.st, clip.id, TuneAsk::tune, {{"clip", clip.id}, {"key", k_key_choices[*picked]}},
                 "Key");
  x += 38 + 4;
  pw::paint_text(p, pw::k_left_center, "Scale", theme::k_text_faint, {x, cmid}, 10.5f);
  x += pw::text_width("Scale", 10.5f) + 4;
  // The choices are compared in lower case, whatever case the project or the tune state uses. The
  // unsigned char parameter is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  std::string lower = f.scale_name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // One past the end stands for a scale that is not in the list.
  std::size_t current = k_scale_choices.size();
  for (std::size_t i = 0; i < k_scale_choices.size(); ++i)
    if (k_scale_choices[i] == lower) current = i;
  // A scale outside the list (an "aeolian" the engine also takes, say) shows as it is named.
  if (const auto picked = inspector::panels::kit::dropdown(
          "tune_scale" + clip.id, {x, ctop + 3, x + 104, ctop + 23}, k_scale_choices, current,
          theme::k_accent, false, lower.empty() ? "\u2014" : lower))
    reload_notes(f.io, f.st, clip.id, TuneAsk::tune, {{"clip", clip.id}, {"scale", k_scale_choices[*picked]}},
                 "Scale");
}

// The controls row: six settings, the key and the scale.
void controls_row(NotesFrame& f) {
  ImDrawList* p = f.p;
  const Rect r = f.r;
  const model::Clip& clip = f.clip;
  VocalNotesState& st = f.st;
  // The row's 27 pixel rows under the header, its line on the last of them (the ruler follows).
  const float ctop = r.top + 30, cmid = r.top + 43;
  p->AddRectFilled(v2(r.left, ctop), v2(r.right, r.top + 57), col(k_vn_controls));
  p->AddLine(v2(r.left, r.top + 56), v2(r.right, r.top + 56), col(theme::k_line));
  float x = r.left + 8;
  for (const Setting& s : k_settings) {
    // Leaves out the remaining settings once fewer than 120 points are left, so that no field is
    // cut by the panel's edge.
    if (x + 120 > r.right) break;
    pw::paint_text(p, pw::k_left_center, s.label, theme::k_text_faint, {x, cmid}, 10.5f);
    widgets::hover_text(widgets::sense(std::string("vn_lbl_") + s.key,
                                       {x, ctop, x + pw::text_width(s.label, 10.5f), ctop + 24}),
                        s.hover);
    x += pw::text_width(s.label, 10.5f) + 4;
    const auto pending = st.pending_values.find(s.key);
    // The value being dragged comes first, then the clip's own setting, then the default. Reading
    // the clip first would pull the field back while its render is pending.
    const double value = pending != st.pending_values.end() ? pending->second
                         : f.matches                        ? setting_of(*clip.tune, s.key)
                                                            : s.def;
    ImGui::SetCursorScreenPos(v2(x, ctop + 3));
    ImGui::PushItemWidth(58);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
    // Every change of a drag goes out; the tune queue keeps one render in flight and merges the
    // rest into one waiting request.
    const auto [v, due] = widgets::num_drag_live(std::string("tune") + s.key + clip.id, {s.lo, s.hi},
                                                 s.decimals, s.suffix, value * s.factor, s.speed);
    ImGui::PopStyleVar();
    ImGui::PopItemWidth();
    if (due) {
      // Back from shown to stored units, rounded to thousandths: 85.5 % is sent as 0.855.
      // pending_values keeps the unrounded value, so the field itself does not jump to the rounded
      // one.
      const double stored = std::round(v / s.factor * 1000) / 1000;
      st.pending_values[s.key] = v / s.factor;
      reload_notes(f.io, st, clip.id, TuneAsk::tune, {{"clip", clip.id}, {s.key, stored}}, s.label);
    }
    x += 58 + 5;
  }
  if (x + 180 < r.right) key_and_scale(f, x, ctop, cmid);
}

// The lane's view: fit, zoom and scroll.
void fit_zoom_scroll(NotesFrame& f) {
  VocalNotesState& st = f.st;
  const Rect lane = f.lane;
  const model::Clip& clip = f.clip;
  if (st.fit_pending && f.data) {
    // Frames the sung and the tuned pitches together, so ghosts are in view as well. The starting
    // values are replaced by the first note; `data` is set just for a non-empty list, so there is
    // one.
    float lo = 127, hi = 0;
    for (const DetectedNote& n : f.data->notes) {
      lo = std::min({lo, n.sung_midi, n.has_now ? n.now_midi : n.sung_midi});
      hi = std::max({hi, n.sung_midi, n.has_now ? n.now_midi : n.sung_midi});
    }
    // The extra 5 leaves a margin around the range, and the middle of the range goes to the middle
    // of the lane. Notes from 60 to 69 in a lane of 280 points give rows of 20 and a top pitch of
    // 64.5 + 7 = 71.5.
    st.row_height = std::clamp(lane.height() / (hi - lo + 5), 9.0f, 24.0f);
    st.top_pitch = (lo + hi) / 2 + lane.height() / st.row_height / 2;
    st.fit_pending = false;
  }
  const ImGuiIO& in = ImGui::GetIO();
  // The view holds still during a drag, because the drag is measured in points from where it was
  // pressed and a change of zoom or scroll would shift its notes.
  if (!st.drag && lane.contains({in.MousePos.x, in.MousePos.y}) && ImGui::IsWindowHovered()) {
    const double fit = std::max(lane.width() - 16, 50.0f) / std::max(clip.length, 0.05);
    if (in.KeyCtrl && in.MouseWheel != 0) {
      const double z = std::pow(1.1, static_cast<double>(in.MouseWheel));
      // Zoom stays between the whole clip and 4000 points a second. The bounds are sorted with min
      // and max because a very short clip can need more than that to fill the lane (0.1 s in 816
      // points needs 8000), and std::clamp requires them in order.
      const double old = st.zoom, next = std::clamp(old * z, std::min(fit, 4000.0), std::max(fit, 4000.0));
      const double d = std::max(in.MousePos.x - lane.left, 0.0f);
      st.zoom = next;
      // Keeps the time under the pointer in place. At 200 points from the lane's edge, going from
      // 100 to 110 points a second, the scroll grows by 2 - 1.818 = 0.182 s.
      st.scroll += d / old - d / next;
    } else {
      // One wheel step is 30 points: across with a horizontal wheel or Shift, otherwise up and
      // down in pitch.
      st.scroll -= (in.MouseWheelH * 30 + (in.KeyShift ? in.MouseWheel * 30 : 0)) / st.zoom;
      if (!in.KeyShift) st.top_pitch += in.MouseWheel * 30 / st.row_height;
    }
  }
  // Lets the clip's end come as far left as the middle of the lane: 8 s at 100 points a second in
  // a lane of 800 scroll up to 4 s. The outer max keeps the bound from going below zero when the
  // clip is short.
  st.scroll = std::clamp(st.scroll, 0.0, std::max(clip.length - (lane.width() / 2) / st.zoom, 0.0));
  // Keeps the view between the lower edge of row 12 and the upper edge of row 120. In a lane tall
  // enough to show more than that, the inner min stops the lower bound from passing the upper one,
  // and the view sticks to the top.
  st.top_pitch = std::clamp(st.top_pitch, std::min(lane.height() / st.row_height + 11.5f, 120.5f), 120.5f);
}

// The rows and the keyboard.
void rows_and_keyboard(const NotesFrame& f) {
  ImDrawList* p = f.p;
  const Rect r = f.r, lane = f.lane;
  const VocalNotesState& st = f.st;
  p->AddRectFilled(v2(lane.left, lane.top), v2(lane.right, lane.bottom), col(k_vn_lane));
  p->AddRectFilled(v2(r.left, lane.top), v2(lane.left, lane.bottom), col(theme::rgb(0xc9, 0xcc, 0xd1)));
  p->PushClipRect(v2(r.left, lane.top), v2(lane.right, lane.bottom), true);
  // The half row on either side takes in rows that are partly visible at the edges; the result is
  // held to the MIDI range 0 to 127.
  const int lo_row =
      std::max(static_cast<int>(std::floor(st.top_pitch - lane.height() / st.row_height - 0.5f)), 0);
  const int hi_row = std::min(static_cast<int>(std::ceil(st.top_pitch + 0.5f)), 127);
  for (int pitch = lo_row; pitch <= hi_row; ++pitch) {
    const float cy = f.y_of(static_cast<float>(pitch));
    const float rt = cy - st.row_height / 2, rb = cy + st.row_height / 2;
    const bool in_key = f.in_scale(pitch);
    const bool root = in_key && ((pitch - f.key) % 12 + 12) % 12 == 0;
    if (!in_key)
      p->AddRectFilled(v2(lane.left, rt), v2(lane.right, rb), col(theme::k_window));
    else if (root)
      p->AddRectFilled(v2(lane.left, rt), v2(lane.right, rb), col(theme::rgb(0x23, 0x22, 0x21)));
    // The rows' 1-point lines on whole pixel rows (the rows themselves fall between pixels).
    const float edge = hairline_at(rb), centre = hairline_at(cy);
    // Below 12 points a row the lines would crowd the lane, so just the shading and the octave
    // lines remain.
    if (st.row_height >= 12) {
      p->AddLine(v2(lane.left, edge), v2(lane.right, edge), col(theme::rgb(0x20, 0x22, 0x26)));
      if (in_key) p->AddLine(v2(lane.left, centre), v2(lane.right, centre), IM_COL32(255, 255, 255, 7));
    }
    // 1, 3, 6, 8 and 10 are the black keys, drawn over the left half of the key column. The line
    // under 0 and 5, C and F, marks where two white keys meet with no black key between them.
    const int pc = pitch % 12;
    if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)
      p->AddRectFilled(v2(r.left, rt), v2(r.left + 27, rb), col(theme::rgb(0x1c, 0x1d, 0x20)));
    if (pc == 0 || pc == 5)
      p->AddLine(v2(r.left, edge), v2(lane.left, edge), col(theme::rgb(0x8a, 0x8e, 0x95)));
    if (pc == 0) p->AddLine(v2(lane.left, edge), v2(lane.right, edge), col(theme::rgb(0x34, 0x38, 0x3e)));
    // C keeps its label at any height so the octaves can be counted; the others need rows of 11
    // points. Note 60 gives 60 / 12 - 1 = 4, hence C4.
    if (pc == 0 || st.row_height >= 11)
      pw::paint_text(p, pw::k_right_center, k_key_choices[pc] + std::to_string(pitch / 12 - 1),
                     root     ? theme::rgb(0x8a, 0x52, 0x08)
                     : in_key ? theme::rgb(0x26, 0x28, 0x2c)
                              : theme::rgb(0x85, 0x89, 0x90),
                     {lane.left - 4, cy}, 8.5f);
  }
  p->PopClipRect();
}

// The lane beyond the clip's ends, shaded.
void shade_outside_clip(const NotesFrame& f) {
  ImDrawList* p = f.p;
  const Rect lane = f.lane;
  const float xs = f.time_to_x(f.clip.start), xe = f.time_to_x(f.clip.start + f.clip.length);
  if (xs > lane.left) p->AddRectFilled(v2(lane.left, lane.top), v2(xs, lane.bottom), IM_COL32(0, 0, 0, 110));
  if (xe < lane.right) {
    p->AddRectFilled(v2(xe, lane.top), v2(lane.right, lane.bottom), IM_COL32(0, 0, 0, 110));
    p->AddLine(v2(hairline_at(xe), lane.top), v2(hairline_at(xe), lane.bottom), col(theme::k_text_faint));
  }
}

// The waveform behind the notes, and the level each note's shape follows.
void waveform(NotesFrame& f) {
  const model::Clip& clip = f.clip;
  // Without audio or a source of peaks, f.peaks stays null and the notes take the even shape of
  // level_at. This has to run before paint_notes, which reads what is stored here.
  if (!clip.asset || !f.hooks.peaks) return;
  f.peaks = f.hooks.peaks(*clip.asset);
  if (const auto it = f.project.assets.find(*clip.asset); it != f.project.assets.end())
    f.duration = it->second.duration;
  if (!f.peaks) return;
  const arrange::Peaks& peaks = *f.peaks;
  // Starting above zero keeps level_at from dividing by zero on a silent asset. The loudest peak
  // is taken over the whole asset, not just the part the clip uses.
  f.peak_max = 1e-6;
  for (std::size_t i = 0; i < std::min(peaks.min.size(), peaks.max.size()); ++i)
    f.peak_max = std::max({f.peak_max, static_cast<double>(std::abs(peaks.min[i])),
                           static_cast<double>(std::abs(peaks.max[i]))});
  // -60 dB and below count as silence, and -6 dB is a factor of about 0.5. The gain scales the
  // background waveform alone, not the notes' shapes.
  const double g = clip.gain_db <= -60 ? 0 : std::pow(10.0, clip.gain_db / 20);
  const float xs = f.time_to_x(clip.start), xe = f.time_to_x(clip.start + clip.length);
  arrange::paint_waveform(f.p, {xs, f.lane.top + 6, xe, f.lane.bottom - 6}, f.lane, peaks,
                          theme::rgb(toward_white(f.colour, 0.3f).r, toward_white(f.colour, 0.3f).g,
                                     toward_white(f.colour, 0.3f).b, 12),
                          f.duration, clip.offset, clip.length, g);
}

// The tooltip of the note under the pointer: as sung, now, its key note, its times and its edit.
void note_tooltip(const NotesFrame& f, const PointerGesture& ge, std::size_t hovered) {
  const DisplayNote& n = f.shown[hovered];
  const DetectedNote& d = f.data->notes[hovered];
  const float w = f.note_rect(n).width();
  // The same zone as in begin_drag, 5 points at either end of notes at least 16 wide, so the
  // cursor announces what a press there will do.
  const bool edge = w >= 16 && (std::abs(ge.pointer.x - f.note_rect(n).left) <= 5 ||
                                std::abs(ge.pointer.x - f.note_rect(n).right) <= 5);
  ImGui::SetMouseCursor(edge ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_Hand);
  const std::string title = fmt::format("Note {}  \u00b7  {}", hovered + 1, note_label(n.pitch));
  std::vector<std::string> lines;
  lines.push_back(fmt::format("Sung       {}   ({:.2f})", note_label(d.sung_midi), d.sung_midi));
  // Differences of up to 12 ms or 0.03 semitones are not reported as a change, the same limits as
  // in moved_from_sung.
  const bool moved = std::abs(n.start - d.start) > 0.012 || std::abs(n.end - d.end) > 0.012;
  if (std::abs(n.pitch - d.sung_midi) > 0.03 || moved)
    lines.push_back(fmt::format("Now        {}   ({:.2f})", note_label(n.pitch), n.pitch));
  lines.push_back(
      fmt::format("Key note   {}   ({} \u00a2 away)", d.nearest_in_key, signed_cents(d.cents_from_key_note)));
  lines.push_back(fmt::format("Time       {:.2f} \u2013 {:.2f} s   ({} ms)", n.start, n.end,
                              std::lround((n.end - n.start) * 1000)));
  if (moved) lines.push_back(fmt::format("As sung    {:.2f} \u2013 {:.2f} s", d.start, d.end));
  lines.push_back(fmt::format("Drift {} \u00a2   Vibrato {} \u00a2", std::lround(d.drift_cents),
                              std::lround(d.vibrato_cents)));
  if (f.matches)
    for (const model::NoteEdit& e : f.clip.tune->notes)
      if (e.index == d.index) {
        std::vector<std::string> parts;
        if (e.pitch) parts.push_back("pitch set to " + note_label(static_cast<float>(*e.pitch)));
        // Shifts are stored in seconds and shown signed in milliseconds: 0.05 reads "+50 ms".
        auto shift = [](double s) { return fmt::format("{:+d} ms", std::lround(s * 1000)); };
        if (std::abs(e.start_shift) > 0.0001) parts.push_back("start " + shift(e.start_shift));
        if (std::abs(e.end_shift) > 0.0001) parts.push_back("end " + shift(e.end_shift));
        if (!parts.empty()) {
          std::string edited = "Edited: " + parts[0];
          for (std::size_t i = 1; i < parts.size(); ++i) edited += ", " + parts[i];
          lines.push_back(std::move(edited));
        }
      }
  widgets::begin_tooltip();
  tooltip_lines(title, lines);
  ImGui::EndTooltip();
}

// The selected notes as they stand, in selection order, for a drag to start from.
std::vector<NoteDrag::Item> selected_drag_items(const NotesFrame& f) {
  // The positions index f.shown directly. vocal_notes_editor drops those past its end at the start
  // of the frame, and later additions come from hits on shown notes.
  std::vector<NoteDrag::Item> items;
  for (std::size_t s : f.selection) items.push_back({s, f.shown[s].start, f.shown[s].end, f.shown[s].pitch});
  return items;
}

// A press that starts dragging: the notes it moves and how (pitch, timing, an edge), or a box.
void begin_drag(NotesFrame& f, const PointerGesture& ge) {
  std::vector<std::size_t>& selection = f.selection;
  NoteDrag d;
  d.press = ge.press;
  if (const auto k = f.hit(ge.press)) {
    // Pressing an unselected note makes it the selection, or adds it with Shift. Pressing a
    // selected one leaves the group alone, so that all of it can be dragged.
    if (!f.is_selected(*k)) {
      if (!ge.shift) selection.clear();
      selection.push_back(*k);
    }
    d.items = selected_drag_items(f);
    const Rect b = f.note_rect(f.shown[*k]);
    const float dx = ge.pointer.x - ge.press.x, dy = ge.pointer.y - ge.press.y;
    // Kinds: 0 pitch, 1 move in time, 2 start edge, 3 end edge, 4 box. Edges are decided by the
    // place of the press, the rest by whether the pointer has gone further across than up or down,
    // with pitch on a tie. The choice holds for the whole drag.
    d.kind = b.width() >= 16 && std::abs(ge.press.x - b.left) <= 5    ? 2
             : b.width() >= 16 && std::abs(ge.press.x - b.right) <= 5 ? 3
             : std::abs(dx) > std::abs(dy)                            ? 1
                                                                      : 0;
  } else {
    d.kind = 4;
    // With Shift the notes already selected are remembered as the base the box adds to.
    if (ge.shift) d.keep = selection;
  }
  f.st.drag = std::move(d);
}

// Adds to `selection` every shown note whose rectangle meets `box`.
void notes_in_rect(const NotesFrame& f, Rect box, std::vector<std::size_t>& selection) {
  for (std::size_t k = 0; k < f.shown.size(); ++k) {
    const Rect b = f.note_rect(f.shown[k]);
    // Touching the edge is enough, and a note already in the list is not added again, so a
    // selection has no duplicates.
    if (b.left <= box.right && b.right >= box.left && b.top <= box.bottom && b.bottom >= box.top &&
        std::find(selection.begin(), selection.end(), k) == selection.end())
      selection.push_back(k);
  }
}

// A box drag selects every note it touches, beside those kept with Shift.
void box_select(NotesFrame& f, NoteDrag& d, const PointerGesture& ge) {
  const Rect lane = f.lane;
  // The corners are sorted because a box can be drawn in any direction, then held inside the lane.
  const Rect box{std::clamp(std::min(d.press.x, ge.pointer.x), lane.left, lane.right),
                 std::clamp(std::min(d.press.y, ge.pointer.y), lane.top, lane.bottom),
                 std::clamp(std::max(d.press.x, ge.pointer.x), lane.left, lane.right),
                 std::clamp(std::max(d.press.y, ge.pointer.y), lane.top, lane.bottom)};
  d.box = box;
  // Rebuilt from the kept notes on each frame, so a note is deselected again when the box shrinks
  // away from it.
  f.selection = d.keep;
  notes_in_rect(f, box, f.selection);
}

// A drag in time (kind 1 moves, 2 and 3 trim an edge) by `dt` seconds, kept within its bounds.
void preview_time_drag(const NotesFrame& f, NoteDrag& d, double dt) {
  const model::Clip& clip = f.clip;
  const std::vector<DisplayNote>& shown = f.shown;
  // The bounds: the clip's ends and the neighbours of every dragged note. A move carries the
  // selected notes together, so only unselected ones bound it; a trimmed edge meets whichever
  // note lies next to it, selected or not, as that note stays where it is.
  double lo = -1e9, hi = 1e9;
  // For each dragged note, finds the nearest end before it and the nearest start after it,
  // beginning with the clip's own ends. The 1e-9 tolerance makes notes that touch exactly count as
  // neighbours in spite of rounding.
  for (const auto& it : d.items) {
    double prev_end = clip.start, next_start = clip.start + clip.length;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      if (k == it.pos || (d.kind == 1 && f.is_selected(k))) continue;
      if (shown[k].end <= it.start + 1e-9) prev_end = std::max(prev_end, shown[k].end);
      if (shown[k].start >= it.end - 1e-9) next_start = std::min(next_start, shown[k].start);
    }
    const double sung_start = f.data->notes[it.pos].start, sung_end = f.data->notes[it.pos].end;
    // A move must suit all its notes, so the tightest limits are collected. If one note can go
    // back 0.2 s and another 0.5 s, lo becomes -0.2.
    if (d.kind == 1) {
      lo = std::max(lo, prev_end - it.start);
      hi = std::min(hi, next_start - it.end);
    } else if (d.kind == 2) {
      // An edge stays within 2 s of where it was sung, does not cross its neighbour and leaves the
      // note at least 30 ms long. When these limits contradict each other the edge does not move,
      // as std::clamp needs ordered bounds.
      const double a = std::max({clip.start, sung_start - 2, prev_end}),
                   b = std::min(it.end - 0.03, sung_start + 2);
      d.preview[it.pos] = {a <= b ? std::clamp(it.start + dt, a, b) : it.start, it.end, it.pitch};
    } else {
      const double a = std::max(it.start + 0.03, sung_end - 2),
                   b = std::min({clip.start + clip.length, sung_end + 2, next_start});
      d.preview[it.pos] = {it.start, a <= b ? std::clamp(it.end + dt, a, b) : it.end, it.pitch};
    }
  }
  // Applied after the loop, because the limits are complete once all the notes are seen. One shift
  // for the group keeps its rhythm; if nothing satisfies the limits the shift is 0.
  if (d.kind == 1) {
    const double m = lo <= hi ? std::clamp(dt, lo, hi) : 0.0;
    for (const auto& it : d.items) d.preview[it.pos] = {it.start + m, it.end + m, it.pitch};
  }
  ImGui::SetMouseCursor(d.kind == 1 ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_ResizeEW);
}

// The drag in progress: the box's selection, or the preview of the dragged notes.
void update_drag(NotesFrame& f, const PointerGesture& ge) {
  const VocalNotesState& st = f.st;
  NoteDrag& d = *f.st.drag;
  const float dx = ge.pointer.x - d.press.x, dy = ge.pointer.y - d.press.y;
  const double dt = dx / st.zoom;
  // The preview is rebuilt from the positions at the press plus the total distance, so nothing
  // accumulates between frames and returning the pointer returns the notes.
  d.preview.clear();
  if (d.kind == 4) {
    box_select(f, d, ge);
  } else if (d.kind == 0) {
    // Notes snap one by one, or move freely with Alt, so the distances between them can change: in
    // C major, 60 and 64 dragged up a semitone become 60 and 65. Up on the screen is a smaller y,
    // hence the minus.
    for (const auto& it : d.items)
      d.preview[it.pos] = {
          it.start, it.end,
          std::clamp(snap_pitch(f.key, f.steps, ge.alt, it.pitch - dy / st.row_height), 12.0f, 119.0f)};
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  } else {
    preview_time_drag(f, d, dt);
  }
}

// A finished drag sends the notes it changed as one edit (and shows them at once).
void finish_drag(NotesFrame& f) {
  VocalNotesState& st = f.st;
  NoteDrag d = std::move(*st.drag);
  st.drag.reset();
  // A box has already set the selection while it was dragged, so there is nothing to send.
  if (d.kind == 4 || !f.data) return;
  nlohmann::json edits_json = nlohmann::json::array();
  for (const auto& it : d.items) {
    const auto pv = d.preview.find(it.pos);
    if (pv == d.preview.end()) continue;
    const NoteValue& v = pv->second;
    // Notes that ended where they began are left out, and a drag that changed nothing sends no
    // command.
    if (std::abs(v.start - it.start) < 1e-9 && std::abs(v.end - it.end) < 1e-9 &&
        std::abs(v.pitch - it.pitch) < 1e-6)
      continue;
    // The engine is told its own note index, while optimistic_notes below is keyed by position.
    // Just the values this kind of drag can change are sent: pitch to a cent, times to a tenth of
    // a millisecond.
    nlohmann::json e{{"index", f.data->notes[it.pos].index}};
    if (d.kind == 0) e["pitch"] = std::round(v.pitch * 100) / 100;
    if (d.kind == 1 || d.kind == 2) e["start"] = std::round(v.start * 10000) / 10000;
    if (d.kind == 1 || d.kind == 3) e["end"] = std::round(v.end * 10000) / 10000;
    edits_json.push_back(std::move(e));
    st.optimistic_notes[it.pos] = v;
  }
  if (!edits_json.empty()) {
    const std::string message = d.kind == 0   ? (edits_json.size() == 1 ? "Note pitch" : "Note pitches")
                                : d.kind == 1 ? "Note timing"
                                              : "Note length";
    send_note_edits(f.io, st, f.clip, std::move(edits_json), message);
  }
}

// A double click snaps the note (or the selection it is in) to the key; on no note it plays from there.
void double_click(NotesFrame& f, const PointerGesture& ge) {
  if (const auto k = f.hit(ge.pointer)) {
    // A note outside the selection is snapped alone and leaves the selection as it is.
    std::vector<std::size_t> targets = f.is_selected(*k) ? f.selection : std::vector<std::size_t>{*k};
    nlohmann::json edits_json = nlohmann::json::array();
    for (std::size_t t : targets) {
      const float snapped = snap_pitch(f.key, f.steps, false, f.shown[t].pitch);
      f.st.optimistic_notes[t] = {f.shown[t].start, f.shown[t].end, snapped};
      edits_json.push_back({{"index", f.data->notes[t].index}, {"pitch", snapped}});
    }
    send_note_edits(f.io, f.st, f.clip, std::move(edits_json), "Snapped to key");
  } else {
    // The reverse of time_to_x, held within the clip and sent rounded to a millisecond.
    const double t = std::clamp(f.clip.start + f.st.scroll + (ge.pointer.x - f.lane.left) / f.st.zoom,
                                f.clip.start, f.clip.start + f.clip.length);
    f.io.sink.send("transport_play", {{"from", std::round(t * 1000) / 1000}});
  }
}

// A click selects the note under it (Shift adds or removes it), or clears the selection.
void click(NotesFrame& f, const PointerGesture& ge) {
  std::vector<std::size_t>& selection = f.selection;
  if (const auto k = f.hit(ge.pointer)) {
    if (ge.shift && f.is_selected(*k))
      std::erase(selection, *k);
    else if (ge.shift)
      selection.push_back(*k);
    else
      selection = {*k};
  } else {
    selection.clear();
  }
}

// Gestures on the lane. Returns the gesture, for the drag's read-out beside the pointer.
PointerGesture gestures(NotesFrame& f) {
  VocalNotesState& st = f.st;
  const PointerGesture ge = sense_gesture("notes_grid", f.lane, st.dragging);
  // Worked out before this frame's press is handled, and skipped during a drag, so no tooltip
  // covers the notes being moved.
  const auto hovered = !st.drag && ge.hovered ? f.hit(ge.pointer) : std::nullopt;
  if (hovered && f.data) note_tooltip(f, ge, *hovered);
  // Begin and update run in the same frame, so the preview exists as soon as the drag does. A
  // finished drag is tested before the clicks, which keeps its release from also selecting or
  // snapping.
  if (ge.drag_start && f.data) begin_drag(f, ge);
  if (st.drag && st.dragging && f.data) update_drag(f, ge);
  if (ge.drag_stop && st.drag)
    finish_drag(f);
  else if (ge.double_clicked && f.data)
    double_click(f, ge);
  else if (ge.clicked)
    click(f, ge);
  return ge;
}

// Whether a note is shown away from where it was sung (in pitch or in time).
bool moved_from_sung(const DisplayNote& n, const DetectedNote& d) {
  return std::abs(n.pitch - d.sung_midi) > 0.03 || std::abs(n.start - d.start) > 0.012 ||
         std::abs(n.end - d.end) > 0.012;
}

// The sung ghosts of the notes that moved from where they were sung.
void paint_ghosts(const NotesFrame& f, const std::vector<DisplayNote>& drawn) {
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const DetectedNote& d = f.data->notes[k];
    const DisplayNote& n = drawn[k];
    if (!moved_from_sung(n, d)) continue;
    const float a = f.time_to_x(d.start), b = std::max(f.time_to_x(d.end), a + 4), c = f.y_of(d.sung_midi),
                h = 0.34f * f.st.row_height;
    f.p->AddRectFilled(v2(a, c - h), v2(b, c + h), IM_COL32(255, 255, 255, 7), std::min(h, (b - a) / 2));
    f.p->AddRect(v2(a, c - h), v2(b, c + h), IM_COL32(255, 255, 255, 70), std::min(h, (b - a) / 2), 0, 1);
  }
}

// The shape: thickness follows the level along the note, rounded at the ends; filled as one mesh
// and outlined. The note spans `a` to `a + w` across, centred on `c`.
void paint_note_blob(const NotesFrame& f, const DisplayNote& n, float a, float w, float c, Color fill,
                     ImU32 outline, float thick) {
  ImDrawList* p = f.p;
  const float row_height = f.st.row_height;
  // One slice for about 2 points of width, at least 3 for tiny notes and at most 600 to bound the
  // mesh when zoomed far in.
  const int segs = std::min(std::max(static_cast<int>(std::ceil(w / 2)), 3), 600);
  const float u = std::max(std::min(w / 2, 0.42f * row_height), 1.0f);
  std::vector<ImVec2> upper, lower;
  double m = f.level_at(n, 0);
  for (int i = 0; i <= segs; ++i) {
    const float px = a + w * static_cast<float>(i) / static_cast<float>(segs);
    // Averages each level with the running one, so the outline swells smoothly instead of
    // following each peak.
    m = 0.5 * m + 0.5 * f.level_at(n, static_cast<double>(i) / segs);
    const float e = std::min(px - a, a + w - px);
    // A quarter-circle profile over the first and last `u` points: 0 at the tip, about 0.87
    // halfway and 1 from there on.
    const float F = e < u ? std::sqrt(std::max(1 - (1 - e / u) * (1 - e / u), 0.0f)) : 1.0f;
    // Half the thickness runs from 0.3 to 0.7 of a row with the level. In rows of 20 points that
    // is 6 to 14, so loud notes reach past their row.
    const float h = std::max(row_height * (0.4f * static_cast<float>(m) + 0.3f) * F, 0.5f);
    upper.push_back(v2(px, c - h));
    lower.push_back(v2(px, c + h));
  }
  // One mesh without edge smoothing, so neighbouring triangles leave no seams.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // The reservation must equal what the loop writes: six indices a slice and two vertices at each
  // of the segs + 1 places.
  p->PrimReserve(segs * 6, (segs + 1) * 2);
  // Read after PrimReserve, which may start a new vertex range, and before the writes, which
  // advance the counter.
  const auto first = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
  for (int i = 0; i <= segs; ++i) {
    p->PrimWriteVtx(upper[i], uv, col(fill));
    p->PrimWriteVtx(lower[i], uv, col(fill));
    if (i > 0) {
      const auto v = static_cast<ImDrawIdx>(first + 2 * i);
      // v is the upper vertex of this place and v + 1 the lower; v - 2 and v - 1 are those of the
      // place before. The two triangles fill the slice between them.
      const ImDrawIdx quad[] = {static_cast<ImDrawIdx>(v - 2), static_cast<ImDrawIdx>(v - 1), v,
                                static_cast<ImDrawIdx>(v - 1), static_cast<ImDrawIdx>(v + 1), v};
      for (ImDrawIdx q : quad) p->PrimWriteIdx(q);
    }
  }
  std::vector<ImVec2> ring = upper;
  // The lower edge is added backwards so that the points run once around the shape and the closed
  // line does not cross it.
  ring.insert(ring.end(), lower.rbegin(), lower.rend());
  p->AddPolyline(ring.data(), static_cast<int>(ring.size()), outline, ImDrawFlags_Closed, thick);
}

// The sung pitch curve over the note, moved with it, broken where no pitch was read.
void paint_pitch_curve(const NotesFrame& f, const DisplayNote& n, const DetectedNote& d, float a, float w) {
  ImDrawList* p = f.p;
  std::vector<ImVec2> piece;
  auto flush = [&] {
    // A single point makes no line. The dark, wider stroke goes under the white one so the curve
    // stands out on any fill.
    if (piece.size() >= 2) {
      p->AddPolyline(piece.data(), static_cast<int>(piece.size()), IM_COL32(0, 0, 0, 70), 0, 2.6f);
      p->AddPolyline(piece.data(), static_cast<int>(piece.size()), IM_COL32(255, 255, 255, 225), 0, 1.1f);
    }
    piece.clear();
  };
  for (std::size_t i = 0; i < d.curve.size(); ++i) {
    const float v = d.curve[i];
    // Besides unread places (NaN), a reading more than 4 semitones from the note's pitch breaks
    // the line, instead of drawing a spike across the lane.
    if (std::isnan(v) || std::abs(v - d.sung_midi) > 4) {
      flush();
      continue;
    }
    // Each reading sits in the middle of its share of the width: 10 readings over 100 points start
    // at 5. The curve rises with the note, by 1.7 for one sung at 60.3 and shown at 62.
    piece.push_back(v2(a + w * (static_cast<float>(i) + 0.5f) / static_cast<float>(d.curve.size()),
                       f.y_of(v + (n.pitch - d.sung_midi))));
  }
  flush();
}

// One note: coloured by how far it is from the key, its shape, curve, edit mark and label.
void paint_note(const NotesFrame& f, std::size_t k, const DisplayNote& n) {
  ImDrawList* p = f.p;
  const float row_height = f.st.row_height;
  const Color bg = theme::rgb(25, 27, 30);
  const DetectedNote& d = f.data->notes[k];
  const float a = f.time_to_x(n.start), w = std::max(f.time_to_x(n.end) - a, 3.0f), c = f.y_of(n.pitch);
  if (a > f.lane.right || a + w < f.lane.left) return;
  const float near = snap_pitch(f.key, f.steps, false, n.pitch);
  // The colour tells the distance to the nearest scale note in cents: up to 10 green, up to 25
  // yellow, red beyond. A pitch of 60.18 in C major is 18 off and yellow.
  const float dev = std::abs(n.pitch - near) * 100;
  const Color base = dev <= 10   ? theme::rgb(0x58, 0xb9, 0x8a)
                     : dev <= 25 ? theme::rgb(0xd9, 0xb8, 0x3c)
                                 : theme::rgb(0xe0, 0x6a, 0x5e);
  const bool sel = f.is_selected(k), edited = f.edited_at(k);
  const Color fill = sel ? toward_white(theme::mix(bg, base, 0.78f), 0.22f) : theme::mix(bg, base, 0.66f);
  const ImU32 outline = sel      ? col(theme::rgb(0xf2, 0xf3, 0xf5))
                        : edited ? col(k_vn_edited)
                                 : col(toward_white(base, 0.25f));
  const float thick = sel ? 1.6f : edited ? 1.5f : 1.0f;
  paint_note_blob(f, n, a, w, c, fill, outline, thick);
  if (w > 8 && d.curve.size() >= 2) paint_pitch_curve(f, n, d, a, w);
  if (edited) {
    const ImVec2 dot = v2(a + w - std::max(std::min(0.42f * row_height, w / 2), 3.0f), c);
    p->AddCircleFilled(dot, 2.6f, col(k_vn_edited));
    p->AddCircle(dot, 2.6f, IM_COL32(0, 0, 0, 150), 0, 1);
  }
  if (row_height >= 12 && w > 30) {
    // Notes wider than 62 points show the cents as well. The 3 bytes cut from the end are the
    // space and the two-byte cent sign.
    const std::string label = w > 62 ? note_label(n.pitch).substr(0, note_label(n.pitch).size() - 3)
                                     : note_name(std::lround(n.pitch));
    // Goes above the note when the ghost of the sung pitch lies below it, so the two do not
    // overlap.
    const bool above = moved_from_sung(n, d) && d.sung_midi < n.pitch;
    const float off = 0.7f * row_height + 7;
    pw::paint_text(p, pw::k_left_center, label, sel ? theme::k_text : theme::rgb(0xb0, 0xb5, 0xbd),
                   {a + std::min(0.42f * row_height, 8.0f) + 1, above ? c - off : c + off}, 9.5f);
  }
}

// The notes: the sung ghosts of changed notes, then every note's shape, curve and label.
void paint_notes(const NotesFrame& f) {
  std::vector<DisplayNote> drawn = f.shown;
  // The drag's preview replaces the shown positions for painting alone; f.shown keeps the real
  // ones, which hit tests and drag limits use.
  if (f.st.drag)
    for (const auto& [pos, v] : f.st.drag->preview)
      if (pos < drawn.size()) drawn[pos] = {v.start, v.end, v.pitch};
  if (!f.data) return;
  paint_ghosts(f, drawn);
  for (std::size_t k = 0; k < drawn.size(); ++k) paint_note(f, k, drawn[k]);
}

// What the drag does, beside the pointer; the box of a box selection.
void drag_readout(const NotesFrame& f, const PointerGesture& ge) {
  ImDrawList* p = f.p;
  const VocalNotesState& st = f.st;
  if (st.drag && st.drag->kind != 4 && !st.drag->items.empty() && st.dragging) {
    const NoteDrag& d = *st.drag;
    // With several notes dragged, the figures are those of the first one in the selection.
    const NoteDrag::Item& first = d.items.front();
    const auto pv = d.preview.find(first.pos);
    if (pv != d.preview.end()) {
      const NoteValue& v = pv->second;
      auto ms = [](double s) { return fmt::format("{:+d} ms", std::lround(s * 1000)); };
      const std::string text = d.kind == 0   ? note_label(first.pitch) + "  \u2192  " + note_label(v.pitch)
                               : d.kind == 1 ? ms(v.start - first.start)
                               : d.kind == 2
                                   ? "start " + ms(v.start - first.start)
                                   : fmt::format("end {}  \u00b7  {} ms long", ms(v.end - first.end),
                                                 std::lround((v.end - v.start) * 1000));
      const float w = pw::text_width(text, 10.0f) + 12;
      const float lx = std::min(ge.pointer.x + 14, f.lane.right - w - 4), ly = ge.pointer.y - 26;
      p->AddRectFilled(v2(lx, ly), v2(lx + w, ly + 17), IM_COL32(0, 0, 0, 200), 3);
      pw::paint_text(p, pw::k_left_center, text, theme::k_text, {lx + 6, ly + 8.5f}, 10.0f);
    }
  }
  if (st.drag && st.drag->kind == 4) {
    const Rect& b = st.drag->box;
    p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), IM_COL32(255, 255, 255, 14));
    p->AddRect(v2(b.left, b.top), v2(b.right, b.bottom), IM_COL32(255, 255, 255, 120));
  }
}

// The running bar and the pill while the notes render or are read.
void busy_status(const NotesFrame& f, const std::string& status) {
  ImDrawList* p = f.p;
  const Rect lane = f.lane;
  p->AddRectFilled(v2(lane.left, lane.top), v2(lane.right, lane.top + 2), IM_COL32(0, 0, 0, 120));
  const float sw = 0.22f * lane.width();
  const double ph = f.io.snap.frame_time * 0.7;
  // The bar takes 22 % of the lane and crosses it 0.7 times a second. It starts one bar width left
  // of the lane and ends at its right edge, so it slides fully in and out.
  const float sx = lane.left + static_cast<float>(ph - std::floor(ph)) * (lane.width() + sw) - sw;
  p->AddRectFilled(v2(std::max(sx, lane.left), lane.top), v2(std::min(sx + sw, lane.right), lane.top + 2),
                   col(theme::k_accent));
  // The text inset 6 points across and 3 up and down.
  const Rect text = pw::paint_text(nullptr, pw::k_left_center, status, theme::k_text, {0, 0}, 10.5f);
  const Rect pill{lane.right - 10 - text.width() - 12, lane.top + 9, lane.right - 10,
                  lane.top + 9 + text.height() + 6};
  p->AddRectFilled(v2(pill.left, pill.top), v2(pill.right, pill.bottom), IM_COL32(0x27, 0x2b, 0x30, 239), 3);
  widgets::hairline_outline(p, pill, col(theme::rgb(0x77, 0x58, 0x29)), 3);
  pw::paint_text(p, pw::k_left_center, status, theme::k_text, {pill.left + 6, pill.center().y}, 10.5f);
  f.io.sink.request_repaint();
}

// No notes to show: the spinner while they are read, else why, with a button to analyse again.
void empty_state(NotesFrame& f) {
  ImDrawList* p = f.p;
  const Rect lane = f.lane;
  NotesEntry& entry = f.entry;
  const Vec2 c = lane.center();
  if (entry.fetching) {
    const float t = static_cast<float>(f.io.snap.frame_time * 6);
    p->PathArcTo(v2(c.x, c.y - 14), 8, t, t + 4.2f, 16);
    p->PathStroke(col(theme::k_text_dim), 0, 1.5f);
    pw::paint_text(p, pw::k_center, "Finding the notes in this take\u2026", theme::k_text_dim, {c.x, c.y + 8},
                   12.0f);
    f.io.sink.request_repaint();
    return;
  }
  // Three cases: the command failed, it succeeded without finding notes, or nothing was asked yet
  // because the clip is over the automatic limit.
  const char* title = entry.error && entry.failed ? "Could not read the notes"
                      : entry.error               ? "No notes to edit here"
                                                  : "Notes have not been analysed yet";
  const std::string body =
      entry.error ? *entry.error
                  : fmt::format("This clip is {} s long, so finding its notes takes a few seconds.",
                                std::lround(f.clip.length));
  const char* label = entry.error && entry.failed ? "Try again"
                      : entry.error               ? "Analyse again"
                                                  : "Analyse notes";
  pw::paint_text(p, pw::k_center, title, theme::k_text, {c.x, c.y - 30}, 12.5f);
  const float bw = std::clamp(lane.width() - 60, 120.0f, 560.0f);
  const float bh = pw::paint_wrapped_text(nullptr, body, theme::k_text_dim, {0, 0}, bw, 11.0f);
  pw::paint_wrapped_text(p, body, theme::k_text_dim,
                         {c.x - std::min(bw, pw::text_width(body, 11.0f)) / 2, c.y - 14}, bw, 11.0f);
  const float w = pw::text_width(label, 11.0f) + 20;
  const Rect b{c.x - w / 2, c.y - 8 + bh, c.x + w / 2, c.y + 14 + bh};
  const widgets::Response resp = widgets::sense("vn_analyse", b);
  widgets::paint_pill(resp, false, theme::k_accent);
  pw::paint_text(p, pw::k_center, label, theme::k_text, b.center(), 11.0f);
  if (resp.clicked) {
    // These three make fetch_notes send the command on a coming frame: the length limit is lifted,
    // the old message goes and the notes count as stale.
    entry.wanted = true;
    entry.error.reset();
    entry.loaded_json.clear();
  }
}

// The status while something renders, or the empty states.
void status_or_empty(NotesFrame& f) {
  const VocalNotesState& st = f.st;
  std::string status;
  // An empty in_flight equals no id, and a render of another clip shows nothing here.
  if (st.in_flight == f.clip.id)
    status = st.queued ? "Rendering  \u00b7  1 edit waiting" : "Rendering\u2026";
  else if (f.entry.fetching)
    status = "Reading notes\u2026";
  if (f.data && !status.empty())
    busy_status(f, status);
  else if (!f.data)
    empty_state(f);
}

// The ruler over the lane, and the play buttons above the selected notes.
void ruler_and_play(const NotesFrame& f) {
  ImDrawList* p = f.p;
  const Rect lane = f.lane;
  const VocalNotesState& st = f.st;
  const model::Clip& clip = f.clip;
  const Rect ruler{lane.left, f.r.top + 57, f.r.right, f.r.top + 75};
  p->AddRectFilled(v2(ruler.left, ruler.top), v2(ruler.right, ruler.bottom), col(theme::k_bar));
  p->PushClipRect(v2(ruler.left, ruler.top), v2(ruler.right, ruler.bottom), true);
  paint_ruler(
      p, nullptr, ruler, {lane.left, ruler.bottom, lane.right, ruler.bottom}, ::tempo::map_of(f.project),
      [&f](double t) { return f.time_to_x(t); }, clip.start + st.scroll,
      clip.start + st.scroll + lane.width() / st.zoom);
  for (std::size_t s : f.selection) {
    // Painting uses the start of each selected note, and its button is skipped when that start is
    // scrolled out of the lane.
    if (s >= f.shown.size()) continue;
    const float px = f.time_to_x(f.shown[s].start);
    if (px < lane.left || px > lane.right - 6) continue;
    const widgets::Response play =
        widgets::sense("notes_play" + std::to_string(s), {px, ruler.top + 2, px + 14, ruler.bottom - 2});
    const ImU32 c = play.hovered ? IM_COL32_WHITE : col(theme::k_accent);
    p->AddTriangleFilled(v2(px + 3, ruler.top + 4), v2(px + 3, ruler.bottom - 4),
                         v2(px + 12, (ruler.top + ruler.bottom) / 2), c);
    widgets::hover_text(play, "Play from this note");
    if (play.clicked)
      f.io.sink.send("transport_play", {{"from", std::round(f.shown[s].start * 1000) / 1000}});
  }
  p->PopClipRect();
}

}  // namespace

void vocal_notes_editor(const views::ViewIo& io, VocalNotesState& st, const VocalNotesHooks& hooks,
                        std::vector<std::size_t>& selection, const views::Area& area,
                        const model::Track& track, const model::Clip& clip) {
  // The order of the calls matters. The view is reset before notes are fetched, and the data is
  // taken after that. Settling zoom and scroll comes before anything that turns times and pitches
  // into places.
  NotesFrame f(io, st, hooks, selection, area, track, clip);
  reset_for_clip(f);
  fetch_notes(f);
  f.data = f.entry.data;
  f.shown = display_notes(f);
  // A fetch can return fewer notes than before, so positions past the end are removed before the
  // code below indexes f.shown with them.
  std::erase_if(selection, [&](std::size_t s) { return s >= f.shown.size(); });

  header(f);
  controls_row(f);
  fit_zoom_scroll(f);
  rows_and_keyboard(f);

  ImDrawList* p = f.p;
  p->PushClipRect(v2(f.lane.left, f.lane.top), v2(f.lane.right, f.lane.bottom), true);
  shade_outside_clip(f);
  waveform(f);
  // Input is handled after the background and before the notes, so the notes are painted with this
  // frame's selection and drag preview.
  const PointerGesture ge = gestures(f);
  paint_notes(f);
  drag_readout(f, ge);
  status_or_empty(f);
  p->PopClipRect();

  // Outside the lane's clip rectangle, as the ruler lies above the lane and would be cut off by
  // it.
  ruler_and_play(f);
  if (st.drag) io.sink.request_repaint();
}

}  // namespace app::editors
