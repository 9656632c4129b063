#pragma once
// A time range of a track to bring into view with its take lanes open.

#include <string>

namespace app::takes_ui {

// Seconds.
struct TakeReveal {
  std::string track;
  double start = 0;
  double end = 0;
};

}  // namespace app::takes_ui
