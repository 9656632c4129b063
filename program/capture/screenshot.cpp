/*
 * Checks a captured picture, encodes it by file extension and reports the outcome. write_image
 * returns its errors as a status, and write_screenshot turns that into console output before
 * raising a flag for whoever waits on it.
 */
#include "program/capture/screenshot.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/util/ascii.h"

namespace app::capture {

util::Status write_image(const std::string& path, const shell::Image& image) {
  // Comes first because the encoders below read width * height * 4 bytes without knowing the
  // buffer's size.
  if (!shell::image_buffer_ok(image)) return util::fail("bad image buffer");
  // Lower-casing lets "shot.PNG" count as a PNG.
  const std::string ext = util::ascii_lower(std::filesystem::path(path).extension().string());
  if (ext != ".png" && ext != ".bmp" && ext != ".tga" && ext != ".jpg" && ext != ".jpeg")
    return util::fail("the file name " + path + " names no image format (use .png)");
  const int w = image.width, h = image.height;
  // A picture without pixels is a whole buffer, but no image file can hold it.
  if (w == 0 || h == 0)
    return util::fail("the picture is empty (" + std::to_string(w) + "x" + std::to_string(h) +
                      "), nothing written to " + path);
  int ok = 0;
  if (ext == ".png")
    ok = stbi_write_png(path.c_str(), w, h, 4, image.rgba.data(), w * 4);
  else if (ext == ".bmp")
    ok = stbi_write_bmp(path.c_str(), w, h, 4, image.rgba.data());
  else if (ext == ".tga")
    ok = stbi_write_tga(path.c_str(), w, h, 4, image.rgba.data());
  else
    ok = stbi_write_jpg(path.c_str(), w, h, 4, image.rgba.data(), 92);
  // The stb writers return 0 on failure.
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
  // Set after failure too, so a waiter is not left hanging, and last, so the message is already
  // printed.
  done.store(true);
}

}  // namespace app::capture
