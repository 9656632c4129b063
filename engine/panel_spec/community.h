#pragma once
// The description of a custom device panel, read from a plugin's panel.json, and the checks a
// panel must pass before it is shown: size, widget count, pictures present, parameters bound.
// Pure data; drawing lives with the panel host.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace panel_spec {

// One control of a panel, told by its "type". Coordinates and sizes in panel points, from the
// panel's top left. Optional keys stay empty when absent.
struct Widget {
  enum class Type { knob, slider, toggle, choice, label, value, image, stages };
  Type type = Type::label;
  std::string param;  // knob, slider, toggle, choice, value, stages
  std::string text;   // label
  float x = 0, y = 0;
  float w = 0, h = 0;                // slider, toggle, choice, image, stages
  std::optional<float> size;         // knob (required: its diameter), label, value (text size)
  std::optional<std::string> label;  // knob, toggle
  std::optional<std::string> image;  // knob: a filmstrip picture
  std::optional<unsigned> frames;    // knob: frames of the filmstrip
  std::optional<std::string> color, align;
  std::optional<std::string> thumb;    // slider: picture of the thumb
  std::optional<std::string> on, off;  // toggle: pictures of its two states
  std::vector<std::string> options;    // choice
  std::optional<std::string> src;      // image
  std::vector<std::string> images;     // stages

  // The widget's rectangle; a label or value is the point it is anchored at.
  float right() const noexcept;
  float bottom() const noexcept;
  // Whether the widget drives a parameter.
  bool bound() const noexcept { return type != Type::label && type != Type::image; }
};

struct Spec {
  float width = 0, height = 0;            // "size": [width, height]
  std::optional<std::string> background;  // a picture of the assets folder
  std::optional<std::string> color, accent;
  std::vector<Widget> widgets;
};

// Decodes the root of panel.json. Unknown keys are ignored. The error names the first fault:
// "missing field `<key>`", "unknown variant `<type>`, expected one of `knob`, …", or
// "invalid type: <what was found>, expected <what was wanted>", with the place it was found.
util::Result<Spec> decode(const nlohmann::json& value);
// The same from the file's text ("expected value at line …" for text that is not JSON).
util::Result<Spec> decode_text(std::string_view text);

// Every problem of a decoded panel, empty when it passes: the size (200 to 2400 wide, 120 to
// 1600 tall), at most 256 widgets, each picture it names among `pictures`, a choice with two
// options or more and stages with two images or more, each widget inside the panel, each bound
// parameter among `params`, and a control for each of `params`.
std::vector<std::string> problems(const Spec& spec, const std::vector<std::string>& params,
                                  const std::vector<std::string>& pictures);

// The panel of a plugin without panel.json: its name in capitals as the title, then a knob per
// parameter in rows of up to six, each with the parameter's name and value under it.
Spec automatic(std::string_view plugin_name, const std::vector<std::string>& params);

}  // namespace panel_spec
