#pragma once
// JSON readers and writers of the kit records, for the Breaker sources that parse state and
// pack texts themselves. Readers throw ReadError with the reader's message.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/breaker/kit/manifest.h"

namespace dsp::breaker::kit::json {

struct ReadError : std::runtime_error {
  explicit ReadError(const std::string& message, std::vector<const nlohmann::json*> records = {})
      : std::runtime_error(message), where(std::move(records)) {}
  std::vector<const nlohmann::json*> where;  // the records being read when it arose, innermost last
};

// The error's text followed by " at line <l> column <c>", the place in `text` where the
// innermost record being read that `root` (parsed from `text`) holds ends; the text alone when
// no such place is known.
std::string error_at(const ReadError& error, std::string_view text, const nlohmann::json& root);

// What the top-level value of a text is read as: a kit manifest, a Breaker device state, or a
// list of records (sample assignments, pack records).
enum class Root { manifest, state, list };

// Parses text as one JSON value, refusing a key given twice in a record object (the root
// unless it is a list, and the records of the record lists the root's kind holds); maps, and
// values under keys a record does not know, keep the last value.
nlohmann::json parse_strict(std::string_view text, Root root);

Manifest manifest_from(const nlohmann::json& v);
Assign assign_from(const nlohmann::json& v);
nlohmann::ordered_json assign_to(const Assign& a);

// Typed pieces shared by other readers.
std::string text_from(const nlohmann::json& v, std::string_view what);
uint64_t u64_from(const nlohmann::json& v, std::string_view what);
double number_from(const nlohmann::json& v, std::string_view what);
Settings settings_from(const nlohmann::json& v);
std::string type_name(const nlohmann::json& v);
// A record given as an object, or as an array of its values in the order of `keys` (values
// left off at the end are absent; fewer than `required` or more than there are keys fail); the
// array form is rewritten as an object in `scratch`.
const nlohmann::json& record_object(const nlohmann::json& v, std::string_view record, nlohmann::json& scratch,
                                    std::initializer_list<std::string_view> keys, std::size_t required);

}  // namespace dsp::breaker::kit::json
