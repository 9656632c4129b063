#include "video/lib/timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tembrix_video::timecode {

std::string frames_to_tc(std::int64_t frames, bool drop_frame, double fps) {
  const std::int64_t base = std::max<std::int64_t>(std::isfinite(fps) ? std::llround(fps) : 30, 1);
  std::int64_t f = std::max<std::int64_t>(frames, 0);
  if (drop_frame && (base == 30 || base == 60)) {
    const std::int64_t drop = base / 15;  // 2 at 30, 4 at 60
    const std::int64_t per_minute = base * 60 - drop;
    const std::int64_t per_ten = base * 600 - drop * 9;
    const std::int64_t tens = f / per_ten, rest = f % per_ten;
    f += drop * 9 * tens + (rest > drop ? drop * ((rest - drop) / per_minute) : 0);
  }
  const std::int64_t ff = f % base, seconds = f / base;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld",
                static_cast<long long>((seconds / 3600) % 24), static_cast<long long>((seconds / 60) % 60),
                static_cast<long long>(seconds % 60), static_cast<long long>(ff));
  return text;
}

}  // namespace tembrix_video::timecode
