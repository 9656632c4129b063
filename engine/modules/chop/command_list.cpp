// The chop and salvage commands' records in their served order, and the schema pieces their
// entries share.

#include <initializer_list>
#include <utility>

#include "engine/catalog/command_spec.h"
#include "engine/modules/chop/chop_cmds.h"

namespace chop_cmd {

Json prop(std::string_view type, std::string_view d) { return commands::schema_prop(type, d); }

Json choice(std::string_view d, std::initializer_list<std::string_view> values) {
  Json p = commands::schema_prop("string", d);
  p["enum"] = Json::array();
  for (std::string_view v : values) p["enum"].push_back(v);
  return p;
}

Json props(std::initializer_list<std::pair<std::string_view, Json>> list) {
  Json out = Json::object();
  for (const auto& [name, schema] : list) out[std::string(name)] = schema;
  return out;
}

commands::CommandList command_list() {
  return {chop_record(), chop_slice_record(), chop_audition_record(), chop_describe_record()};
}

}  // namespace chop_cmd

namespace salvage_cmd {

commands::CommandList command_list() { return {salvage_crate_record(), salvage_record()}; }

}  // namespace salvage_cmd
