// The plugins folder is known with or without the sandbox: Plugin Studio writes its projects
// there even in a build that cannot run them.

#include <cstdlib>

#include "community/host.h"
#include "engine/platform/folders.h"

namespace community {

std::filesystem::path plugins_dir() {
  if (const char* dir = std::getenv("TEMBRIX_PLUGINS_DIR")) return std::filesystem::path(dir);
  return platform::library_dir() / "Plugins";
}

}  // namespace community
