#pragma once
// Takes in the arrangement: the comp of a clip's take group drawn inside its body (each
// segment in its take's colour with that take's waveform, numbered tags, the boundaries and
// their crossfades, the audition badge), and the take scores kept current for the take lanes.
// Main thread, inside the frame.

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/features/takes/take_lanes.h"
#include "app/features/takes/take_reveal.h"
#include "engine/util/cmd_result.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace model {
struct Clip;
struct Project;
struct Track;
}  // namespace model
namespace takes {
struct Take;
}
namespace app::app {
struct App;
}
namespace app::views {
struct ViewIo;
class AppRequests;
}  // namespace app::views

namespace app::takes_ui {

// The score of one clip's takes as last asked for.
struct TakeScore {
  std::uint64_t fingerprint = 0;  // of the take list at the last request
  // The last reply's "phrases" (an empty list on error); none while the scores of changed
  // takes are being asked for.
  std::shared_ptr<const nlohmann::json> phrases;
  bool in_flight = false;
};
using TakeScores = std::unordered_map<std::string, TakeScore>;  // clip id → score

// What a phrase's take cell says of its take: its reasons one a line, its score, and whether
// its one reason is "clean". Missing or mistyped keys read as empty, 0 and false.
struct PhraseReasons {
  std::string reasons;
  double score = 0;
  bool clean = false;
  bool operator==(const PhraseReasons&) const = default;
};
// Appends one record per element of `cells` (a phrase's "takes" array) to `out`, in order.
void phrase_reasons(const nlohmann::json& cells, std::vector<PhraseReasons>& out);

// What the take views keep between frames (in the arrangement's state). The tracks whose take
// lanes show and a pending reveal are shared (`views::ArrangeShared`).
struct TakesState {
  TakeScores take_phrases;
  std::optional<BoundaryDrag> boundary_drag;
  std::optional<CompPaint> comp_paint;
  std::optional<RenamingTake> renaming_take;
  std::string menu_clip;  // the clip whose take row menu is open
};

// Take colours by index modulo 8 (a take's own colour wins).
inline constexpr std::array<panels::theme::Color, 8> k_take_palette = {
    panels::theme::rgb(0xe3, 0xa5, 0x45), panels::theme::rgb(0x4f, 0xb3, 0xc8),
    panels::theme::rgb(0xd4, 0x6a, 0x8c), panels::theme::rgb(0x8f, 0xc4, 0x6a),
    panels::theme::rgb(0x9a, 0x7b, 0xd8), panels::theme::rgb(0xe5, 0x8f, 0x5c),
    panels::theme::rgb(0x5b, 0x8d, 0xef), panels::theme::rgb(0xc9, 0xc1, 0x5a)};

// The colour of take `index`: its own, else the eight-colour palette by index modulo 8.
panels::theme::Color take_colour(const ::takes::Take& take, std::size_t index);
// A 64-bit hash over the whole group (every take, the comp, the length, the soloed take and the
// flattening); changes when any of it changes, so a comp edit asks for fresh scores.
std::uint64_t group_fingerprint(const ::takes::TakeGroup& group);

// Draws the comp of the clip's unflattened take group into `body` (the clip below its header
// strip), clipped to `visible`. True when the clip has such a group (even when its length is
// not positive and nothing was drawn): the caller then draws no other audio for it.
bool paint_take_label(views::AppRequests& requests, ImDrawList* painter, panels::Rect body,
                      panels::Rect visible, const model::Clip& clip, const model::Project& project,
                      bool selected);

// Once per frame: the take-lane offsets (entry i: the extra height of the take lanes of the
// tracks before track i; the last entry: the total); asks for the peaks of every take's audio
// and for the scores of groups whose takes changed (one request per clip in flight).
std::vector<float> request_take_scores(const views::ViewIo& io, TakesState& st,
                                       const std::vector<model::Track>& tracks);

// The reply of "takes_score" for `clip`: the phrases replace the entry's, none on error.
void on_score_reply(TakesState& st, const std::string& clip, const commands::CmdResult& reply);

}  // namespace app::takes_ui
