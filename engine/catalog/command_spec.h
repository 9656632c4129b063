#pragma once
// One entry of the command catalogue and the builders every entry is made with. The catalogue
// is what outside agents and the assistant read to learn which commands exist and which JSON
// arguments they take; the command table serves it, and each handler checks its own arguments.

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/model/cmd_spec.h"

namespace commands {

// {"type": type, "description": description}; an empty description is kept as "".
nlohmann::json schema_prop(std::string_view type, std::string_view description);

// The entry with the argument schema built from its property schemas (an empty object for a
// command without arguments) and its required names in the order given.
CmdSpec schema_object(std::string_view name, std::string_view description, nlohmann::json properties,
                      std::initializer_list<std::string_view> required, bool read_only);

// A list of MIDI notes: {"type": "array", "items": note object}, shared by the entries that
// take whole notes. Each call builds a new value.
nlohmann::json note_list_schema();

// The served form of an entry: {"description", "name", "read_only", "schema"}, or its tool form
// where the entry asks for it.
nlohmann::json spec_json(const CmdSpec& spec);

// An entry as a model's tool: {"description", "input_schema", "name"}.
nlohmann::json command_spec_to_tool(CmdSpec spec);

}  // namespace commands
