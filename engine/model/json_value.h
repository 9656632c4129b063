#pragma once
// The value form of the document's records: the same keys, values and left-out keys as the
// file, as an in-memory JSON value whose members are in byte order of their keys. Commands
// answer with it. Includes nlohmann: for command sources, not for widely included headers.

#include <nlohmann/json.hpp>

#include "engine/model/records_codec.h"

namespace model {

// Any record of the document (a project, track, clip, device, marker...).
template <class T>
nlohmann::json to_json(const T& record) {
  return codec::to_value(record);
}

// Reads a record from a value by the same rules as from text (errors without a position).
template <class T>
util::Result<T> from_json(const nlohmann::json& value) {
  return codec::from_value<T>(value);
}

inline nlohmann::json track_json(const Track& track) { return codec::to_value(track); }

}  // namespace model
