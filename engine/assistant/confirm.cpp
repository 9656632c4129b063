/*
 * Decides from a command's file record and the step's arguments whether the user must confirm
 * first. Paths are compared as text without touching the disk, so a target need not exist yet.
 */
#include "engine/assistant/confirm.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"

namespace assistant {

namespace {

// An explicit destination that is not inside the project's own folder.
bool outside_project(const nlohmann::json& args, std::string_view key, const model::Project& project) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string() || it->get<std::string>().empty()) return false;
  const std::filesystem::path target = std::filesystem::path(it->get<std::string>()).lexically_normal();
  // Without a project folder, or with a relative target, nothing shows that the target lies
  // inside, so the step counts as outside.
  if (!project.path || !target.is_absolute()) return true;
  const std::filesystem::path root = std::filesystem::path(*project.path).lexically_normal();
  const std::filesystem::path rel = target.lexically_relative(root);
  // For the root "/p/song", "/p/song/a.wav" gives "a.wav" and is inside, while "/p/song/../x.wav"
  // gives "../x.wav" and is outside. An empty result means that no relative path exists.
  return rel.empty() || *rel.begin() == "..";
}

}  // namespace

bool needs_confirmation(const commands::Command* command, const nlohmann::json& args,
                        const model::Project& project) {
  if (command == nullptr) return false;
  switch (command->files) {
    case commands::Files::project:
      return false;
    case commands::Files::outside:
      return true;
    case commands::Files::at_path:
      return outside_project(args, "path", project);
    case commands::Files::at_path_or_dir:
      return outside_project(args, "path", project) || outside_project(args, "dir", project);
    case commands::Files::on_confirm:
      return args.is_object() && args.contains("confirm") && args["confirm"] == true;
  }
  return false;
}

const commands::Command* command_record(const engine::Engine& engine, std::string_view name) {
  const auto& table = engine.services().commands;
  return table != nullptr ? table->find(name) : nullptr;
}

}  // namespace assistant
