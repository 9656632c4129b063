#include "program/capture/demo_folder.h"

#include <cstdlib>
#include <system_error>

#include "headless/demo/demo_song.h"

namespace app::capture {

namespace fs = std::filesystem;

fs::path demo_folder(std::string_view name) {
  std::error_code ec;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
    const fs::path dir = fs::path(run) / name;
    fs::create_directories(dir, ec);
    if (!ec) return dir;
  }
  // This user's private temporary folder, the same on every run, so what a demo made is reused
  // rather than left behind once a run.
  auto own = ::app::demo::private_temp_folder(name, "");
  return own ? *own : fs::path();
}

}  // namespace app::capture
