#include "engine/assistant/confirm.h"

#include <array>
#include <filesystem>
#include <string>

#include "engine/model/project.h"

namespace assistant {

namespace {

// Commands that delete, move or write files outside the project folder whatever arguments
// they carry.
constexpr std::array<std::string_view, 13> k_outside_files = {
    "project_trash",     "template_trash",   "template_save",        "project_duplicate", "project_rename",
    "project_save_as",   "fx_preset_save",   "fx_preset_delete",     "fx_preset_rename",  "synth_preset_save",
    "videz_preset_save", "breaker_kit_save", "breaker_pack_install",
};

// An explicit destination that is not inside the project's own folder.
bool outside_project(const nlohmann::json& args, std::string_view key, const model::Project& project) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string() || it->get<std::string>().empty()) return false;
  const std::filesystem::path target = std::filesystem::path(it->get<std::string>()).lexically_normal();
  if (!project.path || !target.is_absolute()) return true;
  const std::filesystem::path root = std::filesystem::path(*project.path).lexically_normal();
  const std::filesystem::path rel = target.lexically_relative(root);
  return rel.empty() || *rel.begin() == "..";
}

}  // namespace

bool needs_confirmation(std::string_view name, const nlohmann::json& args, const model::Project& project) {
  for (std::string_view listed : k_outside_files)
    if (name == listed) return true;
  if (name == "project_cleanup")
    return args.is_object() && args.contains("confirm") && args["confirm"] == true;
  if (name == "project_save") return outside_project(args, "path", project);
  if (name == "export_mix" || name == "export_stems" || name == "export_targets")
    return outside_project(args, "path", project) || outside_project(args, "dir", project);
  return false;
}

}  // namespace assistant
