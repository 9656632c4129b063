// Imported audio files come from anywhere: any bytes must decode or be refused with a
// message, never crash or hang the program.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/media/load.h"
#include "fuzz/entries.h"
#include "fuzz/sandbox.h"

namespace fuzz {

void audio_import(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = use_sandbox_folders() / "input.bin";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  util::Result<media::Loaded> loaded = media::load(file, 48000);
  if (!loaded && loaded.error().empty()) std::abort();  // a refusal must say why
  if (loaded && loaded->audio->channels.empty()) std::abort();
}

}  // namespace fuzz
