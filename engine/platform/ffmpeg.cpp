#include "engine/platform/ffmpeg.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {
namespace {

#define TEMBRIX_FFMPEG_TEXT(x) #x
#define TEMBRIX_FFMPEG_NUMBER(x) TEMBRIX_FFMPEG_TEXT(x)
#ifdef __APPLE__
#define TEMBRIX_FFMPEG_SONAME(base, major) "lib" base "." TEMBRIX_FFMPEG_NUMBER(major) ".dylib"
#else
#define TEMBRIX_FFMPEG_SONAME(base, major) "lib" base ".so." TEMBRIX_FFMPEG_NUMBER(major)
#endif

enum FfmpegLibrary { avutil, swresample, swscale, avcodec, avformat, library_count };

// In the order they stand on one another. The sonames carry the major versions of the headers
// the build compiled against, whose layouts and signatures the table assumes.
const char* const k_ffmpeg_sonames[library_count] = {
    TEMBRIX_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    TEMBRIX_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    TEMBRIX_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    TEMBRIX_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    TEMBRIX_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

AvFunctions g_ffmpeg_functions;
std::string g_ffmpeg_failure;  // empty when the table is complete

std::string ffmpeg_unavailable(const std::string& reason) {
  return "FFmpeg is not available (" + reason + ")";
}

std::string ffmpeg_loader_reason(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? text : fallback;
}

// Fills a table of its own and publishes it whole, so a failure part way leaves none of it.
std::string ffmpeg_load() {
  void* handles[library_count] = {};
  for (int lib = 0; lib < library_count; ++lib) {
    const char* name = k_ffmpeg_sonames[lib];
    if (lib == avformat) {
      if (const char* other = std::getenv("TEMBRIX_LIBAVFORMAT"); other != nullptr && *other != '\0')
        name = other;
    }
    // Lazy binding: only the functions FFmpeg itself reaches are bound. Kept out of the global
    // symbol space, so nothing else loaded later binds to these by chance. Never closed.
    handles[lib] = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (handles[lib] == nullptr) return ffmpeg_unavailable(ffmpeg_loader_reason(name));
  }
  AvFunctions table;
#define TEMBRIX_FFMPEG_LOOK_UP(library, name)                                          \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(handles[library], #name)); \
  if (table.name == nullptr)                                                           \
    return ffmpeg_unavailable(std::string(k_ffmpeg_sonames[library]) + " has no " #name);
  TEMBRIX_FFMPEG_FUNCTIONS(TEMBRIX_FFMPEG_LOOK_UP)
#undef TEMBRIX_FFMPEG_LOOK_UP
  g_ffmpeg_functions = table;
  return {};
}

}  // namespace

util::Status open_av() {
  static std::once_flag once;
  std::call_once(once, [] { g_ffmpeg_failure = ffmpeg_load(); });
  if (!g_ffmpeg_failure.empty()) return util::fail(g_ffmpeg_failure);
  return {};
}

const AvFunctions& av() { return g_ffmpeg_functions; }

}  // namespace platform
