#pragma once
// What an engine needs from the layers above it, given at creation: the command table and the
// hooks higher modules answer. Each engine holds its own, so two engines in one process (a
// scratch engine, a test) never share them. An empty field means the engine goes without:
// every command is unknown without a table.

#include <memory>

namespace commands {
class CommandTable;
}

namespace engine {

struct EngineServices {
  std::shared_ptr<const commands::CommandTable> commands;
};

}  // namespace engine
