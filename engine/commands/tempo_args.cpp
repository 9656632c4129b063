/*
 * Turns loosely typed JSON arguments into time signatures and beat positions for the tempo
 * commands. Text and array signatures meet in sig_pair, which asks only for two 32-bit numbers,
 * and parse_sig adds the musical limits. read_position takes a tempo map because bars and seconds
 * have no beat without one, and its result is in quarter notes whichever key was given.
 */
#include "engine/commands/tempo_args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/commands/edit_support.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/ascii.h"

namespace commands::tempo_cmds {
namespace {

std::optional<std::uint32_t> u32_text(std::string_view s) {
  s = util::trim_ascii(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // Refuses a second sign or an inner space, so "+6" passes while "++6" and "+ 6" do not; overflow
  // is left to from_chars.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> u32_json(const Json& v) {
  const auto w = commands::support::whole(v);
  // Tested before the cast, which would wrap 4294967296 to 0.
  if (!w || *w > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*w);
}

bool power_of_two_to_32(std::uint32_t d) {
  return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

}  // namespace

std::optional<tempo::Sig> sig_pair(const Json& value) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto a = u32_text(std::string_view(s).substr(0, slash));
    const auto b = u32_text(std::string_view(s).substr(slash + 1));
    if (!a || !b) return std::nullopt;
    return tempo::Sig{*a, *b};
  }
  if (value.is_array() && value.size() == 2) {
    const auto a = u32_json(value[0]);
    const auto b = u32_json(value[1]);
    if (!a || !b) return std::nullopt;
    return tempo::Sig{*a, *b};
  }
  return std::nullopt;
}

util::Result<std::optional<tempo::Sig>> parse_sig(const Json* value) {
  if (value == nullptr) return std::optional<tempo::Sig>();
  const auto sig = sig_pair(*value);
  if (!sig || sig->first < 1 || sig->first > 64 || !power_of_two_to_32(sig->second)) {
    return util::fail("time signature must look like [3,4] or \"6/8\"");
  }
  return std::optional<tempo::Sig>(*sig);
}

util::Result<std::optional<double>> read_position(const tempo::TempoMap& map, const Json& args) {
  if (!args.is_object()) return std::optional<double>();
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  if (auto qn = number("qn")) return std::optional<double>(std::max(*qn, 0.0));
  if (auto bar = number("bar")) {
    if (!(*bar >= 1)) return util::fail("bars count from 1");
    // The cap keeps the cast to int64 in range for huge bar numbers.
    const double n = std::floor(std::min(*bar, 1e15));
    const double start = map.bar_to_beat(static_cast<std::int64_t>(n) - 1);
    const auto [num, den] = map.sig_at_beat(start);
    const double f = (*bar - n) * num;
    const double beat = number("beat").value_or(1.0);
    // The bar's fraction and the beat add up in signature beats, then 4/den turns them into
    // quarter notes. In 4/4 throughout, bar 3.5 starts at 8 and adds 0.5 * 4, giving 10; in 6/8
    // throughout, bar 2 beat 4 is 3 + 3 * 0.5 = 4.5.
    return std::optional<double>(start + (f + std::max(beat - 1.0, 0.0)) * 4.0 / den);
  }
  if (auto time = number("time"))
    return std::optional<double>(std::max(map.sec_to_beat(std::max(*time, 0.0)), 0.0));
  return std::optional<double>();
}

}  // namespace commands::tempo_cmds
