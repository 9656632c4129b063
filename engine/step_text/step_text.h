#pragma once
// The pieces of the assistant's one-line step texts, for the chat and the undo history: each
// command's record carries the function that writes its line (`Line`) from the call's
// arguments and the project before the call, and builds it from these. Names and ids that do
// not resolve are shown as they stand. Pure.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/level_text.h"

namespace model {
struct Project;
}

namespace tempo {
class TempoMap;
}

namespace step_text {

// The line of one call: the arguments as sent, the project before the call.
using Line = std::string (*)(const nlohmann::json& args, const model::Project& project);
// The line of a run of like calls folded into one, from the first call's line and how many
// calls the run holds.
using RunLine = std::string (*)(const std::string& first, std::size_t count);
// A few measured facts from a call's result, shown beside its line once it ran (hits found,
// loudness, whether an export met its targets).
using Facts = std::string (*)(const nlohmann::json& result);

// The argument `key`, or null when `args` is no object or lacks it.
const nlohmann::json* member(const nlohmann::json& args, std::string_view key);
// The argument `key`, or null JSON.
const nlohmann::json& arg_or_null(const nlohmann::json& args, std::string_view key);
// The argument `key` when it is a text, else null.
const std::string* text_of(const nlohmann::json& args, std::string_view key);
// The argument `key` when it is a number.
std::optional<double> number_of(const nlohmann::json& args, std::string_view key);

// Underscores as spaces.
std::string spaced(std::string_view name);
std::string on_off(bool on);
// A whole number without decimals, anything else as JSON writes it.
std::string shortest(double x);
// round(x * 100), halves away from zero: 0.8 reads 80%.
std::string percent_text(double x);
// A string unchanged; a number with `decimals` decimals, trailing zeros dropped; anything
// else as compact JSON.
std::string value_text(const nlohmann::json& value, int decimals);
// The last part of a path text; empty when `v` is no text.
std::string file_name(const nlohmann::json* v);
using util::gain_text;
using util::pan_text;

// "?" when absent; "master"; the name of the track whose id or name (any case) it is.
std::string track_label(const model::Project& project, const nlohmann::json& arg);
// The quoted name of the clip whose id it is, "clip <id>" for another id, "clip ?" when absent.
std::string clip_label(const model::Project& project, const nlohmann::json* arg);
// The clip label when the text names a clip, else the track label.
std::string target_label(const model::Project& project, const nlohmann::json* arg);
// The name of the device of `target`'s chain (instrument first) that `device` names by id,
// type or name; the text itself when nothing matches; "plugin" when absent.
std::string device_label(const model::Project& project, const nlohmann::json& args,
                         std::string_view target_key, std::string_view device_key);
// The first four parameters of "params" in key order ("attack 10 ms", "mix on"), then an
// ellipsis.
std::string params_text(const nlohmann::json& args);
// One send of a "sends" argument: "<bus> <level> dB".
std::string send_text(const model::Project& project, const nlohmann::json& send);
// The send text of each entry of a "sends" argument, in order; none when it is not an array.
std::vector<std::string> send_texts(const model::Project& project, const nlohmann::json& sends);

// "<bar>.<beat>.<quarter of a beat>", all from 1, through the project's tempo map.
std::string bar_beat_text(const model::Project& project, double seconds);
std::string bar_beat_text(const tempo::TempoMap& map, double seconds);
// "bar <bar.beat.quarter>" of the time argument `key`; empty when absent.
std::string bar_of(const model::Project& project, const nlohmann::json& args, std::string_view key);
// Every argument in key order as "<key spaced> <value>": the transport's values with two
// decimals and switches as on/off, else with one decimal and lists joined by "/".
std::string settings_list(const nlohmann::json& args, bool transport);
// "<grid>< at strength%>" of the quantize commands.
std::string grid_text(const nlohmann::json& args);

// The number `key` of a result with one decimal, halves away from zero, without a trailing
// ".0"; none when absent, not a number or not finite.
std::optional<std::string> one_decimal(const nlohmann::json& result, const char* key);
// The whole number `key` of a result when it is not negative.
std::optional<std::uint64_t> count_of(const nlohmann::json& result, const char* key);
// The length of the list `key` of a result.
std::optional<std::size_t> length_of(const nlohmann::json& result, const char* key);

// A result's facts in order, joined by " \u00b7 ".
class FactList {
 public:
  void add(std::string fact);
  // `before` + the value + `after`; nothing without a value.
  void add(const std::optional<std::string>& value, std::string_view before, std::string_view after);
  std::string text() const;

 private:
  std::vector<std::string> facts_;
};

}  // namespace step_text
