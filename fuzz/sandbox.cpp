#include "fuzz/sandbox.h"

#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace fuzz {

void use_sandbox_folders() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tembrix-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) abort();
  const std::filesystem::path root = pattern;
  for (const char* sub : {"settings", "library", "trash", "home"})
    std::filesystem::create_directories(root / sub);
  setenv("TEMBRIX_SETTINGS_DIR", (root / "settings").c_str(), 1);
  setenv("TEMBRIX_LIBRARY_DIR", (root / "library").c_str(), 1);
  setenv("TEMBRIX_TRASH_DIR", (root / "trash").c_str(), 1);
  setenv("HOME", (root / "home").c_str(), 1);
  std::filesystem::current_path(root);
}

bool stays_in_sandbox(const nlohmann::json& args) {
  if (args.is_string()) {
    const std::string& text = args.get_ref<const std::string&>();
    return !text.starts_with('/') && !text.starts_with('~') && text.find("..") == std::string::npos &&
           text.find('$') == std::string::npos;
  }
  if (args.is_object() || args.is_array()) {
    for (const auto& item : args.items()) {
      if (!stays_in_sandbox(nlohmann::json(item.key())) || !stays_in_sandbox(item.value())) return false;
    }
  }
  return true;
}

}  // namespace fuzz
