/*
 * Turns the preset text into Preset values and finds one by a typed name. parse_text walks the
 * text line by line and fills one open preset, which joins the result when the next header or the
 * end of the text closes it. Its setting lines are applied in the order written, so an @ line
 * replaces what stands above it. all() runs the parser once over the embedded text and keeps the
 * list for the life of the program, so the pointers that find() returns into it stay valid.
 */
#include "engine/dsp/videz/presets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/dsp/videz/legacy.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/dsp/words.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::videz::presets {
namespace {

// The pieces between separators, each trimmed, empty pieces kept.
std::vector<std::string_view> split_fields(std::string_view text, char sep) {
  // Text with n separators gives n + 1 pieces: "a||b" gives "a", "" and "b", and empty text gives
  // one empty piece. The pieces are views, valid only as long as the caller's text.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    out.push_back(
        util::trim_ascii(text.substr(start, at == std::string_view::npos ? text.npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// None unless the whole trimmed text is a number: for "12ms" strtod stops before the end. It also
// accepts "inf" and "nan", so a caller that needs a finite value must check. The copy gives strtod
// the terminating zero that a view lacks.
std::optional<double> number(std::string_view text) {
  const std::string s(util::trim_ascii(text));
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

// Wraps the value in a one-entry map so that it goes through merge, and its error comes back to
// the parser instead of the value being written directly.
util::Status merge_one(ParamMap& params, std::string_view name, double v) {
  ParamMap one;
  one.insert_or_assign(std::string(name), v);
  return merge(params, one);
}

}  // namespace

std::string category_list() {
  std::string out;
  for (std::string_view c : CATEGORIES) out += (out.empty() ? "" : ", ") + std::string(c);
  return out;
}

// The names repeat those of CATEGORIES, so a category added there also needs a line here, or its
// description is empty.
std::string_view category_about(std::string_view c) {
  if (c == "bass") return "fat basses: funk, rock, sub, acid, reese, disco, 80s pop";
  if (c == "lead") return "solo leads: glide, screaming self-oscillation, soft flutes";
  if (c == "brass") return "stabs and swells";
  if (c == "keys") return "plucks and short tonal parts";
  if (c == "pad") return "duo paraphonic pads and drones";
  if (c == "sequence") return "step-sequenced lines: Berlin school, synthwave, techno";
  if (c == "arp") return "arpeggiated patterns";
  if (c == "sync") return "hard-sync sweeps and tearing leads";
  if (c == "fx") return "zaps, wind, risers, sirens";
  if (c == "perc") return "analog kick, tom, snare, zap percussion";
  if (c == "modern") return "wobble, 808-style sub, modern bass and leads";
  return "";
}

// Stops at the first error and returns only that, with its line number; presets already read are
// dropped.
util::Result<std::vector<Preset>> parse_text(std::string_view text) {
  std::vector<Preset> out;
  std::optional<Preset> cur;
  // The header's level waits here until the preset closes, so it wins over a level_db copied by an
  // @ line or set in the lines between.
  std::optional<double> level;
  const auto close = [&] {
    if (!cur) return;
    if (level) cur->params.insert_or_assign(std::string("level_db"), *level);
    out.push_back(std::move(*cur));
    cur.reset();
  };
  std::size_t line_no = 0;
  std::size_t start = 0;
  // The bound includes text.size() so that a text without a final newline ends normally: after the
  // last line start becomes size + 1. A final newline only adds an empty line, which is skipped.
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view raw = text.substr(start, nl == text.npos ? text.npos : nl - start);
    start = nl == text.npos ? text.size() + 1 : nl + 1;
    ++line_no;
    const auto fail = [&](const std::string& message) {
      return util::fail("presets.txt line " + std::to_string(line_no) + ": " + message);
    };
    const std::string_view line = util::trim_ascii(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '=') {
      // Closing first puts the finished preset into the list, where later @ lines look for it.
      close();
      const auto fields = split_fields(line.substr(1), '|');
      if (fields.size() < 4) return fail("header is = Name | category | about | tags | level");
      if (std::find(CATEGORIES.begin(), CATEGORIES.end(), fields[1]) == CATEGORIES.end())
        return fail("unknown category '" + std::string(fields[1]) + "'");
      Preset p;
      p.name = fields[0];
      p.category = fields[1];
      p.about = fields[2];
      for (std::string_view t : split_fields(fields[3], ','))
        if (!t.empty()) p.tags.emplace_back(t);
      // Starting from the defaults means the text only has to name the parameters that differ.
      p.params = defaults();
      // Without a fifth field this also clears the level left from the preset before.
      level = fields.size() >= 5 ? number(fields[4]) : std::nullopt;
      cur = std::move(p);
      continue;
    }
    if (!cur) return fail("settings before the first header");
    if (line.front() == '@') {
      const std::string_view name = util::trim_ascii(line.substr(1));
      // Only closed presets are searched, so a preset can't copy itself or a later one. The name
      // must match exactly, and the first match wins.
      const auto it = std::find_if(out.begin(), out.end(), [&](const Preset& p) { return p.name == name; });
      if (it == out.end()) return fail("no earlier preset '" + std::string(name) + "'");
      cur->params = it->params;
      continue;
    }
    // Handled before the split into tokens, because a pattern has spaces and no name=value form.
    if (line.substr(0, 4) == "seq:") {
      auto steps = patch::parse_pattern(line.substr(4));
      if (!steps) return fail(steps.error());
      patch::set_pattern(cur->params, steps.value());
      continue;
    }
    for (std::string_view token : white_split(line)) {
      const std::size_t eq = token.find('=');
      if (eq == token.npos) return fail("'" + std::string(token) + "' is not name=value");
      const std::string key(token.substr(0, eq));
      const std::string_view val = token.substr(eq + 1);
      if (key == "mod" || key == "wmod") {
        const std::size_t colon = val.find(':');
        // The > is searched only before the colon. That keeps gt below colon, so the length colon
        // - gt - 1 can't wrap around. "a>b:0.5" has gt 1 and colon 3, which gives "a", "b" and
        // 0.5.
        const std::size_t gt = colon == val.npos ? val.npos : val.substr(0, colon).find('>');
        if (colon == val.npos || gt == val.npos) return fail(key + "=source>destination:amount");
        const auto amount = number(val.substr(colon + 1));
        if (!amount) return fail("bad amount in " + std::string(token));
        // JSON has no infinity or NaN, so such an amount is passed as null.
        nlohmann::json m = {{"from", std::string(val.substr(0, gt))},
                            {"to", std::string(val.substr(gt + 1, colon - gt - 1))},
                            {"amount", std::isfinite(*amount) ? nlohmann::json(*amount) : nlohmann::json()},
                            {"wheel", key == "wmod"}};
        if (auto s = patch::set_mod(cur->params, m); !s) return fail(s.error());
        continue;
      }
      // The four values are in fixed order and all required: fenv=5,200,0.4,300 sets
      // fenv_attack_ms 5, fenv_decay_ms 200, fenv_sustain 0.4 and fenv_release_ms 300.
      if (key == "fenv" || key == "aenv") {
        const auto parts = split_fields(val, ',');
        if (parts.size() != 4) return fail(key + "=attack,decay,sustain,release");
        constexpr std::string_view kSuffix[4] = {"attack_ms", "decay_ms", "sustain", "release_ms"};
        for (std::size_t i = 0; i < 4; ++i) {
          const auto v = number(parts[i]);
          if (!v) return fail("bad number in " + std::string(token));
          if (auto s = merge_one(cur->params, key + "_" + std::string(kSuffix[i]), *v); !s)
            return fail(s.error());
        }
        continue;
      }
      const auto r = index(key);
      if (!r) return fail("no parameter '" + key + "'");
      std::optional<double> v;
      // A Choice goes to string_value even when its text is digits, so the digits aren't stored as
      // a raw parameter number. The other kinds go there only when the text is not a number.
      if (kind(*r) != Kind::Choice) v = number(val);
      if (!v) {
        auto converted = *string_value(key, val);
        if (!converted) return fail(converted.error());
        v = converted.value();
      }
      if (auto s = merge_one(cur->params, key, *v); !s) return fail(s.error());
    }
  }
  // No header follows the last preset, so it is closed here.
  close();
  return out;
}

const std::vector<Preset>& all() {
  // The language runs this initialiser once even when threads arrive together. If it throws, the
  // static stays unset and the next call parses again.
  static const std::vector<Preset> kAll = [] {
    auto parsed = parse_text(factory_text());
    // The text is part of the program: a failure is a defect caught by the tests.
    if (!parsed) throw std::logic_error(parsed.error());
    return std::move(parsed.value());
  }();
  return kAll;
}

// Tries an equal normalised name, then a single name containing the key; failing both, the error
// suggests names. Errors quote the name after the legacy mapping, which may differ from the typed
// one.
util::Result<const Preset*> find(std::string_view typed) {
  const std::string mapped = legacy::preset_name(typed);
  const std::string key = normalize(util::unicode_lower(mapped));
  const auto& list = all();
  for (const Preset& p : list)
    if (normalize(p.name) == key) return &p;
  std::vector<const Preset*> containing;
  // An empty key is contained in every name, so it would match the whole list.
  if (!key.empty())
    for (const Preset& p : list)
      if (normalize(p.name).find(key) != std::string::npos) containing.push_back(&p);
  if (containing.size() == 1) return containing[0];
  const auto close_names = [](const std::vector<const Preset*>& found) {
    std::string names;
    for (std::size_t i = 0; i < found.size() && i < 8; ++i) names += (i ? ", " : "") + found[i]->name;
    return names;
  };
  // Several containing names are ambiguous, so none is picked; the error lists the first eight.
  if (containing.size() > 1)
    return util::fail("no Videz preset '" + mapped + "'. Close: " + close_names(containing));
  std::vector<const Preset*> close;
  const auto words = lowercase_words(mapped);
  for (const Preset& p : list) {
    if (close.size() == 8) break;
    const std::string name = util::unicode_lower(p.name);
    const bool hit = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
      // Words of one or two bytes would hit too many names to be a useful hint. Tags are compared
      // as written, while the preset name is lowercased first.
      if (w.size() <= 2) return false;
      if (name.find(w) != std::string::npos) return true;
      return std::any_of(p.tags.begin(), p.tags.end(),
                         [&](const std::string& t) { return t.find(w) != std::string::npos; });
    });
    if (hit) close.push_back(&p);
  }
  if (!close.empty()) return util::fail("no Videz preset '" + mapped + "'. Close: " + close_names(close));
  return util::fail("no Videz preset '" + mapped + "' (videz_presets lists them)");
}

}  // namespace dsp::videz::presets
