#include "engine/commands/note_arg.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/dsp/note_expression.h"

namespace commands {

namespace {

// A JSON whole number of 0 or more (a float such as 60.0 is not one).
std::optional<std::uint64_t> whole(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

util::Result<model::Note> read_note(const Json& element) {
  if (!element.is_object()) return util::fail("note needs pitch");
  auto pitch_it = element.find("pitch");
  std::optional<std::uint64_t> pitch = pitch_it == element.end() ? std::nullopt : whole(*pitch_it);
  if (!pitch) return util::fail("note needs pitch");
  model::Note note;
  note.pitch = static_cast<std::uint8_t>(std::min<std::uint64_t>(*pitch, 127));

  note.velocity = 100;
  if (auto it = element.find("velocity"); it != element.end()) {
    if (auto v = whole(*it)) note.velocity = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*v, 1, 127));
  }

  auto start_it = element.find("start");
  if (start_it == element.end() || !start_it->is_number()) return util::fail("note needs start (beats)");
  note.start = std::max(start_it->get<double>(), 0.0);

  note.length = 1.0;
  if (auto it = element.find("length"); it != element.end() && it->is_number()) {
    note.length = std::max(it->get<double>(), 0.01);
  }
  // Per-note expression curves (clamped to their ranges, sorted by beats); three empty
  // curves are no expression.
  auto expr = dsp::expression_kinds(element);
  if (!expr.ok()) return util::fail(expr.error());
  if (expr.value()) note.expr = std::move(*expr.value());
  return note;
}

}  // namespace commands
