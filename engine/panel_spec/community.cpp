/*
 * Turns panel.json into a Spec, checks a Spec against a plugin's parameters and pictures, and
 * builds one without a file. decode_text limits the nesting and parses, then decode reads the tree
 * key by key through Reader and returns at the first fault. problems works the other way: it takes
 * a finished Spec and gathers all it finds as sentences. automatic uses no JSON and lays out its
 * widgets itself. Nothing is kept between calls.
 */
#include "engine/panel_spec/community.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"

namespace panel_spec {

namespace {

using Json = nlohmann::json;
using Type = Widget::Type;

// The order must match Widget::Type: decode_widget casts an index in this list to the enum, and
// type_name casts back. A new type needs its name at the same position.
constexpr std::array<std::string_view, 8> k_types = {"knob",  "slider", "toggle", "choice",
                                                     "label", "value",  "image",  "stages"};
constexpr std::size_t k_max_widgets = 256;

// What a value is, as the error texts name it.
std::string found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return fmt::format("string \"{}\"", v.get<std::string>());
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "null";
  }
}

util::Error invalid(const Json& v, std::string_view wanted, const std::string& at) {
  return util::fail(fmt::format("invalid type: {}, expected {} at {}", found(v), wanted, at));
}

util::Error missing(std::string_view key, const std::string& at) {
  return util::fail(fmt::format("missing field `{}` at {}", key, at));
}

// Readers of one key of an object; `at` names the object in error texts.
class Reader {
 public:
  // Keeps a reference, so the object must outlive the Reader. Callers check is_object first; for
  // other values each key would look absent.
  Reader(const Json& object, std::string at) : o_(object), at_(std::move(at)) {}

  // A null pointer means the key is absent. A key set to JSON null is found, so the typed readers
  // report it as an invalid type instead of treating it as left out.
  const Json* find(std::string_view key) const {
    auto it = o_.find(key);
    return it == o_.end() ? nullptr : &*it;
  }
  // Three outcomes: an error for a wrong type, an empty optional for an absent key, otherwise the
  // value. text and count follow the same scheme.
  util::Result<std::optional<float>> number(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::optional<float>();
    if (!v->is_number()) return invalid(*v, "a number", where(key));
    return std::optional<float>(v->get<float>());
  }
  util::Result<float> required_number(std::string_view key) const {
    auto n = number(key);
    if (!n) return util::fail(n.error());
    if (!*n) return missing(key, at_);
    return **n;
  }
  util::Result<std::optional<std::string>> text(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::optional<std::string>();
    if (!v->is_string()) return invalid(*v, "a string", where(key));
    return std::optional<std::string>(v->get<std::string>());
  }
  util::Result<std::string> required_text(std::string_view key) const {
    auto t = text(key);
    if (!t) return util::fail(t.error());
    if (!*t) return missing(key, at_);
    return std::move(**t);
  }
  // An empty array is accepted here; problems asks for the minimum number of options or images.
  util::Result<std::vector<std::string>> required_texts(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return missing(key, at_);
    if (!v->is_array()) return invalid(*v, "a sequence of strings", where(key));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_string()) return invalid((*v)[i], "a string", fmt::format("{}[{}]", where(key), i));
      out.push_back((*v)[i].get<std::string>());
    }
    return out;
  }
  util::Result<std::optional<unsigned>> count(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::optional<unsigned>();
    // The parser stores whole numbers from 0 up as unsigned, so -1 and 8.0 are both refused.
    if (!v->is_number_unsigned()) return invalid(*v, "an unsigned integer", where(key));
    return std::optional<unsigned>(v->get<unsigned>());
  }

 private:
  std::string where(std::string_view key) const { return at_ + "." + std::string(key); }
  const Json& o_;
  std::string at_;
};

// Unpacks a reader result into `dst`, returning the error from the enclosing function.
#define PANEL_TRY(dst, expr)                                \
  do {                                                      \
    auto panel_try_ = (expr);                               \
    if (!panel_try_) return util::fail(panel_try_.error()); \
    dst = std::move(*panel_try_);                           \
  } while (false)

