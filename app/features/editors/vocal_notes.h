#pragma once
// The vocal notes editor: the notes detected in a sung audio clip on a pitch-by-time lane,
// corrected as a whole ("Correct all" with six settings, a key and a scale) or note by note
// (drag a note's pitch, move it in time, trim its start or end, snap it to the key). The notes
// come from pitch_notes; every correction is an audio_tune (or clip_revert) sent through one
// queue that keeps at most one render in flight and merges what waits behind it. Main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/features/editors/editor_kit.h"

namespace model {
struct Clip;
struct Project;
struct Track;
}  // namespace model
namespace app::arrange {
struct Peaks;
}
namespace app::views {
struct Area;
struct ViewIo;
}  // namespace app::views

namespace app::editors {

// A note's own edit as the engine holds it: a new pitch, and its start and end moved (seconds).
struct DetectedEdit {
  std::optional<double> pitch;
  double start_shift = 0, end_shift = 0;
};
struct DetectedNote {
  bool has_now = false;
  double now_start = 0, now_end = 0;
  float now_midi = 0;
  std::optional<DetectedEdit> edit;
  std::string nearest_in_key;
  std::vector<float> curve;  // NaN where no pitch was read
  std::uint64_t index = 0;
  double start = 0, end = 0;  // the sung times, seconds
  float sung_midi = 0, cents_from_key_note = 0, drift_cents = 0, vibrato_cents = 0;
};
struct PitchNotes {
  std::vector<DetectedNote> notes;
  std::uint64_t notes_found = 0;
  double mean_abs_cents_from_key_note = 0;
};
PitchNotes parse_pitch_notes(const nlohmann::json& value);

struct NotesEntry {
  std::string loaded_json;  // the tune state the shown notes were read for; empty: stale
  std::optional<std::string> fetching;
  std::optional<std::string> error;
  bool failed = false;
  std::shared_ptr<const PitchNotes> data;
  bool wanted = false;
};
// What a request asks of the engine: a tuning (audio_tune) or the take as recorded again
// (clip_revert).
enum class TuneAsk { tune, revert };
// The command that asks it.
std::string_view tune_command(TuneAsk ask);
struct TuneRequest {
  std::string clip;
  TuneAsk ask = TuneAsk::tune;
  std::string message;
  nlohmann::json args;
};
// The old request with the new one's keys over it ("reset_notes" drops the old "notes"; two
// "notes" lists join, the old first) when both are audio_tune for one clip; else the new one.
TuneRequest merge_tune_requests(const TuneRequest& old, const TuneRequest& next);

// What a tuning did to a clip (cents off on average, before and after), with the clip's
// tune-state text when it was stored: it is shown while that text is still the clip's.
struct TuneSummary {
  std::optional<double> before;
  std::string clip, tune_json;
  std::optional<double> after;
};

struct NoteValue {
  double start = 0, end = 0;
  float pitch = 0;
};
struct DisplayNote {
  double start = 0, end = 0;
  float pitch = 0;
};
struct NoteDrag {
  struct Item {
    std::size_t pos = 0;
    double start = 0, end = 0;
    float pitch = 0;
  };
  std::vector<Item> items;
  std::map<std::size_t, NoteValue> preview;
  Vec2 press;
  std::vector<std::size_t> keep;
  Rect box;
  int kind = 0;  // 0 pitch, 1 timing, 2 start edge, 3 end edge, 4 box selection
};

struct VocalNotesState {
  // The view.
  std::optional<std::string> clip_id;
  double zoom = 100, scroll = 0;
  float top_pitch = 76, row_height = 14;
  bool fit_pending = true;
  // The notes and the tune-request queue.
  std::map<std::string, NotesEntry> notes;
  std::optional<std::string> in_flight;
  std::optional<TuneRequest> queued;
  std::map<std::string, double> pending_values;
  std::map<std::size_t, NoteValue> optimistic_notes;
  // The shown clip's tune-state text, made again only for another clip or snapshot.
  struct TuneJsonCache {
    std::string clip;
    std::uint64_t generation = 0;
    std::string text;
  };
  std::optional<TuneJsonCache> tune_json_cache;
  std::optional<TuneSummary> last_summary;
  std::map<std::string, TuneSummary> summaries;
  // The gesture in progress.
  std::optional<NoteDrag> drag;
  bool dragging = false;
};

struct VocalNotesHooks {
  std::function<std::shared_ptr<const arrange::Peaks>(const std::string& asset)> peaks;
  std::function<void(bool notes)> set_notes_view;
};

// `selection`: the selected note positions (shared with the Delete key).
void vocal_notes_editor(const views::ViewIo& io, VocalNotesState& st, const VocalNotesHooks& hooks,
                        std::vector<std::size_t>& selection, const views::Area& area,
                        const model::Track& track, const model::Clip& clip);

// Submits audio_tune or clip_revert for a clip through the queue.
void reload_notes(const views::ViewIo& io, VocalNotesState& st, const std::string& clip, TuneAsk ask,
                  nlohmann::json args, std::string message);
// Clears the edits of the notes at `indexes` (note indices; `clear_items` the "notes" list that
// says so) through the queue, the notes read again once the render is done; a value dragged on
// one of them stops showing at once.
void clear_note_edits(const views::ViewIo& io, VocalNotesState& st, const std::string& clip,
                      const std::vector<std::size_t>& indexes, nlohmann::json clear_items);
// The pitch a note snaps to: free (0.01 steps), else the nearest in-scale semitone within 2.
float snap_pitch(int key, const std::vector<int>& steps, bool free, float pitch);
// "<note name> <cents> ¢" ("A4 +12 ¢", "C4 0 ¢", "D#3 −5 ¢").
std::string note_label(float pitch);

}  // namespace app::editors
