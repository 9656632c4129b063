#pragma once
// The shorthands catalogue entries are written with, and texts several entries share. A record
// that writes its schema opens the namespace inside its function (`using namespace schema;`).

#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/catalog/command_spec.h"

namespace commands::schema {

using Json = nlohmann::json;

// Plain property schemas {"type", "description"}.
inline Json str(std::string_view d = "") { return schema_prop("string", d); }
inline Json num(std::string_view d = "") { return schema_prop("number", d); }
inline Json integer(std::string_view d = "") { return schema_prop("integer", d); }
inline Json boolean(std::string_view d = "") { return schema_prop("boolean", d); }
inline Json array(std::string_view d = "") { return schema_prop("array", d); }
inline Json object(std::string_view d = "") { return schema_prop("object", d); }

// A property schema with more than type and description.
inline Json with(Json prop, std::string_view key, Json value) {
  prop[std::string(key)] = std::move(value);
  return prop;
}

// The properties of an entry: {name: schema, ...}. Written out as pairs in the order the
// entry adds them (the JSON itself keeps its keys sorted).
struct Prop {
  std::string_view name;
  Json schema;
};
inline Json props(std::initializer_list<Prop> list) {
  Json out = Json::object();
  for (const Prop& p : list) out[std::string(p.name)] = p.schema;
  return out;
}
inline Json none() { return Json::object(); }

// A property schema that allows only `values`.
inline Json with_enum(Json prop, std::initializer_list<const char*> values) {
  Json list = Json::array();
  for (const char* v : values) list.push_back(v);
  return with(std::move(prop), "enum", std::move(list));
}

// Texts several entries share.
inline constexpr std::string_view k_track_or_master = "A track id or track name, or \"master\".";
inline constexpr std::string_view k_clip_id = "Clip id.";

}  // namespace commands::schema
