#include "engine/engine/time_args.h"

#include <nlohmann/json.hpp>

namespace timeline_cmds {

util::Result<nlohmann::json> time_range(engine::Engine& engine, const nlohmann::json& args) {
  (void)engine;
  return args;
}

}  // namespace timeline_cmds
