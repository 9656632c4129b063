/*
 * Turns a short-term loudness curve into a few loud passages and puts them into a reference's
 * JSON. One pass finds the curve's range, a second collects runs near its top and joins close
 * ones, and short leftovers are dropped last. The JSON side recomputes the passages from the
 * stored profile on each call.
 */
#include "engine/reference/loud_sections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/reference/profile.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace reference {

std::vector<LoudSection> loud_sections(const Profile& profile) {
  const std::vector<float>& v = profile.short_term_lufs;
  const double hop = profile.short_term_hop_s;
  std::vector<LoudSection> out;
  if (v.size() < 4) return out;
  float top = -std::numeric_limits<float>::infinity();
  float floor = std::numeric_limits<float>::max();
  for (float x : v) {
    if (std::isnan(x)) continue;
    top = std::max(top, x);
    // Near-silence stays out of the floor: a steady -14 LUFS track with a silent intro has a range
    // of 0 and yields no sections.
    if (x > -70.0f) floor = std::min(floor, x);
  }
  // With no usable value the difference is hugely negative, so this returns too.
  if (!(static_cast<double>(top) - static_cast<double>(floor) >= 2.0)) return out;
  const double t = static_cast<double>(top) - 2.5;
  for (std::size_t i = 0; i < v.size();) {
    // Negated so that a NaN fails the test and ends a run.
    if (!(v[i] >= t)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    float peak = v[i];
    while (j + 1 < v.size() && v[j + 1] >= t) peak = std::max(peak, v[++j]);
    // Each 3 s window stands for its middle second.
    const LoudSection candidate{1.0 + hop * static_cast<double>(i), 2.0 + hop * static_cast<double>(j), peak};
    // With a 1 s hop, values 10 to 12 span 11 to 14 s; a run from value 16 starts at 17 s, 3 s
    // later, and is joined.
    if (!out.empty() && candidate.start - out.back().end < 4.0) {
      out.back().end = candidate.end;
      out.back().peak = std::max(out.back().peak, candidate.peak);
    } else {
      out.push_back(candidate);
    }
    i = j + 1;
  }
  // Only after joining, so that short runs close together can count as one passage. At a 1 s hop a
  // lone run needs 4 values.
  std::erase_if(out, [](const LoudSection& s) { return s.end - s.start < 4.0; });
  return out;
}

nlohmann::json reference_json(const Reference& ref, bool selected) {
  nlohmann::json o{{"id", ref.id},
                   {"name", ref.name},
                   {"selected", selected},
                   {"offset", util::finite_or_null(ref.offset)},
                   {"loop_enabled", ref.loop_enabled},
                   {"loop_start", util::finite_or_null(ref.loop_start)},
                   {"loop_end", util::finite_or_null(ref.loop_end)}};
  // Without a profile these keys are absent, not null.
  if (ref.analysis) {
    o["duration_s"] = util::rounded(ref.analysis->duration_s, 1);
    nlohmann::json sections = nlohmann::json::array();
    for (const LoudSection& s : loud_sections(*ref.analysis)) {
      // The sections come in time order, so later ones are cut even when louder.
      if (sections.size() == 8) break;
      sections.push_back({{"start", util::rounded(s.start, 1)},
                          {"end", util::rounded(s.end, 1)},
                          {"short_term_lufs", util::rounded(static_cast<double>(s.peak), 1)}});
    }
    o["loud_sections"] = std::move(sections);
    o["analysis"] = profile_json(*ref.analysis);
  }
  return o;
}

}  // namespace reference
