#pragma once
// The records of editor driving and the reading of the window driver's replies: a capture
// (EditorShot), a recognised text line (TextBox), and text recognition of a PNG image.
// The editor operations themselves are host::Plugin's (host/plugin.h).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace host::editor {

// One capture of a plugin editor. Serialised as {"width", "height", "points_w",
// "points_h", "method", "blank"}; the PNG travels beside the record, never inside it.
struct EditorShot {
  std::vector<std::uint8_t> png;  // with an alpha channel, width by height pixels
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double points_w = 0;  // the editor view in points; pixels per point = width / points_w
  double points_h = 0;
  std::string method;  // "views" (our components painted) or "window" (the window's pixels)
  bool blank = false;  // brightness spread below 1.5 or opaque share below 0.05
};

// One line of recognised text; x, y, w, h are fractions 0..1 of the image from its top-left.
struct TextBox {
  std::string text;
  float x = 0, y = 0, w = 0, h = 0;
  float conf = 0;  // 0..1
};

// Written with the keys in their order: a shot's as listed above, a box's "text", "x", "y",
// "w", "h", "conf".
nlohmann::ordered_json to_json(const EditorShot& shot);
nlohmann::ordered_json to_json(const TextBox& box);
// All six keys required, others ignored; "width" and "height" integers 0..4294967295.
util::Result<EditorShot> read_shot(const nlohmann::json& value);
// "text", "x", "y", "w", "h" required, "conf" optional (0).
util::Result<TextBox> read_text_box(const nlohmann::json& value);
util::Result<std::vector<TextBox>> read_text_boxes(const nlohmann::json& value);
// A JSON text of text boxes, invalid UTF-8 mended; a key given twice in a box is an error.
util::Result<std::vector<TextBox>> parse_text_boxes(std::string_view text);

// A reply of the window driver: the value, or the error it states: {"ok": false, "error"}
// gives the error text ("the window driver refused" without one); text that is not JSON
// gives "bad reply from the window driver: <message>".
util::Result<nlohmann::json> driver_reply(std::string_view text);

// Text recognition of a PNG image, on the calling thread. None when the recogniser's answer
// cannot be read; an empty list when it found nothing.
std::optional<std::vector<TextBox>> ocr_png(std::span<const std::uint8_t> png);

}  // namespace host::editor
