#include "engine/engine/command_table.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace commands {

void append(CommandList& list, CommandList more) {
  list.reserve(list.size() + more.size());
  for (Command& c : more) list.push_back(std::move(c));
}

CommandList with_handler(std::vector<CmdSpec> specs, Handler handler) {
  CommandList out;
  out.reserve(specs.size());
  for (CmdSpec& spec : specs) {
    Command c;
    c.spec = std::move(spec);
    c.handler = handler;
    out.push_back(std::move(c));
  }
  return out;
}

CommandList routed(std::vector<CmdSpec> specs, std::initializer_list<Route> routes) {
  CommandList out = with_handler(std::move(specs), nullptr);
  for (const Route& route : routes) {
    Command& c = record(out, route.name);
    c.handler = route.handler;
    c.files = route.files;
    c.describe = route.describe;
    c.describe_run = route.describe_run;
    c.feature = route.feature;
    c.reach = route.reach;
  }
  return out;
}

CommandList named(const std::vector<CmdSpec>& specs, std::span<const Route> routes) {
  CommandList out;
  out.reserve(routes.size());
  for (const Route& route : routes) {
    auto spec =
        std::find_if(specs.begin(), specs.end(), [&](const CmdSpec& s) { return s.name == route.name; });
    if (spec == specs.end()) throw std::logic_error("no entry '" + std::string(route.name) + "' in the list");
    Command c;
    c.spec = *spec;
    c.handler = route.handler;
    c.files = route.files;
    c.describe = route.describe;
    c.describe_run = route.describe_run;
    c.feature = route.feature;
    c.reach = route.reach;
    out.push_back(std::move(c));
  }
  return out;
}

CommandList named(const std::vector<CmdSpec>& specs, std::initializer_list<Route> routes) {
  return named(specs, std::span<const Route>(routes.begin(), routes.size()));
}

CommandList with_schemas(const std::vector<CmdSpec>& specs, CommandList records) {
  for (Command& c : records) {
    auto spec =
        std::find_if(specs.begin(), specs.end(), [&](const CmdSpec& s) { return s.name == c.spec.name; });
    if (spec == specs.end()) throw std::logic_error("no entry '" + c.spec.name + "' in the list");
    c.spec = *spec;
  }
  return records;
}

std::vector<CmdSpec> specs_of(const CommandList& list) {
  std::vector<CmdSpec> out;
  out.reserve(list.size());
  for (const Command& c : list) out.push_back(c.spec);
  return out;
}

Command& record(CommandList& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Command& c) { return c.spec.name == name; });
  if (it == list.end()) throw std::logic_error("no command '" + std::string(name) + "' in the list");
  return *it;
}

util::Error unknown_command(std::string_view name) {
  return util::fail("unknown command '" + std::string(name) + "'");
}

util::Result<TablePtr> CommandTable::make(CommandList commands) {
  auto table = std::make_shared<CommandTable>();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command& c = commands[i];
    const std::string& name = c.spec.name;
    if (name.empty()) return util::fail("command " + std::to_string(i) + " has no name");
    if (!c.spec.schema.is_object()) return util::fail("command '" + name + "' has no schema");
    if (c.handler == nullptr) return util::fail("command '" + name + "' has no handler");
    if (!table->index_.emplace(name, i).second) return util::fail("command '" + name + "' is listed twice");
    for (const std::string& alias : c.aliases) {
      if (!table->index_.emplace(alias, i).second) {
        return util::fail("alias '" + alias + "' of '" + name + "' is taken");
      }
    }
  }
  table->commands_ = std::move(commands);
  return TablePtr(std::move(table));
}

const Command* CommandTable::find(std::string_view name) const noexcept {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &commands_[it->second];
}

std::vector<CmdSpec> CommandTable::specs() const {
  std::vector<CmdSpec> out;
  out.reserve(commands_.size());
  for (const Command& c : commands_) out.push_back(c.spec);
  return out;
}

}  // namespace commands
