#include "program/capture/screenshot.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/util/ascii.h"

namespace app::capture {

util::Status write_image(const std::string& path, const shell::Image& image) {
  if (!shell::image_buffer_ok(image) || image.width == 0 || image.height == 0)
    return util::fail("bad image buffer");
  const std::string ext = util::ascii_lower(std::filesystem::path(path).extension().string());
  const int w = image.width, h = image.height;
  int ok = 0;
  if (ext == ".png")
    ok = stbi_write_png(path.c_str(), w, h, 4, image.rgba.data(), w * 4);
  else if (ext == ".bmp")
    ok = stbi_write_bmp(path.c_str(), w, h, 4, image.rgba.data());
  else if (ext == ".tga")
    ok = stbi_write_tga(path.c_str(), w, h, 4, image.rgba.data());
  else if (ext == ".jpg" || ext == ".jpeg")
    ok = stbi_write_jpg(path.c_str(), w, h, 4, image.rgba.data(), 92);
  else
    return util::fail("the file name " + path + " names no image format (use .png)");
  if (ok == 0) return util::fail("could not write " + path);
  return {};
}

void write_screenshot(const std::string& path, const shell::Image& image, std::atomic<bool>& done) {
  if (auto written = write_image(path, image); written) {
    std::printf("wrote %s (%dx%d)\n", path.c_str(), image.width, image.height);
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "tembrix: screenshot: %s\n", written.error().c_str());
  }
  done.store(true);
}

}  // namespace app::capture
