#pragma once
// The status strip's context key hints as drawn: a title and rows of keys and verbs
// (app/app/hints.h picks them for what the user is doing now).

#include <string>
#include <vector>

namespace app::app {

struct HintRow {
  std::vector<std::string> keys;  // key caps or gestures ("Ctrl", "Click", "Space"); may be empty
  std::string verb;
};

struct HintStrip {
  std::string title;  // may be empty
  std::vector<HintRow> rows;
};

}  // namespace app::app