// Reads the type first, since it decides which other keys are looked at. Keys that belong to
// another type are ignored and their fields keep their defaults.
util::Result<Widget> decode_widget(const Json& v, const std::string& at) {
  if (!v.is_object()) return invalid(v, "a widget map", at);
  const Reader r(v, at);
  const Json* type = r.find("type");
  if (type == nullptr) return missing("type", at);
  if (!type->is_string()) return invalid(*type, "a widget type", at + ".type");
  const std::string name = type->get<std::string>();
  auto it = std::find(k_types.begin(), k_types.end(), name);
  if (it == k_types.end())
    return util::fail(fmt::format("unknown variant `{}`, expected one of `{}` at {}.type", name,
                                  fmt::join(k_types, "`, `"), at));
  Widget w;
  w.type = static_cast<Type>(it - k_types.begin());
  if (w.type == Type::label) {
    PANEL_TRY(w.text, r.required_text("text"));
  } else if (w.type == Type::image) {
    PANEL_TRY(w.src, r.required_text("src"));
  } else {
    PANEL_TRY(w.param, r.required_text("param"));
  }
  // The keys are read in the order the format lists them, so the first fault named is the
  // first of that order: a stages widget's pictures come before its place.
  if (w.type == Type::stages) PANEL_TRY(w.images, r.required_texts("images"));
  PANEL_TRY(w.x, r.required_number("x"));
  PANEL_TRY(w.y, r.required_number("y"));
  // The others have no w and h: a knob is measured by its size, a label or value is a point.
  // Widget::right and Widget::bottom make the same distinction, so change them together.
  const bool boxed = w.type != Type::knob && w.type != Type::label && w.type != Type::value;
  if (boxed) {
    PANEL_TRY(w.w, r.required_number("w"));
    PANEL_TRY(w.h, r.required_number("h"));
  }
  switch (w.type) {
    case Type::knob: {
      // Required for a knob although the field is optional, because right and bottom need the
      // diameter.
      float size = 0;
      PANEL_TRY(size, r.required_number("size"));
      w.size = size;
      PANEL_TRY(w.label, r.text("label"));
      PANEL_TRY(w.image, r.text("image"));
      PANEL_TRY(w.frames, r.count("frames"));
      PANEL_TRY(w.color, r.text("color"));
      break;
    }
    case Type::slider:
      PANEL_TRY(w.thumb, r.text("thumb"));
      PANEL_TRY(w.color, r.text("color"));
      break;
    case Type::toggle:
      PANEL_TRY(w.label, r.text("label"));
      PANEL_TRY(w.on, r.text("on"));
      PANEL_TRY(w.off, r.text("off"));
      break;
    case Type::choice:
      PANEL_TRY(w.options, r.required_texts("options"));
      break;
    case Type::label:
    case Type::value:
      PANEL_TRY(w.size, r.number("size"));
      PANEL_TRY(w.color, r.text("color"));
      PANEL_TRY(w.align, r.text("align"));
      break;
    case Type::image:
    case Type::stages:
      break;
  }
  return w;
}

std::string_view type_name(Type t) { return k_types[static_cast<std::size_t>(t)]; }

}  // namespace

// A knob extends by its size, taken as 0 if unset: x 300 and size 56 give 356. For a label or
// value, size is a text size and must not be added.
float Widget::right() const noexcept {
  if (type == Type::knob) return x + size.value_or(0);
  if (type == Type::label || type == Type::value) return x;
  return x + w;
}

float Widget::bottom() const noexcept {
  if (type == Type::knob) return y + size.value_or(0);
  if (type == Type::label || type == Type::value) return y;
  return y + h;
}

util::Result<Spec> decode(const Json& v) {
  if (!v.is_object()) return invalid(v, "a panel map", "the top");
  const Reader r(v, "the top");
  Spec spec;
  const Json* size = r.find("size");
  if (size == nullptr) return missing("size", "the top");
  // The length is tested before the elements, since indexing past the end of a const array is
  // undefined. Only the shape is checked here; problems checks the range.
  if (!size->is_array() || size->size() != 2 || !(*size)[0].is_number() || !(*size)[1].is_number())
    return invalid(*size, "a width and a height [w, h]", "size");
  spec.width = (*size)[0].get<float>();
  spec.height = (*size)[1].get<float>();
  PANEL_TRY(spec.background, r.text("background"));
  PANEL_TRY(spec.color, r.text("color"));
  PANEL_TRY(spec.accent, r.text("accent"));
  if (const Json* widgets = r.find("widgets")) {
    if (!widgets->is_array()) return invalid(*widgets, "a sequence of widgets", "widgets");
    for (std::size_t i = 0; i < widgets->size(); ++i) {
      Widget w;
      // Places count from 0 here, while problems numbers widgets from 1: widgets[3] is its "Widget
      // 4".
      PANEL_TRY(w, decode_widget((*widgets)[i], fmt::format("widgets[{}]", i)));
      spec.widgets.push_back(std::move(w));
    }
  }
  return spec;
}

#undef PANEL_TRY

util::Result<Spec> decode_text(std::string_view text) {
  // Runs before the parser, so text that is nested too deeply is refused without building a tree
  // from it.
  if (util::json_too_deep(text) != std::string_view::npos)
    return util::fail("panel.json is not JSON: " + util::json_depth_error());
  // Only parse errors are caught, as decode tests a value's type before each conversion.
  try {
    return decode(Json::parse(text));
  } catch (const Json::parse_error& e) {
    return util::fail(fmt::format("panel.json is not JSON: {}", e.what()));
  }
}

