#pragma once
// The context key hints of the status strip: what the keys do for what is selected now.

#include <optional>
#include <string>
#include <vector>

namespace app::app {

struct App;

struct KeyHint {
  std::vector<std::string> keys;
  std::string text;
};

struct HintStrip {
  std::optional<std::string> title;
  std::vector<KeyHint> hints;
};

// Main thread. Reads the selection against the current snapshot.
HintStrip hint_strip(const App& app);

}  // namespace app::app
