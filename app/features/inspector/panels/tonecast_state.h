#pragma once
// What the Tonecast panel knows between frames: the records its polled commands reply with
// (capture progress, song scan, rig list), the description of the rig on the device and the
// panel's own choices (source clip, section, instrument, list tab). The reply handlers and
// the derivations here are pure functions of their inputs; the panel calls them on the main
// thread.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/tonecast/chain.h"
#include "engine/dsp/tonecast/report.h"
#include "engine/util/cmd_result.h"

namespace model {
struct Plugin;
struct Project;
}  // namespace model

namespace app::inspector::tonecast {

// One row of the rig list.
struct RigListEntry {
  std::optional<double> score;
  std::string name, instrument, label;
  bool user = false;
};

struct ScanCandidate {
  std::string id, character, position, advice;
  float usable_seconds = 0, confidence = 0;
  bool enough = false;
};

struct ScanStretch {
  double start = 0, end = 0;
  std::size_t candidate = 0;  // into the candidates of the same result
};

struct ScanResult {
  std::string scan, source, instrument;
  std::vector<float> presence, clarity;
  std::vector<ScanStretch> stretches;
  std::vector<ScanCandidate> candidates;
  std::vector<std::string> notes;
  std::optional<std::string> source_clip;
  double presence_start = 0;
};

struct ScanProgress {
  std::string stage;
  float progress = 0;
};

struct CaptureProgress {
  std::string stage;
  std::vector<std::pair<float, float>> curve;  // (seconds, score), at most 600 points
  float progress = 0, score = 0, seconds = 0;
  bool quick_match_landed = false;
};
inline constexpr std::size_t k_curve_cap = 600;

struct Notice {
  std::string text;
  bool error = false;
};

enum class Learned : std::uint8_t { none, from_di, by_model };
enum class Instrument : std::uint8_t { guitar, bass };
enum class ListTab : std::uint8_t { candidates = 0, rigs = 1, unset = 2 };

// What the panel shows about the rig on the device, derived from its state text.
struct RigSummary {
  std::string device_id;
  std::string rig_name, voicing_name;
  std::string voicing;  // the voicing's key
  std::vector<float> cab_db;
  ::tonecast::chain::Chain chain;  // the pedals, cabinet, microphone and rack around the amp
  std::string nam_file;
  std::optional<::tonecast::Report> report;
  std::optional<std::string> nam_description;
  std::uint64_t snapshot = 0;
  std::uint64_t state_hash = 0;
  bool valid = false;
  bool has_record = false;
  bool has_cabinet = false;
  Instrument instrument = Instrument::guitar;
  Learned learned = Learned::none;
};

// One audio clip of the project as the panel offers it.
struct ClipChoice {
  std::string clip_id, clip_name, label, track_id;
  std::optional<std::string> asset;
  double start = 0, length = 0, offset = 0;
};

// What the rig view has selected: the amp, the cabinet or one slot of the rig's chain.
struct RigSelection {
  enum class Kind : std::uint8_t { amp, cabinet, slot };
  Kind kind = Kind::amp;
  std::uint32_t slot = 0;
  bool operator==(const RigSelection&) const = default;
};

struct PanelState {
  std::optional<std::pair<double, double>> section;
  bool dragging = false;
  double drag_anchor = 0;
  std::string device_id;
  std::string save_name;
  std::string job_id;
  RigSummary summary;
  std::optional<std::string> source_clip, di_clip;
  std::optional<ScanResult> scan_result;
  std::optional<ScanProgress> scan_progress;
  std::optional<std::string> scan_clip;
  std::optional<CaptureProgress> capture_progress;
  std::optional<Notice> notice;
  std::optional<std::vector<RigListEntry>> rig_list;
  std::optional<CaptureProgress> other_job;
  double next_scan_poll = 0, next_status_poll = 0;
  // Set by the demo only ("prior" or "truepair"): the report is shown as learned that way.
  std::optional<std::string> demo_label;
  RigSelection tonecast_selection;
  // The rig view's own: the device it last showed (a new one starts on the amp), the strip's
  // scroll and the zone whose add list is open.
  std::string rig_device;
  float rig_scroll = 0;
  float list_scroll = 0;
  bool scan_status_asked = false, scan_status_pending = false;
  bool capture_starting = false, status_seen = false;
  bool status_pending = false, rigs_pending = false;
  std::optional<Instrument> instrument_override;
  ListTab list_tab = ListTab::unset;
  // The panel's own: the frame time of the last frame (replies are handled between frames),
  // the project's audio clips of the last frame, the tab shown and the last failed action's
  // text with the control it is shown beside.
  double now = 0;
  std::vector<ClipChoice> clips;
  bool tonecast_capture_open = false;
  struct ActionError {
    std::string where, text;
  };
  std::optional<ActionError> action_error;

  Instrument instrument() const noexcept { return instrument_override.value_or(summary.instrument); }
  bool busy() const noexcept { return capture_progress.has_value() || other_job.has_value(); }
};

std::string_view instrument_word(Instrument instrument) noexcept;

// 0 "Reading the section" … 4 "Done" for a stage text of a status reply.
std::size_t stage_index(std::string_view stage) noexcept;
const char* stage_label(std::size_t index) noexcept;
// A match score as the panel shows it: rounded to a whole number, halves away from zero.
std::string score_text(double score);

// The project's audio clips, track by track and clip by clip.
std::vector<ClipChoice> audio_clips(const model::Project& project);
// Keeps the source clip while it exists, else picks one (the selected clip off `track`, the
// scan's clip, the longest clip off `track`, the later on a tie) and clears the section; drops
// a DI source that is gone.
void choose_source(PanelState& state, const std::vector<ClipChoice>& clips,
                   const std::optional<std::string>& selected_clip, std::string_view track);
// A new device: its id, and the section, instrument override, DI source, notice and save name
// cleared.
void follow_device(PanelState& state, std::string_view device_id);

// Brings the summary up to date with the device's state (parsed again only when the device,
// the snapshot generation and the state text changed).
void derive_summary(RigSummary& summary, const model::Plugin& device, std::uint64_t snapshot);
void apply_learn_source(RigSummary& summary, std::string_view source);
// The voicing's display name for an instrument ("Crunch" / "Driven" for an unknown key).
std::string voicing_name(Instrument instrument, std::string_view key);
// The title and body of "what is playing".
std::pair<std::string, std::string> playing_text(const RigSummary& summary, std::string_view instrument);

// The reply handlers' effect on the state (`now` the frame time).
void on_rigs_reply(PanelState& state, const commands::CmdResult& result);
void apply_status(PanelState& state, const commands::CmdResult& result, double now);
void apply_scan_status(PanelState& state, const commands::CmdResult& result, double now);
// The replies of the two status polls: the status applied at the state's frame time.
void on_status_reply(PanelState& state, const commands::CmdResult& result);
void on_scan_status_reply(PanelState& state, const commands::CmdResult& result);
// A capture about to be sent; the reply of the capture command; the reply of the scan command.
void prepare_capture(PanelState& state, double now);
void on_capture_reply(PanelState& state, const commands::CmdResult& result);
void on_scan_reply(PanelState& state, const commands::CmdResult& result);

// Time texts: "1:05" (whole seconds), "1:05.3" (one decimal, seconds padded to four).
std::string clock_text(double seconds);
std::string clock_tenths(double seconds);

}  // namespace app::inspector::tonecast
