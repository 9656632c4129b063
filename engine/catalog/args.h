#pragma once
// The readers of command arguments every command uses, so that a missing or mistyped argument
// reads the same to the user whatever command it was given to. Arguments that are not a JSON
// object (null for a command sent without any) have no members. An argument of another JSON
// type than the one asked for counts as absent; a NaN (only reachable from code, never from
// JSON text) is no number, so none ever reaches the document.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/param_spec.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace commands {

// The member `key`, or null when absent or the arguments are no object.
const nlohmann::json* arg_member(const nlohmann::json& args, std::string_view key);

// How a text argument that holds nothing reads.
enum class Blank {
  counts,        // the empty text is a text
  empty_absent,  // the empty text counts as absent
  absent,        // a text of nothing but spaces counts as absent
};

// A text argument.
std::optional<std::string> arg_str(const nlohmann::json& args, std::string_view key,
                                   Blank blank = Blank::counts);
// A number argument of any kind, as a double.
std::optional<double> arg_f64(const nlohmann::json& args, std::string_view key);
// A whole number of at least 0, however it is written (JSON has one kind of number: 4 and 4.0
// alike); none for a negative, fractional or non-finite number or anything else. A value past
// the type's range reads as its largest.
std::optional<std::uint64_t> arg_whole(const nlohmann::json& args, std::string_view key);
// Only a JSON boolean counts; the text "true" is absent.
std::optional<bool> arg_bool(const nlohmann::json& args, std::string_view key);

// The member's text (the empty text too); else "missing '<key>'".
util::Result<std::string> req_str(const nlohmann::json& args, std::string_view key);

// The member's number of any kind as a double; else "missing number '<key>'". A number written
// as text does not count.
util::Result<double> req_f64(const nlohmann::json& args, std::string_view key);

// The optional "params" map: nullopt when absent or null; a map of name -> value (numbers,
// booleans as 1/0, and texts that a device family names a number for: Vocal Tune's, the vocal
// rhythm devices', the vocoder's and Chop's choice words, then Tide's texts, whatever the
// device); or the first problem in the byte order of the names.
util::Result<std::optional<dsp::ParamMap>> arg_params(const nlohmann::json& args);

// The optional "params" map of a built-in device of `type`: as arg_params, but where its registry
// row reads texts by its own rows, they are read so, and a name those rows lack is refused
// whatever its value ("Videz has no parameter '<name>'").
util::Result<std::optional<dsp::ParamMap>> device_params(std::string_view type, const nlohmann::json& args);

// The optional "notes" selection of note indexes: nullopt when absent or not an array (every
// note), else the unsigned integers in it without repeats (other elements are skipped).
std::optional<std::set<std::uint64_t>> arg_notes(const nlohmann::json& args);

// The text items of a JSON list, in order; items of other types (and a value that is no list)
// give nothing.
std::vector<std::string> json_strings(const nlohmann::json& list);

}  // namespace commands
