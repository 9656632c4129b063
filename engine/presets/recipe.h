#pragma once
// Where things are in a plugin's own editor window for reading and working its preset
// browser, kept per plugin and version, and the names read from that browser. Positions are
// 32-bit fractions 0..1 of the window from its top-left corner.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/browse_point.h"
#include "engine/util/result.h"

namespace presets::browse {

struct Rect {
  float x = 0.0F, y = 0.0F, w = 0.0F, h = 0.0F;
  bool operator==(const Rect&) const = default;
};

struct Recipe {
  std::string plugin;
  std::string version;
  std::optional<Pt> open;    // shows the browser when its list is hidden
  std::optional<Rect> list;  // the list of preset names
  std::optional<Pt> search;  // the browser's search field
  std::optional<Pt> next;
  std::optional<Pt> prev;
  std::optional<Rect> name;   // where the loaded preset's name is shown
  float page_lines = -6.0F;   // wheel amount of one scroll; negative moves to later names
  bool double_click = false;  // rows load with a double click
  std::string source;         // "locator", "assistant" or "imported"
  std::uint64_t at = 0;       // Unix seconds
  bool operator==(const Recipe&) const = default;
};

// One name read from a plugin's browser, the other texts of its row and the page it was on.
struct Named {
  std::string name;
  std::vector<std::string> extras;
  std::uint64_t page = 0;
  bool operator==(const Named&) const = default;
};

// The recipe as a JSON value (members sorted by name, absent points left out).
nlohmann::json recipe_json(const Recipe& r);
// A recipe from a JSON value: missing members take their defaults, unknown ones are skipped.
util::Result<Recipe> recipe_from_json(const nlohmann::json& value);

}  // namespace presets::browse
