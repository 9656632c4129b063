/*
 * Converts between JSON and the records of editor captures and recognised text, and turns C
 * strings from outside into checked values. Text enters through a parser, and the resulting value
 * goes to readers that test presence and type of a field before converting it. The first fault
 * found ends the read and comes back as an error message, so callers never receive a half-filled
 * record. The functions keep no state between calls and can be used in any order.
 */
#include "host/editor.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/util/json_depth.h"
#include "engine/util/utf8.h"
#include "host/plugin.h"
#include "native/ah.h"

namespace host::editor {
namespace {

using Json = nlohmann::json;

// Integers pass too and are widened, so 640 reads as 640.0; a null counts as present but not a
// number.
util::Result<double> number(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end()) return util::fail(fmt::format("missing field `{}`", key));
  if (!it->is_number()) return util::fail(fmt::format("field `{}` is not a number", key));
  return it->get<double>();
}

util::Result<std::uint32_t> dimension(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end()) return util::fail(fmt::format("missing field `{}`", key));
  // A non-negative value may be stored as signed when the JSON was built in code rather than
  // parsed, so both storage kinds are accepted. A float such as 800.0 is refused even though it is
  // whole.
  const bool whole = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
  // The range is tested at 64 bits before narrowing: 4294967296 gives an error here, where a bare
  // cast would turn it into 0. Testing `whole` first keeps get() away from strings and negative
  // numbers.
  if (!whole || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return util::fail(fmt::format("field `{}`: expected an integer from 0 to 4294967295", key));
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

}  // namespace

// The image bytes are left out, so a caller that needs them must pass them on separately.
nlohmann::ordered_json to_json(const EditorShot& s) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["width"] = s.width;
  o["height"] = s.height;
  o["points_w"] = s.points_w;
  o["points_h"] = s.points_h;
  o["method"] = s.method;
  o["blank"] = s.blank;
  return o;
}

nlohmann::ordered_json to_json(const TextBox& b) {
  // Floats are stored as doubles in JSON, so 0.1f is written as 0.10000000149011612.
  return nlohmann::ordered_json{{"text", b.text}, {"x", b.x}, {"y", b.y},
                                {"w", b.w},       {"h", b.h}, {"conf", b.conf}};
}

// The returned shot has an empty `png`; RemotePlugin::editor_capture fills it from the reply's
// payload.
util::Result<EditorShot> read_shot(const Json& v) {
  if (!v.is_object()) return util::fail(std::string("the capture record is not an object"));
  EditorShot s;
  auto width = dimension(v, "width");
  if (!width) return util::fail(width.error());
  auto height = dimension(v, "height");
  if (!height) return util::fail(height.error());
  auto pw = number(v, "points_w");
  if (!pw) return util::fail(pw.error());
  auto ph = number(v, "points_h");
  if (!ph) return util::fail(ph.error());
  const auto method = v.find("method");
  if (method == v.end()) return util::fail(std::string("missing field `method`"));
  if (!method->is_string()) return util::fail(std::string("field `method` is not a string"));
  const auto blank = v.find("blank");
  if (blank == v.end()) return util::fail(std::string("missing field `blank`"));
  if (!blank->is_boolean()) return util::fail(std::string("field `blank` is not a boolean"));
  s.width = *width;
  s.height = *height;
  s.points_w = *pw;
  s.points_h = *ph;
  s.method = method->get<std::string>();
  s.blank = blank->get<bool>();
  return s;
}

util::Result<TextBox> read_text_box(const Json& v) {
  if (!v.is_object()) return util::fail(std::string("a text box is not an object"));
  TextBox b;
  const auto text = v.find("text");
  if (text == v.end()) return util::fail(std::string("missing field `text`"));
  if (!text->is_string()) return util::fail(std::string("field `text` is not a string"));
  b.text = text->get<std::string>();
  // The two arrays are paired by index, so their order must stay the same.
  float* fields[] = {&b.x, &b.y, &b.w, &b.h};
  const char* names[] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    auto n = number(v, names[i]);
    if (!n) return util::fail(n.error());
    *fields[i] = static_cast<float>(*n);
  }
  // Only an absent "conf" keeps the default 0; one that is present but null or text fails the box.
  if (v.contains("conf")) {
    auto c = number(v, "conf");
    if (!c) return util::fail(c.error());
    b.conf = static_cast<float>(*c);
  }
  return b;
}

// One unreadable box fails the whole list, while an empty array gives an empty list.
util::Result<std::vector<TextBox>> read_text_boxes(const Json& v) {
  if (!v.is_array()) return util::fail(std::string("the text boxes are not a list"));
  std::vector<TextBox> out;
  for (const Json& b : v) {
    auto box = read_text_box(b);
    if (!box) return util::fail(box.error());
    out.push_back(std::move(*box));
  }
  return out;
}

util::Result<std::vector<TextBox>> parse_text_boxes(std::string_view text) {
  // A recogniser's text may hold bytes that are no UTF-8; they read as U+FFFD.
  auto doc = read_json_strict(util::mended_utf8(text));
  if (!doc) return util::fail(doc.error());
  return read_text_boxes(*doc);
}

util::Result<Json> driver_reply(std::string_view text) {
  // Nesting depth is checked on the raw text, before the parser builds anything from it; npos
  // means the text is within the limit.
  if (util::json_too_deep(text) != std::string_view::npos)
    return util::fail("bad reply from the window driver: " + util::json_depth_error());
  Json v;
  try {
    v = Json::parse(text);
  } catch (const Json::exception& e) {
    return util::fail("bad reply from the window driver: " + std::string(e.what()));
  }
  if (v.is_object()) {
    const auto ok = v.find("ok");
    // Only a boolean false counts as a refusal. A reply without "ok", with "ok": 0, or that is a
    // list goes back to the caller unchanged.
    if (ok != v.end() && ok->is_boolean() && !ok->get<bool>()) {
      const auto error = v.find("error");
      if (error != v.end() && error->is_string()) return util::fail(error->get<std::string>());
      return util::fail(std::string("the window driver refused"));
    }
  }
  return v;
}

std::optional<std::vector<TextBox>> ocr_png(std::span<const std::uint8_t> png) {
  char* reply = ah_ocr_png(png.data(), static_cast<std::int64_t>(png.size()));
  // The reply is copied before ah_free releases it; a null reply becomes empty text and takes the
  // same path through the parser.
  const std::string text = reply != nullptr ? std::string(reply) : std::string();
  ah_free(reply);
  auto boxes = parse_text_boxes(text);
  if (!boxes) return std::nullopt;
  return std::move(*boxes);
}

}  // namespace host::editor
