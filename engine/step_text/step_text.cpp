/*
 * Turns the JSON arguments and results of project steps into short display phrases. Small readers
 * built on `member` fetch typed values, and the label functions swap ids for the names found in
 * the project. The phrase builders join both with numbers formatted by `value_text`, `shortest`
 * and `percent_text`. Input of a missing or unexpected type becomes a placeholder, an empty string
 * or no value. Readers of results return optionals, which `FactList` can take directly and join
 * into one line. The project is only read.
 */
#include "engine/step_text/step_text.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/ascii.h"

namespace step_text {

// The pointer aims into `args`, so it lasts only as long as that object stays alive and unchanged.
// A key stored with JSON null still gives a non-null pointer.
const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

const nlohmann::json& arg_or_null(const nlohmann::json& args, std::string_view key) {
  // Static, so the returned reference stays valid after the call when the key is missing.
  static const nlohmann::json none;
  const nlohmann::json* v = member(args, key);
  return v != nullptr ? *v : none;
}

const std::string* text_of(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* v = member(args, key);
  return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// Integers are converted too; a boolean or a numeric string gives none.
std::optional<double> number_of(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* v = member(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::string spaced(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

std::string on_off(bool on) { return on ? "on" : "off"; }

// 3.0 gives "3" where the JSON dump would give "3.0". The 1e15 bound keeps the cast within the
// integer's range; a value that is not finite is dumped as "null".
std::string shortest(double x) {
  if (std::isfinite(x) && x == std::floor(x) && std::abs(x) < 1e15)
    return std::to_string(static_cast<long long>(x));
  return nlohmann::json(x).dump();
}

// Takes a fraction: 0.256 becomes 25.6, rounds to 26 and reads "26%".
std::string percent_text(double x) { return shortest(std::round(x * 100.0)) + "%"; }

std::string value_text(const nlohmann::json& value, int decimals) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) {
    std::string text = fmt::format("{:.{}f}", value.get<double>(), decimals);
    // Zeros are cut only behind a decimal point: 2.50 becomes "2.5" and 3.00 becomes "3", while
    // "100" written with no decimals must not shrink to "1".
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    return text;
  }
  // Invalid UTF-8 inside a nested value is replaced; the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Cuts at the last slash of either kind; a path ending in one gives an empty name.
std::string file_name(const nlohmann::json* v) {
  if (v == nullptr || !v->is_string()) return {};
  const std::string& path = v->get_ref<const std::string&>();
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "master" is tested first, so it wins over a track of that name. Otherwise the first track
// matching by exact id or by name is used, and unmatched text comes back as given.
std::string track_label(const model::Project& project, const nlohmann::json& arg) {
  if (!arg.is_string()) return "?";
  const std::string t = arg.get<std::string>();
  if (util::ascii_equal_ci(t, "master")) return "master";
  for (const model::Track& track : project.tracks)
    if (track.id == t || util::ascii_equal_ci(track.name, t)) return track.name;
  return t;
}

std::string clip_label(const model::Project& project, const nlohmann::json* arg) {
  if (arg == nullptr || !arg->is_string()) return "clip ?";
  const std::string id = arg->get<std::string>();
  for (const model::Track& track : project.tracks)
    for (const model::Clip& clip : track.clips)
      if (clip.id == id) return "\"" + clip.name + "\"";
  return "clip " + id;
}

// Clip ids are tried before tracks, so an id that fits both names the clip. A null pointer is
// passed on as JSON null, which `track_label` shows as "?".
std::string target_label(const model::Project& project, const nlohmann::json* arg) {
  if (arg != nullptr && arg->is_string()) {
    const std::string id = arg->get<std::string>();
    for (const model::Track& track : project.tracks)
      for (const model::Clip& clip : track.clips)
        if (clip.id == id) return "\"" + clip.name + "\"";
  }
  return track_label(project, arg != nullptr ? *arg : nlohmann::json());
}

std::string device_label(const model::Project& project, const nlohmann::json& args,
                         std::string_view target_key, std::string_view device_key) {
  const std::string* device = text_of(args, device_key);
  if (device == nullptr) return "plugin";
  const std::string* target = text_of(args, target_key);
  // Holds pointers into the project, in search order: the instrument before the inserts. It stays
  // empty for an unknown target, and the device text is then returned unchanged.
  std::vector<const model::Plugin*> chain;
  if (target != nullptr && util::ascii_equal_ci(*target, "master")) {
    for (const model::Plugin& d : project.master.chain) chain.push_back(&d);
  } else if (target != nullptr) {
    for (const model::Track& track : project.tracks)
      if (track.id == *target || util::ascii_equal_ci(track.name, *target)) {
        if (track.instrument) chain.push_back(&*track.instrument);
        for (const model::Plugin& d : track.chain) chain.push_back(&d);
        break;
      }
  }
  // The first match by id, type or name wins, so a type used twice in the chain names the earlier
  // device.
  for (const model::Plugin* d : chain)
    if (d->id == *device || d->type == *device || util::ascii_equal_ci(d->name, *device)) return d->name;
  return *device;
}

std::string params_text(const nlohmann::json& args) {
  const nlohmann::json* params = member(args, "params");
  if (params == nullptr || !params->is_object()) return {};
  std::string out;
  std::size_t n = 0;
  for (auto it = params->begin(); it != params->end(); ++it, ++n) {
    if (n > 0) out += ", ";
    // Four parameters are written at most. The separator is already in place here, so a fifth one
    // ends the text with ", …".
    if (n == 4) {
      out += "\u2026";
      break;
    }
    std::string k = it.key();
    if (k.ends_with("_on") || k == "ping_pong") {
      if (k.ends_with("_on")) k.resize(k.size() - 3);
      // A JSON number never equals `true`, so switches stored as 0 or 1 need their own test.
      const bool on = *it == true || (it->is_number() && it->get<double>() > 0.5);
      out += spaced(k) + " " + on_off(on);
      continue;
    }
    std::string unit;
    // The first matching rule sets the unit, judged from the key alone and not from the value.
    if (k.ends_with("_db") || (k.size() > 3 && k.ends_with("gain")))
      unit = " dB";
    else if (k.ends_with("_ms"))
      unit = " ms";
    else if (k.find("freq") != std::string::npos || k.ends_with("_hz") || k == "high_cut" || k == "low_cut")
      unit = " Hz";
    // The suffix goes because the unit already says it: `threshold_db` at -18.5 reads "threshold
    // -18.5 dB".
    std::string name = k;
    if (name.ends_with("_db")) name.resize(name.size() - 3);
    if (name.ends_with("_ms")) name.resize(name.size() - 3);
    out += spaced(name) + " " + value_text(*it, 2) + unit;
  }
  return out;
}

// A bus that matches no track keeps its given text, and one that is missing or not a string shows
// "?". A missing or non-numeric level is shown as -12.
std::string send_text(const model::Project& project, const nlohmann::json& send) {
  std::string bus = "?";
  if (send.is_object() && send.contains("bus") && send["bus"].is_string()) {
    const std::string& b = send["bus"].get_ref<const std::string&>();
    bus = b;
    if (util::ascii_equal_ci(b, "master")) {
      bus = "master";
    } else {
      for (const model::Track& track : project.tracks)
        if (track.id == b || util::ascii_equal_ci(track.name, b)) {
          bus = track.name;
          break;
        }
    }
  }
  const double level = send.is_object() && send.contains("level_db") && send["level_db"].is_number()
                           ? send["level_db"].get<double>()
                           : -12.0;
  return bus + " " + gain_text(level) + " dB";
}

// Entries keep their order, and a malformed one still yields a text, so the result is as long as
// the array.
std::vector<std::string> send_texts(const model::Project& project, const nlohmann::json& sends) {
  std::vector<std::string> texts;
  if (!sends.is_array()) return texts;
  texts.reserve(sends.size());
  for (const nlohmann::json& send : sends) texts.push_back(send_text(project, send));
  return texts;
}

// Builds a tempo map on each call; with many positions to write, build one map and use the other
// overload.
std::string bar_beat_text(const model::Project& project, double seconds) {
  return bar_beat_text(tempo::TempoMap(project.time_sig, project.tempo, project.bpm), seconds);
}

std::string bar_beat_text(const tempo::TempoMap& map, double seconds) {
  // NaN and negative times count as the start. The tiny addition keeps a time that rounding left
  // just short of a beat from showing the position before it.
  const double t = (std::isnan(seconds) || seconds < 0 ? 0.0 : seconds) + 1e-9;
  const tempo::BarPos pos = map.bar_beat_at_sec(t);
  const double beat = std::floor(pos.in_bar);
  // Quarter of the beat, from 0 to 3. All three numbers are printed counted from 1: bar index 2
  // with 1.5 beats into it gives beat 1 and quarter 2, so "3.2.3".
  const double quarter = std::floor((pos.in_bar - beat) * 4.0);
  return std::to_string(pos.bar + 1) + "." + std::to_string(static_cast<std::int64_t>(beat) + 1) + "." +
         std::to_string(static_cast<std::int64_t>(quarter) + 1);
}

std::string bar_of(const model::Project& project, const nlohmann::json& args, std::string_view key) {
  auto v = number_of(args, key);
  return v ? "bar " + bar_beat_text(project, *v) : std::string();
}

// A grid of "1/16" with strength 0.5 reads "1/16 at 50%"; without a strength the grid stands
// alone.
std::string grid_text(const nlohmann::json& args) {
  const std::string* grid = text_of(args, "grid");
  auto strength = number_of(args, "strength");
  return (grid != nullptr ? *grid : std::string("?")) +
         (strength ? " at " + percent_text(*strength) : std::string());
}

// With `transport`, booleans read on or off, numbers keep up to two decimals and arrays appear as
// compact JSON. Without it, arrays are joined by slashes, so [4, 4] reads "4/4", and numbers keep
// one decimal.
std::string settings_list(const nlohmann::json& args, bool transport) {
  std::string out;
  if (!args.is_object()) return out;
  for (auto it = args.begin(); it != args.end(); ++it) {
    std::string value;
    if (transport && it->is_boolean()) {
      value = on_off(*it == true);
    } else if (transport) {
      value = value_text(*it, 2);
    } else if (it->is_array()) {
      for (const nlohmann::json& item : *it) value += (value.empty() ? "" : "/") + value_text(item, 0);
    } else {
      value = value_text(*it, 1);
    }
    out += (out.empty() ? "" : ", ") + spaced(it.key()) + " " + value;
  }
  return out;
}

std::optional<std::string> one_decimal(const nlohmann::json& result, const char* key) {
  if (!result.is_object()) return std::nullopt;
  auto it = result.find(key);
  if (it == result.end() || !it->is_number()) return std::nullopt;
  const double r = std::round(it->get<double>() * 10.0) / 10.0;
  // Tested after the scaling, so a value so large that multiplying by ten overflows also gives
  // none. An ordinary -14.26 becomes -142.6, then -143, and reads "-14.3".
  if (!std::isfinite(r)) return std::nullopt;
  if (r == std::floor(r) && std::abs(r) < 1e15) return std::to_string(static_cast<long long>(r));
  return nlohmann::json(r).dump();
}

std::optional<std::uint64_t> count_of(const nlohmann::json& result, const char* key) {
  if (!result.is_object()) return std::nullopt;
  auto it = result.find(key);
  // A number stored as floating point is refused, even a whole one such as 3.0.
  if (it == result.end() || !it->is_number_integer()) return std::nullopt;
  // Read unsigned whenever the value is: a count past the signed range is still a count.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(it->get<std::int64_t>());
}

// An empty array gives 0, which differs from the none of a missing or non-array value.
std::optional<std::size_t> length_of(const nlohmann::json& result, const char* key) {
  if (!result.is_object()) return std::nullopt;
  auto it = result.find(key);
  if (it == result.end() || !it->is_array()) return std::nullopt;
  return it->size();
}

void FactList::add(std::string fact) { facts_.push_back(std::move(fact)); }

// No value adds no fact, so an optional from `one_decimal` can be passed unchecked without leaving
// a gap in the line.
void FactList::add(const std::optional<std::string>& value, std::string_view before, std::string_view after) {
  if (value) add(std::string(before) + *value + std::string(after));
}

// The separator goes between facts only; an empty list gives an empty string, but a fact that is
// itself empty still takes its place.
std::string FactList::text() const {
  std::string out;
  for (std::size_t i = 0; i < facts_.size(); ++i) out += (i > 0 ? " \u00b7 " : "") + facts_[i];
  return out;
}

}  // namespace step_text
