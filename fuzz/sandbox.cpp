/*
 * Builds one scratch folder per process, steers the program into it through environment variables
 * and the working folder, and removes it at exit. The first call to use_sandbox_folders does the
 * work, so it has to come before code that reads those variables. stays_in_sandbox is separate: it
 * judges the text of arguments and touches no files.
 */
#include "fuzz/sandbox.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/platform/private_file.h"

namespace fuzz {

namespace {

std::filesystem::path g_root;

void remove_root() {
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(ignored), ignored);
  std::filesystem::remove_all(g_root, ignored);
}

std::filesystem::path make_root() {
  util::Result<std::filesystem::path> own = platform::private_temp_dir();
  if (!own) abort();
  // mkdtemp rewrites the X's in place, so pattern holds the real path afterwards.
  std::string pattern = (*own / "fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) abort();
  g_root = pattern;
  for (const char* sub : {"settings", "library", "trash", "home"})
    std::filesystem::create_directories(g_root / sub);
  setenv("TEMBRIX_SETTINGS_DIR", (g_root / "settings").c_str(), 1);
  setenv("TEMBRIX_LIBRARY_DIR", (g_root / "library").c_str(), 1);
  setenv("TEMBRIX_TRASH_DIR", (g_root / "trash").c_str(), 1);
  setenv("HOME", (g_root / "home").c_str(), 1);
  std::filesystem::current_path(g_root);
  // Registered before any engine or server of the caller's is made, so those are gone first.
  std::atexit(remove_root);
  return g_root;
}

}  // namespace

const std::filesystem::path& use_sandbox_folders() {
  static const std::filesystem::path root = make_root();
  return root;
}

bool stays_in_sandbox(const nlohmann::json& args) {
  if (args.is_string()) {
    const std::string& text = args.get_ref<const std::string&>();
    return !text.starts_with('/') && !text.starts_with('~') && text.find("..") == std::string::npos &&
           text.find('$') == std::string::npos;
  }
  if (args.is_object() || args.is_array()) {
    // Keys are tested like values; for an array, key() is the index as text, such as "0", which
    // passes.
    for (const auto& item : args.items()) {
      if (!stays_in_sandbox(nlohmann::json(item.key())) || !stays_in_sandbox(item.value())) return false;
    }
  }
  return true;
}

}  // namespace fuzz
