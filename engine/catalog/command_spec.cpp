/*
 * Builds the JSON argument schemas of catalogue entries and turns finished entries into the form
 * they are served in. schema_prop describes one argument, schema_object closes a set of them into
 * an entry's schema, and spec_json later picks between the model codec's form and the tool form.
 * Nothing is shared between calls.
 */
#include "engine/catalog/command_spec.h"

#include "engine/model/outside_records_codec.h"

namespace commands {

using Json = nlohmann::json;

Json schema_prop(std::string_view type, std::string_view description) {
  return Json{{"type", type}, {"description", description}};
}

CmdSpec schema_object(std::string_view name, std::string_view description, Json properties,
                      std::initializer_list<std::string_view> required, bool read_only) {
  // A null value would otherwise be served as "properties": null; likewise the names below start
  // as an array so that an empty list gives [] and not null.
  if (properties.is_null()) properties = Json::object();
  Json names = Json::array();
  for (std::string_view r : required) names.push_back(r);
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(names);
  // Tells callers that no other argument names are accepted. Nothing here enforces it.
  schema["additionalProperties"] = false;
  return CmdSpec{std::string(name), std::string(description), std::move(schema), read_only};
}

Json note_list_schema() {
  Json props = Json::object();
  props["pitch"] = schema_prop("integer", "MIDI note 0–127 (60 = middle C)");
  props["velocity"] = schema_prop("integer", "1–127");
  props["start"] = schema_prop("number", "Beats from clip start");
  props["length"] = schema_prop("number", "Beats");
  props["bend"] = schema_prop("array",
                              "Optional per-note pitch bend: [[beats from the note's start, semitones], ...] "
                              "joined by lines, e.g. [[0,-2],[0.25,0]] scoops up into the note. Followed by "
                              "the Tide synth.");
  props["pressure"] = schema_prop("array",
                                  "Optional per-note pressure curve [[beats, 0-1], ...] (Tide source "
                                  "note_pressure): a swell on one note.");
  props["slide"] =
      schema_prop("array", "Optional per-note slide curve [[beats, 0-1], ...] (Tide source note_slide).");
  Json item = Json::object();
  item["type"] = "object";
  item["properties"] = std::move(props);
  // Velocity and the three curves may be left out of a note.
  item["required"] = Json::array({"pitch", "start", "length"});
  return Json{{"type", "array"}, {"items", std::move(item)}};
}

Json spec_json(const CmdSpec& spec) {
  if (spec.tool_form) return command_spec_to_tool(spec);
  return model::codec::to_value(spec);
}

// Takes the entry by value so its texts can be moved out; spec_json passes a copy and its own
// entry stays whole. The read_only flag is not carried over.
Json command_spec_to_tool(CmdSpec spec) {
  return Json{{"name", std::move(spec.name)},
              {"description", std::move(spec.description)},
              {"input_schema", std::move(spec.schema)}};
}

}  // namespace commands
