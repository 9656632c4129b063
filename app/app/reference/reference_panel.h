#pragma once
// The reference panel of the lower area: up to four finished songs held against the mix, the
// A/B switch and level match, the reference's loudness over time with its section, the tone
// comparison, the report table and the Match controls. It reads the project snapshot and the
// engine's monitor state each frame and changes things only by `reference_*` commands. Main
// thread.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/views/view_io.h"
#include "app/kit/views/view.h"
#include "engine/util/result.h"
#include "panels/geometry.h"

namespace model {
struct Project;
}
namespace reference {
struct Reference;
}

namespace app::reference_ui {

// The panel's state, kept for the whole run.
struct ReferencePanel {
  std::optional<std::string> reference_busy;  // "Measuring the reference…", "Measuring the mix…", "Matching…"
  std::optional<std::string> compared_reference_id;
  std::optional<nlohmann::json> reference_compare_result;
  std::optional<nlohmann::json> reference_match_result;
  double match_amount = 100.0;
  bool match_tone = true, match_loudness = true, match_width = true;
  bool flip_after_compare = false;
  // The fixture that added the demo reference, for its reply.
  std::optional<std::string> fixture;
  // A reply asked for a compare, which the next frame starts when the song has content.
  bool compare_due = false;
  // The project as the running comparison and the last one measured it, and whether the
  // snapshot's mix differs from the last one (checked once per snapshot): its figures are out
  // of date.
  std::shared_ptr<const model::Project> measuring_mix, compared_mix;
  std::optional<std::uint64_t> mix_checked_at;
  bool mix_changed = false;
  // The undo step the loudness view's fields' drag edits share (0: no drag going on).
  std::uint64_t field_gesture = 0;
};

// The reference panel's view object: it owns the panel's record and draws the panel into its
// slot each frame.
class ReferenceView final : public views::View {
 public:
  void draw(const views::ViewIo& io, const views::Area& area) override;
  // The record the panel keeps for the whole run (the screenshot scenes reach it).
  ReferencePanel& record() { return record_; }

 private:
  ReferencePanel record_;
};

// The reference the monitor plays, else the first one; none without references.
const reference::Reference* current_reference(const model::Project& project, const nlohmann::json& monitor);
// Whether a path ends in one of the audio extensions a reference may have (any letter case).
bool accepted_audio(std::string_view path);

// One row of the report table: the mix and reference values with the row's tolerance.
struct ReportRow {
  std::string label;
  std::optional<double> mix;
  std::optional<double> reference;
  double tolerance = 0;
};
std::vector<ReportRow> report_rows(const reference::Reference* current,
                                   const std::optional<nlohmann::json>& compare);
// A table value: "mono" at -59 or below, one decimal without a sign, "—" when absent.
std::string report_value(const std::optional<double>& v);
// The difference with its sign, and whether it is beyond the tolerance; none unless both exist.
std::optional<std::pair<std::string, bool>> report_difference(const ReportRow& row);
// The lines of "WHAT MATCH DID" for a stored match result (none: the hint line).
std::vector<std::string> match_lines(const std::optional<nlohmann::json>& match);

// Catmull-Rom smoothing: six points per pair, the last point kept; two points or fewer copied.
std::vector<panels::Vec2> smooth_curve(const std::vector<panels::Vec2>& points);

// Whether the song has anything to measure against a reference (a clip).
bool song_has_content(const model::Project& project);
// The panel's busy line while a reference is measured.
inline constexpr const char* k_measuring_reference = "Measuring the reference\u2026";

// The demo song's noise: a 64-bit xorshift generator (white noise from its top 24 bits) through
// six one-pole filters to pink. `pink_noise` fills `out` sample by sample and leaves both the
// generator and the filters where it stopped.
struct PinkState {
  std::uint64_t x = 0x2545F4914F6CDD1DULL;
  float b[6] = {0, 0, 0, 0, 0, 0};
};
void pink_noise(std::vector<float>& out, PinkState& state);

// The 24-second synthesised demo song, written to finished-song.wav in the demo folder
// (demo::demo_folder): its path or the folder's or the write's error.
util::Result<std::string> demo_reference_song();

// Senders.
void add_reference(const views::ViewIo& io, ReferencePanel& panel, const std::vector<std::string>& paths);
void toggle_reference_ab(views::AppRequests& requests, std::string_view listen);
void match_reference(views::AppRequests& requests, ReferencePanel& panel);
// `project` is the one being measured.
void start_compare(views::AppRequests& requests, ReferencePanel& panel, const model::Project& project);
// Whether two projects sound the same through the master: their tracks' sound (levels, routing,
// devices, clips, automation), the master, the audio, the tempo and the loop; names, colours,
// arming and inputs, markers and references aside.
bool same_mix(const model::Project& a, const model::Project& b);

// One frame of the panel in `area`.
void reference_panel(const views::ViewIo& io, ReferencePanel& panel, const views::Area& area);

}  // namespace app::reference_ui
