// midi_note_expression: one note of a MIDI clip gets its own pitch-bend, pressure and slide
// curves (or loses them), as one undo step. The curves are [beats from the note's start,
// value] points, kept sorted by beats.

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/dsp/note_expression.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/clip.h"
#include "engine/modules/tide/tide_common.h"
#include "engine/util/json_number.h"

namespace commands::tide {

namespace {

// Ties an argument name to its value range and, through a pointer to member, to the curve it
// fills, so that one loop in midi_note_expression can serve bend, pressure and slide.
struct Kind {
  const char* key;
  double min, max;
  std::vector<model::ExprPoint> model::NoteExpr::*field;
};
constexpr Kind kKinds[] = {{"bend", -96, 96, &model::NoteExpr::bend},
                           {"pressure", 0, 1, &model::NoteExpr::pressure},
                           {"slide", 0, 1, &model::NoteExpr::slide}};

Json curve_json(const std::vector<model::ExprPoint>& points) {
  Json out = Json::array();
  // Each point becomes a two-element array. A brace list turns into a JSON object only when its
  // entries are themselves key and value pairs.
  for (const auto& [beats, v] : points) out.push_back({util::finite_or_null(beats), util::finite_or_null(v)});
  return out;
}

}  // namespace

util::Result<model::ExprPoint> point(const Json& item, std::string_view key, double min, double max) {
  return dsp::expression_point(item, key, min, max);
}

util::Result<std::vector<model::ExprPoint>> curve(const Json& value, std::string_view key, double min,
                                                  double max) {
  return dsp::expression_curve(value, key, min, max);
}

// The lookup and the change share one edit. The note is written only after all the given curves
// have been read, so a bad curve leaves its expression untouched.
CmdResult midi_note_expression(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    const auto id = req_str(args, "clip");
    if (!id.ok()) return util::fail(id.error());
    auto clip = engine::clip_by_id_mut(st.project, *id);
    if (!clip.ok()) return util::fail(clip.error());
    model::Clip& c = *clip.value();
    if (c.kind != model::ClipKind::midi) return util::fail("not a MIDI clip");
    const auto n = arg_f64(args, "note");
    // Notes count from 1 and a fraction is cut off: 2.7 means note 2, at index 1. Writing the test
    // as !(n >= 1) also turns away NaN, and comparing as double keeps a huge number from reaching
    // the cast to size_t. A clip without notes rejects any number.
    if (!n || !(*n >= 1) || std::trunc(*n) > double(c.notes.size()))
      return util::fail("'note' is 1 to " + std::to_string(c.notes.size()));
    model::Note& note = c.notes[std::size_t(*n) - 1];
    model::NoteExpr expr = note.expr ? *note.expr : model::NoteExpr{};
    // Clearing comes before the curves are read, so clear together with bend leaves just the new
    // bend. Without clear, curves not named in args keep their points.
    if (const auto clear = arg_bool(args, "clear"); clear && *clear) expr = {};
    for (const Kind& k : kKinds) {
      if (!args.contains(k.key)) continue;
      auto read = curve(args[k.key], k.key, k.min, k.max);
      if (!read.ok()) return util::fail(read.error());
      expr.*k.field = std::move(read.value());
    }
    // A note without any points is stored as having no expression, not as one with three empty
    // curves.
    if (expr.bend.empty() && expr.pressure.empty() && expr.slide.empty())
      note.expr = std::nullopt;
    else
      note.expr = expr;
    return Json{{"note", std::size_t(*n)},
                {"pitch", note.pitch},
                {"bend", curve_json(expr.bend)},
                {"pressure", curve_json(expr.pressure)},
                {"slide", curve_json(expr.slide)}};
  });
}

}  // namespace commands::tide
