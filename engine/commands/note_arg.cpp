/*
 * Converts notes between JSON and the model. The two readers differ in strictness: parse_pitch
 * takes numbers, decimal texts and note names, while read_note wants a whole number as pitch.
 * Values beyond the MIDI range are mostly pulled to its edge, whereas a value of the wrong kind is
 * an error for a required field and the default for velocity or length. note_object writes the
 * same keys that read_note looks up.
 */
#include "engine/commands/note_arg.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/commands/edit_support.h"
#include "engine/dsp/note_expression.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace commands {

std::optional<std::uint8_t> parse_pitch(const Json& value) {
  // Tested before the signed case, because the library counts unsigned numbers as integers too and
  // a very large one would not fit the signed type.
  if (value.is_number_unsigned())
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 127));
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint8_t>(std::min<std::int64_t>(n, 127));
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const std::string& raw = value.get_ref<const std::string&>();
  std::string_view t = util::trim_ascii(raw);
  if (t.empty()) return std::nullopt;
  // A decimal number 0..255 with an optional "+".
  std::string_view digits = t.front() == '+' ? t.substr(1) : t;
  if (!digits.empty() &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::uint32_t n = 0;
    for (char c : digits) {
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
      // "200" passes and becomes 127, while "256" is no pitch. Leaving here also keeps n from
      // overflowing on a long text.
      if (n > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(n, 127));
  }
  // A note name: letter, optional accidental, octave.
  static constexpr int bases[] = {21, 23, 12, 14, 16, 17, 19};  // A B C D E F G
  const char letter = static_cast<char>(t.front() >= 'a' ? t.front() - ('a' - 'A') : t.front());
  if (letter < 'A' || letter > 'G') return std::nullopt;
  // The table holds each letter's pitch in octave 0, and an octave adds 12: "F#3" is 17 + 1 + 36 =
  // 54.
  int pitch = bases[letter - 'A'];
  std::size_t pos = 1;
  if (pos < t.size() && t[pos] == '#') {
    ++pitch;
    ++pos;
  } else if (pos < t.size() && t[pos] == 'b') {
    --pitch;
    ++pos;
  }
  // The octave may be negative; it carries no "+".
  const bool negative = pos < t.size() && t[pos] == '-';
  if (negative) ++pos;
  // A name without octave digits, such as "C" or "C-", is rejected.
  if (pos >= t.size()) return std::nullopt;
  long octave = 0;
  for (; pos < t.size(); ++pos) {
    if (t[pos] < '0' || t[pos] > '9') return std::nullopt;
    // The cap stops a long row of digits from overflowing; 1000 octaves still end at 127 or 0
    // after the clamp.
    octave = std::min<long>(octave * 10 + (t[pos] - '0'), 1000);
  }
  if (negative) octave = -octave;
  const long p = pitch + 12 * octave;
  return static_cast<std::uint8_t>(std::clamp<long>(p, 0, 127));
}

util::Result<model::Note> read_note(const Json& element) {
  if (!element.is_object()) return util::fail("note needs pitch");
  // The pitch is a JSON whole number: a negative number, a fraction or a text is no pitch.
  auto pitch_it = element.find("pitch");
  const std::optional<std::uint64_t> pitch =
      pitch_it == element.end() ? std::nullopt : support::whole(*pitch_it);
  if (!pitch) return util::fail("note needs pitch");
  model::Note note;
  note.pitch = static_cast<std::uint8_t>(std::min<std::uint64_t>(*pitch, 127));

  note.velocity = 100;
  if (auto it = element.find("velocity"); it != element.end()) {
    // A velocity that is not a whole number leaves the 100 set above.
    if (auto v = support::whole(*it))
      note.velocity = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*v, 1, 127));
  }

  auto start_it = element.find("start");
  if (start_it == element.end() || !start_it->is_number()) return util::fail("note needs start (beats)");
  note.start = std::max(start_it->get<double>(), 0.0);

  note.length = 1.0;
  if (auto it = element.find("length"); it != element.end() && it->is_number()) {
    // The minimum keeps a zero or negative length from making a note that ends at or before its
    // start.
    note.length = std::max(it->get<double>(), 0.01);
  }
  // Per-note expression curves (clamped to their ranges, sorted by beats); three empty
  // curves are no expression.
  auto expr = dsp::expression_kinds(element);
  // A bad curve fails the whole note rather than being dropped.
  if (!expr.ok()) return util::fail(expr.error());
  if (expr.value()) note.expr = std::move(*expr.value());
  return note;
}

Json note_object(const model::Note& note) {
  Json o{{"pitch", static_cast<int>(note.pitch)},
         {"velocity", static_cast<int>(note.velocity)},
         {"start", util::finite_or_null(note.start)},
         {"length", util::finite_or_null(note.length)}};
  if (note.expr) {
    const auto curve = [&o](const char* key, const std::vector<model::ExprPoint>& points) {
      // An empty curve gets no key, so a note carries only the curves it uses.
      if (points.empty()) return;
      Json list = Json::array();
      for (const auto& [beats, value] : points)
        list.push_back(Json::array({util::finite_or_null(beats), util::finite_or_null(value)}));
      o[key] = std::move(list);
    };
    curve("bend", note.expr->bend);
    curve("pressure", note.expr->pressure);
    curve("slide", note.expr->slide);
  }
  return o;
}

}  // namespace commands
