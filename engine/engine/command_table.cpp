/*
 * Builds command lists and the table that finds a record by name or alias. make checks the records
 * one by one while filling an index of positions, then moves the list in; the first bad record
 * ends it with an error and no table.
 */
#include "engine/engine/command_table.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/dsp/videz/legacy.h"

namespace commands {

// Takes `more` by value and moves its records out, so a caller that passes an lvalue pays for a
// copy.
void append(CommandList& list, CommandList more) {
  list.reserve(list.size() + more.size());
  for (Command& c : more) list.push_back(std::move(c));
}

std::vector<CmdSpec> specs_of(const CommandList& list) {
  std::vector<CmdSpec> out;
  out.reserve(list.size());
  for (const Command& c : list) out.push_back(c.spec);
  return out;
}

// The reference points into the list's own storage: adding records to the list afterwards can
// invalidate it. A missing name throws, as it is a programming error and not user input.
Command& record(CommandList& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Command& c) { return c.spec.name == name; });
  if (it == list.end()) throw std::logic_error("no command '" + std::string(name) + "' in the list");
  return *it;
}

util::Error unknown_command(std::string_view name) {
  // An unknown name among the sampled-instrument commands is given bare, as those commands word it.
  if (name.starts_with("sampled_")) return util::fail("unknown command " + std::string(name));
  // A former Videz name is answered as the Videz commands answer its current one.
  if (const std::optional<std::string> current = dsp::videz::legacy::command(name))
    return util::fail("unknown command '" + *current + "'");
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
    // Names and aliases share one index, so an alias may not equal any command's name, its own
    // included.
    if (!table->index_.emplace(name, i).second) return util::fail("command '" + name + "' is listed twice");
    for (const std::string& alias : c.aliases) {
      if (!table->index_.emplace(alias, i).second) {
        return util::fail("alias '" + alias + "' of '" + name + "' is taken");
      }
    }
  }
  // The index holds positions, not pointers, so it stays right after this move.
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
