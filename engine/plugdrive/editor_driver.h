#pragma once
// Driving a plugin's own editor window: opening it without showing it to the user,
// capturing it, sending it synthetic input and listing its windows. Implemented by the
// plugin kinds that host a native editor; any control thread, never the audio thread.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace plugdrive {

// One text box read from a capture, in the order recognition returned it; x, y, w and h are
// fractions 0..1 of the image, measured from its top-left corner, and conf its confidence.
struct TextBox {
  std::string text;
  double x = 0, y = 0, w = 0, h = 0;
  double conf = 0;
};

// One capture of an editor: the image's size in pixels and in points, how it was taken,
// whether it came out blank, the PNG bytes and the text read from it when asked for.
struct Shot {
  std::uint32_t width = 0, height = 0;
  double points_w = 0, points_h = 0;
  std::string method;
  bool blank = false;
  std::vector<std::uint8_t> png;
  std::optional<std::vector<TextBox>> texts;
};

class EditorDriver {
 public:
  virtual ~EditorDriver() = default;
  virtual util::Status open_quiet(std::string_view title) = 0;
  virtual void close_quiet() = 0;
  virtual util::Result<Shot> capture(bool text_wanted, double scale) = 0;
  // `gesture` and the result are JSON values of the window driver.
  virtual util::Result<nlohmann::json> input(const nlohmann::json& gesture) = 0;
  virtual util::Result<nlohmann::json> windows() = 0;
};

// What an editor's window list says of windows the plugin opened besides its editor: no
// text unless `windows` is an object with a non-empty "stray" list; then "it opened a window
// of its own", the titles when the entries give them, and the likely cause.
std::optional<std::string> stray(const nlohmann::json& windows);

}  // namespace plugdrive
