#pragma once
// A point in a hosted plugin's window, as the preset browse recipes keep it.

namespace presets::browse {

struct Pt {
  float x = 0.0f;
  float y = 0.0f;

  bool operator==(const Pt&) const = default;
};

}  // namespace presets::browse
