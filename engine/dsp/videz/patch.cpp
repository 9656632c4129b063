/*
 * Converts between the outside forms of a patch and the parameter map: the JSON device state, the
 * text form of a step pattern, JSON parameter values and modulation requests. Patterns go from
 * text through parse_pattern to a list of steps, which set_pattern writes into rows; steps_of and
 * pattern_text lead back. Modulation requests go through set_mod, which picks one of six slots and
 * writes its rows. The rows are addressed by the offsets in mod.h, so the table order and these
 * functions have to agree.
 */
#include "engine/dsp/videz/patch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/json_keys.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/words.h"
#include "engine/util/json_depth.h"

namespace dsp::videz::patch {
namespace {

using nlohmann::json;

std::string_view step_name(std::size_t k, std::size_t field) {
  return specs()[row::step + 5 * k + field].name;
}

// Checks for finite first because casting NaN to an integer is undefined; such a length counts as
// the full 16 steps.
std::size_t pattern_count(const ParamMap& params) {
  const double v = value(params, row::seq_length);
  if (!std::isfinite(v)) return 16;
  return std::size_t(std::clamp(std::round(v), 1.0, 16.0));
}

}  // namespace

// None means there was no text or it was unusable: broken JSON, a repeated "preset" key, a root
// that is not an object, or a preset of the wrong type. A missing or null preset is valid and
// gives a State without one.
std::optional<State> State::parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const json j = util::read_json(*text);
  if (j.is_discarded() || repeats_root_key(*text, "preset")) return std::nullopt;
  if (!j.is_object()) return std::nullopt;
  State s;
  const auto it = j.find("preset");
  if (it != j.end()) {
    if (it->is_string()) {
      s.preset = it->get<std::string>();
    } else if (!it->is_null()) {
      return std::nullopt;
    }
  }
  return s;
}

std::optional<std::string> State::encode() const {
  if (!preset) return std::nullopt;
  return json{{"preset", *preset}}.dump();
}

// Each token is read from its end: trailing marks are peeled off in any order, and what remains
// must be a rest or a semitone number. "12!~" gives note 12 with accent and tie. One bad token or
// a 17th step fails the whole text.
util::Result<std::vector<seq::Step>> parse_pattern(std::string_view text) {
  const std::vector<std::string_view> tokens = white_split(text);
  if (tokens.empty()) return util::fail("the pattern is empty");
  std::vector<seq::Step> steps;
  for (std::string_view token : tokens) {
    if (steps.size() == 16) return util::fail("a pattern has at most 16 steps");
    seq::Step s;
    std::string_view body = token;
    while (!body.empty()) {
      const char c = body.back();
      if (c == '!') {
        s.accent = true;
      } else if (c == '/') {
        s.glide = true;
      } else if (c == '~') {
        s.tie = true;
      } else {
        break;
      }
      body.remove_suffix(1);
    }
    const auto bad = [&] {
      return util::fail("'" + std::string(token) +
                        "' is not a step: a semitone number (0, 12, -5) or r for a rest, with ! accent, / "
                        "glide, ~ tie");
    };
    // Marks with no step before them, such as "!" alone.
    if (body.empty()) return bad();
    if (body == "r" || body == "R" || body == "_" || body == "-" || body == "." || body == "rest") {
      s.on = false;
      s.note = 0;
    } else {
      while (!body.empty() && body.front() == '+') body.remove_prefix(1);
      std::string_view digits = body;
      if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
      if (digits.empty() ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return bad();
      std::int32_t n = 0;
      std::string_view num = body;
      // from_chars accepts a leading minus but no plus, so a plus has to go first.
      if (num.front() == '+') num.remove_prefix(1);
      const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
      // Digits too many for 32 bits end here as an error, whereas a smaller number out of range,
      // such as 30, is clamped to 24 below.
      if (ec != std::errc() || ptr != num.data() + num.size()) return bad();
      s.on = true;
      s.note = std::int8_t(std::clamp(n, -24, 24));
    }
    steps.push_back(s);
  }
  return steps;
}

// The count must not exceed 16: step 16 would start at row 184, which is already out_drive.
std::vector<seq::Step> read_steps(const ParamMap& params, std::size_t count) {
  std::vector<seq::Step> out;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t b = row::step + 5 * k;
    const double note = value(params, b);
    seq::Step s;
    // The map may hold unclamped values, so the note is brought into the range of int8 before the
    // cast, which would otherwise be undefined.
    s.note = std::int8_t(std::isfinite(note) ? std::clamp(std::round(note), -128.0, 127.0) : 0.0);
    s.on = value(params, b + 1) > 0.5;
    s.tie = value(params, b + 2) > 0.5;
    s.accent = value(params, b + 3) > 0.5;
    s.glide = value(params, b + 4) > 0.5;
    out.push_back(s);
  }
  return out;
}

std::vector<seq::Step> steps_of(const ParamMap& params) { return read_steps(params, pattern_count(params)); }

// A rest is written as "r" and its stored note is lost, but its marks are kept. The marks are ones
// parse_pattern reads back.
std::string pattern_text(const ParamMap& params) {
  std::string out;
  for (const seq::Step& s : steps_of(params)) {
    if (!out.empty()) out += ' ';
    out += s.on ? std::to_string(int(s.note)) : "r";
    if (s.accent) out += '!';
    if (s.glide) out += '/';
    if (s.tie) out += '~';
  }
  return out;
}

