// The one definition of the PNG writer the screenshot runs use. Its picture data is deflated by
// zlib: the writer's own deflate spent about a third of a screenshot run on a 1600 x 1000 picture,
// zlib's default level takes a seventh of that and writes a smaller file of the same pixels.
#include <zlib.h>

#include <atomic>
#include <cstdlib>

#include "program/capture/screenshot.h"

namespace {

std::atomic<int> g_deflate_level{Z_DEFAULT_COMPRESSION};

unsigned char* screenshot_png_deflate(unsigned char* data, int size, int* out_size, int /*quality*/) {
  uLongf length = compressBound(static_cast<uLong>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(length));
  if (out == nullptr) return nullptr;
  if (compress2(out, &length, data, static_cast<uLong>(size), g_deflate_level.load()) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *out_size = static_cast<int>(length);
  return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS screenshot_png_deflate
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace app::capture {

void write_pictures_fast() {
  stbi_write_force_png_filter = 0;
  g_deflate_level.store(Z_BEST_SPEED);
}

}  // namespace app::capture
