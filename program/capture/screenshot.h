#pragma once
// Writing the captured window to an image file.

#include <atomic>
#include <string>

#include "app/kit/shell/shell.h"
#include "engine/util/result.h"

namespace app::capture {

// Writes a captured image to `path` in the format its extension names (png, bmp, tga, jpg).
// Errors: "bad image buffer", or the save error.
util::Status write_image(const std::string& path, const shell::Image& image);
// The screenshot writer: "wrote <path> (<w>x<h>)" on standard output, or "tembrix:
// screenshot: <error>" on standard error; then `done` is set.
void write_screenshot(const std::string& path, const shell::Image& image, std::atomic<bool>& done);

// For a screenshot run, before its first picture: the PNGs this process writes from then on
// have unfiltered rows and zlib's fastest level. The same pixels in a file 10-35 % larger,
// written five times faster (on a 1600 x 1000 window the writer's choice of a row filter and
// the default level took a sixth of a run). Call it before other threads write PNGs.
void write_pictures_fast();

}  // namespace app::capture