// Writes all 16 steps, resetting those past the end of the list so that no old notes reappear when
// the length is raised later. An empty list still gets length 1, and steps after the 16th are
// ignored.
void set_pattern(ParamMap& params, const std::vector<seq::Step>& steps) {
  for (std::size_t k = 0; k < 16; ++k) {
    const seq::Step s = k < steps.size() ? steps[k] : seq::Step{};
    params.insert_or_assign(std::string(step_name(k, 0)), double(s.note));
    params.insert_or_assign(std::string(step_name(k, 1)), s.on ? 1.0 : 0.0);
    params.insert_or_assign(std::string(step_name(k, 2)), s.tie ? 1.0 : 0.0);
    params.insert_or_assign(std::string(step_name(k, 3)), s.accent ? 1.0 : 0.0);
    params.insert_or_assign(std::string(step_name(k, 4)), s.glide ? 1.0 : 0.0);
  }
  params.insert_or_assign(std::string("seq_length"), double(std::clamp<std::size_t>(steps.size(), 1, 16)));
}

util::Result<double> json_value(std::string_view name, const json& v) {
  if (v.is_number()) {
    const double x = v.get<double>();
    const auto r = index(name);
    // These rows have numbers as choice names, so a JSON number means the name and not the
    // position: 16 for osc1_octave gives 1, and 24 for slope gives 3. Fractions are cut off, so
    // 16.7 also reads as 16. Numbers for other rows are returned as they are.
    if (r && (name == "osc1_octave" || name == "osc2_octave" || name == "osc3_octave" ||
              name == "sub_octave" || name == "slope")) {
      const auto names = *enum_names(*r);
      // Beyond any choice name (and beyond a 64-bit integer, where the cast is undefined) the
      // number matches nothing.
      const std::string shown =
          std::fabs(x) < 1e6 ? std::to_string(static_cast<long long>(std::trunc(x))) : std::string();
      for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == shown) return double(i);
      std::string list;
      for (std::string_view n : names) list += (list.empty() ? "" : ", ") + std::string(n);
      return util::fail(std::string(name) + " is one of: " + list);
    }
    return x;
  }
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_string()) {
    auto r = string_value(name, v.get_ref<const std::string&>());
    if (!r) return util::fail("Videz has no parameter '" + std::string(name) + "'");
    return std::move(*r);
  }
  return util::fail("'" + std::string(name) + "' needs a number or a name");
}

// Here n counts from 1, unlike the slot numbers of free_mod_slot; k is 0 to 3 for source,
// destination, amount and wheel.
std::string_view mod_param_name(std::size_t n, std::size_t k) {
  return specs()[row::mod + 4 * (n - 1) + k].name;
}

// A slot is free when its source or destination is "none" (0) or its amount is 0, since any of
// these leaves it without a complete routing.
std::optional<std::size_t> free_mod_slot(const ParamMap& params) {
  for (std::size_t n = 0; n < 6; ++n) {
    const std::size_t b = row::mod + 4 * n;
    if (value(params, b) == 0 || value(params, b + 1) == 0 || value(params, b + 2) == 0) return n;
  }
  return std::nullopt;
}

// Every check, including the search for a slot, comes before the first write, so a failed request
// leaves the parameters unchanged.
util::Status set_mod(ParamMap& params, const json& m) {
  if (!m.is_object() || !m.contains("from") || !m["from"].is_string())
    return util::fail("each mod needs 'from'");
  if (!m.contains("to") || !m["to"].is_string()) return util::fail("each mod needs 'to'");
  auto src = enum_value(row::mod, m["from"].get<std::string>());
  if (!src) return util::fail(src.error());
  auto dst = enum_value(row::mod + 1, m["to"].get<std::string>());
  if (!dst) return util::fail(dst.error());
  if (!m.contains("amount") || !m["amount"].is_number())
    return util::fail("each mod needs 'amount' (-1 to 1)");
  const double amount = std::clamp(m["amount"].get<double>(), -1.0, 1.0);
  std::optional<std::size_t> slot;
  for (std::size_t n = 0; n < 6 && !slot; ++n) {
    const std::size_t b = row::mod + 4 * n;
    // A pair that is already routed reuses its slot, so a repeated request updates the amount
    // instead of using up another slot.
    if (value(params, b) == *src && value(params, b + 1) == *dst) slot = n;
  }
  if (!slot) slot = free_mod_slot(params);
  if (!slot) return util::fail("all six modulation rows are in use; set one's amount to 0 to free it");
  const std::size_t n = *slot + 1;
  const auto put = [&](std::size_t k, double v) {
    params.insert_or_assign(std::string(mod_param_name(n, k)), v);
  };
  // Amount 0 removes the routing: zero in all four rows also sets source and destination to
  // "none".
  if (amount == 0) {
    for (std::size_t k = 0; k < 4; ++k) put(k, 0);
    return {};
  }
  put(0, *src);
  put(1, *dst);
  put(2, amount);
  if (const auto w = m.find("wheel"); w != m.end() && w->is_boolean()) put(3, w->get<bool>() ? 1.0 : 0.0);
  return {};
}

}  // namespace dsp::videz::patch
