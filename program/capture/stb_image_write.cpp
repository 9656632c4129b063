// The one definition of the PNG writer the screenshot runs use. Its picture data is deflated by
// zlib: the writer's own deflate spent about a third of a screenshot run on a 1600 x 1000 picture,
// zlib's default level takes a seventh of that and writes a smaller file of the same pixels.
#include <zlib.h>

#include <cstdlib>

namespace {

unsigned char* screenshot_png_deflate(unsigned char* data, int size, int* out_size, int /*quality*/) {
  uLongf length = compressBound(static_cast<uLong>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(length));
  if (out == nullptr) return nullptr;
  if (compress2(out, &length, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK) {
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