std::vector<std::string> problems(const Spec& spec, const std::vector<std::string>& params,
                                  const std::vector<std::string>& pictures) {
  std::vector<std::string> out;
  // Written as a negated range so that a NaN, for which each comparison is false, is reported too.
  // The limits themselves pass.
  if (!(spec.width >= 200 && spec.width <= 2400 && spec.height >= 120 && spec.height <= 1600))
    out.push_back(
        fmt::format("The panel is {} \u00d7 {} points: it must be 200 to 2400 wide and 120 to 1600 tall.",
                    spec.width, spec.height));
  if (spec.widgets.size() > k_max_widgets)
    out.push_back(fmt::format("The panel has {} widgets: at most {}.", spec.widgets.size(), k_max_widgets));

  std::vector<std::string> named;  // pictures referenced, first mention first
  // Adds each name once, so a missing picture used by ten widgets gives one line. Empty optionals
  // are skipped.
  auto picture = [&](const std::optional<std::string>& p) {
    if (p && std::find(named.begin(), named.end(), *p) == named.end()) named.push_back(*p);
  };
  picture(spec.background);
  for (const Widget& w : spec.widgets) {
    // No switch on the type is needed: decode fills only the picture fields of the widget's own
    // type.
    picture(w.image);
    picture(w.thumb);
    picture(w.on);
    picture(w.off);
    picture(w.src);
    for (const std::string& i : w.images) picture(i);
  }
  for (const std::string& p : named)
    if (std::find(pictures.begin(), pictures.end(), p) == pictures.end())
      out.push_back(fmt::format("Picture \"{}\" is not in the assets folder.", p));

  for (std::size_t i = 0; i < spec.widgets.size(); ++i) {
    const Widget& w = spec.widgets[i];
    const std::string what = fmt::format("Widget {} ({})", i + 1, type_name(w.type));
    if (w.type == Type::choice && w.options.size() < 2) out.push_back(what + " needs at least two options.");
    if (w.type == Type::stages && w.images.size() < 2) out.push_back(what + " needs at least two images.");
    // Touching the edge is allowed: x 344 plus size 56 on a width of 400 passes. For a label or
    // value the anchor alone is tested, not the length of its text.
    if (w.x < 0 || w.y < 0 || w.right() > spec.width || w.bottom() > spec.height)
      out.push_back(what + " lies outside the panel.");
    if (w.bound() && std::find(params.begin(), params.end(), w.param) == params.end())
      out.push_back(fmt::format("{} is bound to \"{}\", which the plugin does not have.", what, w.param));
  }
  for (const std::string& p : params) {
    // A value widget only displays, so a parameter with nothing else bound to it is still
    // reported.
    const bool shown = std::any_of(spec.widgets.begin(), spec.widgets.end(), [&](const Widget& w) {
      return w.bound() && w.type != Type::value && w.param == p;
    });
    if (!shown) out.push_back(fmt::format("Parameter \"{}\" has no control on the panel.", p));
  }
  return out;
}

Spec automatic(std::string_view plugin_name, const std::vector<std::string>& params) {
  constexpr float k_margin = 20, k_cell_w = 90, k_cell_h = 100, k_knob = 56, k_top = 48, k_text = 12;
  constexpr std::size_t k_columns = 6;
  Spec spec;
  // Seven parameters give 6 columns and, rounding up, (7 + 5) / 6 = 2 rows, so the panel is 40 +
  // 540 = 580 wide and 48 + 200 + 10 = 258 tall.
  const std::size_t cols = std::clamp<std::size_t>(params.size(), 1, k_columns);
  const std::size_t rows = (params.size() + k_columns - 1) / k_columns;
  // The floors are the smallest size problems accepts. With no parameters the sums are 130 and 58,
  // so the panel becomes 200 by 120.
  spec.width = std::max(200.0f, 2 * k_margin + static_cast<float>(cols) * k_cell_w);
  spec.height = std::max(120.0f, k_top + static_cast<float>(rows) * k_cell_h + 10);
  Widget title;
  title.type = Type::label;
  title.text = util::ascii_upper(plugin_name);
  title.x = k_margin;
  title.y = 24;
  title.size = 14;
  spec.widgets.push_back(std::move(title));
  // Each cell: the knob, its name under it and its value under that, all in panel points so
  // they keep their places at any scale.
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Index 7 falls in column 1 of row 1: left 110, top 148. Its knob then starts at 127 and is
    // centred on 155, where its two text lines are anchored.
    const float left = k_margin + static_cast<float>(i % k_columns) * k_cell_w;
    const float top = k_top + static_cast<float>(i / k_columns) * k_cell_h;
    Widget k;
    k.type = Type::knob;
    k.param = params[i];
    k.x = left + (k_cell_w - k_knob) / 2;
    k.y = top;
    k.size = k_knob;
    spec.widgets.push_back(std::move(k));
    // A centred line of text under the knob, `below` points under its top.
    const auto line = [&](Type type, float below) -> Widget& {
      Widget& w = spec.widgets.emplace_back();
      w.type = type;
      w.x = left + k_cell_w / 2;
      w.y = top + k_knob + below;
      w.size = k_text;
      w.align = "center";
      return w;
    };
    Widget& name = line(Type::label, 14);
    name.text = params[i];
    name.color = "#9aa0a9";
    line(Type::value, 29).param = params[i];
  }
  return spec;
}

}  // namespace panel_spec
