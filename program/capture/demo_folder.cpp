#include "program/capture/demo_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace app::capture {

namespace fs = std::filesystem;

fs::path demo_folder(std::string_view name) {
  std::error_code ec;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
    const fs::path dir = fs::path(run) / name;
    fs::create_directories(dir, ec);
    if (!ec) return dir;
  }
  const fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return {};
  std::string templ = (tmp / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(templ.data()) == nullptr) return {};
  return templ;
}

}  // namespace app::capture
