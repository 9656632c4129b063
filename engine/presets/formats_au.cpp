/*
 * Reads an XML property list and takes from its top-level dictionary the preset's name and the
 * three codes of its Audio Unit. xml_token cuts the text into tokens, plist_value builds a JSON
 * value from them by recursion, and plist_text with plist_scalar handles the leaves. They share
 * one XmlCursor that only moves forward, so each call has to start where the one before it
 * stopped. A malformed element gives no value, and that passes up through the recursion until
 * parse_aupreset turns it into an error.
 */
#include "engine/presets/formats_au.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/presets/ids.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace presets::formats {
namespace {

using Json = nlohmann::json;

// Deeper property lists fail rather than exhaust the stack; real presets nest a few levels.
constexpr int k_plist_max_depth = 64;

// The search resumes behind the inserted text, so a replacement is not searched again. `from` must
// not be empty, as an empty string is found everywhere.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string unescape(std::string_view t) {
  std::string s(t);
  replace_all(s, "&lt;", "<");
  replace_all(s, "&gt;", ">");
  replace_all(s, "&quot;", "\"");
  replace_all(s, "&apos;", "'");
  // The ampersand goes last: "&amp;lt;" has to end as the text "&lt;", and replacing it earlier
  // would let that turn into "<".
  replace_all(s, "&amp;", "&");
  return s;
}

// Text that does not fit its tag stays a string instead of failing the whole list, so users of the
// value must check its JSON type first.
Json plist_scalar(std::string_view tag, std::string text) {
  if (tag == "integer") {
    std::string_view t = util::unicode_trim(text);
    // std::from_chars accepts a minus but no plus, so the plus is removed by hand: "+12" gives 12,
    // while "+-5", "12a" and a number beyond 64 bits stay text.
    if (!t.empty() && t.front() == '+') {
      t.remove_prefix(1);
      if (!t.empty() && t.front() == '-') return Json(std::move(text));  // one sign at most
    }
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (!t.empty() && ec == std::errc() && end == t.data() + t.size()) return Json(v);
    return Json(std::move(text));
  }
  if (tag == "real") {
    const std::string t(util::unicode_trim(text));
    char* end = nullptr;
    const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size()) return Json(std::move(text));
    // strtod also accepts "nan" and "inf"; JSON has no such numbers, so they become null.
    if (!std::isfinite(v)) return Json();
    return Json(v);
  }
  if (tag == "data") {
    std::string out;
    // Only white space is dropped; the base64 text is kept undecoded. Stepping by code points
    // keeps multi-byte characters whole.
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t at = pos;
      if (!util::is_white_space(util::next_code_point(text, pos))) out.append(text, at, pos - at);
    }
    return Json(std::move(out));
  }
  return Json(std::move(text));
}

}  // namespace

std::optional<XmlToken> xml_token(XmlCursor& c) {
  while (c.pos < c.text.size()) {
    if (c.text[c.pos] != '<') {
      const std::size_t lt = c.text.find('<', c.pos);
      const std::string_view raw =
          c.text.substr(c.pos, lt == std::string_view::npos ? std::string_view::npos : lt - c.pos);
      // The cursor moves on before the blank test, so the white space between tags is skipped
      // without being met again.
      c.pos = lt == std::string_view::npos ? c.text.size() : lt;
      const std::string_view trimmed = util::unicode_trim(raw);
      if (trimmed.empty()) continue;
      return XmlToken{XmlToken::Kind::text, unescape(trimmed)};
    }
    const std::size_t gt = c.text.find('>', c.pos);
    if (gt == std::string_view::npos) {
      // An unclosed tag uses up the rest of the text, so further calls also give none.
      c.pos = c.text.size();
      return std::nullopt;
    }
    std::string_view inner = c.text.substr(c.pos + 1, gt - c.pos - 1);
    c.pos = gt + 1;
    if (!inner.empty() && (inner.front() == '!' || inner.front() == '?')) continue;
    // The name of an end tag is dropped: elements are matched by nesting alone, and no reader
    // checks which tag was closed.
    if (!inner.empty() && inner.front() == '/') return XmlToken{XmlToken::Kind::end, {}};
    XmlToken::Kind kind = XmlToken::Kind::start;
    if (!inner.empty() && inner.back() == '/') {
      kind = XmlToken::Kind::empty;
      inner.remove_suffix(1);
    }
    // The name ends at the first blank or control byte, which cuts off attributes: `plist
    // version="1.0"` gives "plist".
    std::size_t b = 0;
    while (b < inner.size() && static_cast<unsigned char>(inner[b]) <= 0x20) ++b;
    std::size_t e = b;
    while (e < inner.size() && static_cast<unsigned char>(inner[e]) > 0x20) ++e;
    return XmlToken{kind, std::string(inner.substr(b, e - b))};
  }
  return std::nullopt;
}

std::optional<std::string> plist_text(XmlCursor& c) {
  std::string out;
  while (true) {
    auto t = xml_token(c);
    if (!t || t->kind == XmlToken::Kind::start || t->kind == XmlToken::Kind::empty) return std::nullopt;
    if (t->kind == XmlToken::Kind::end) return out;
    out += t->text;
  }
}

std::optional<Json> plist_value(const XmlToken& first, XmlCursor& c, int depth) {
  // The top element has depth 0, and each dictionary or array adds one for its children.
  if (depth > k_plist_max_depth) return std::nullopt;
  if (first.kind == XmlToken::Kind::empty) {
    if (first.text == "true") return Json(true);
    if (first.text == "false") return Json(false);
    if (first.text == "dict") return Json::object();
    if (first.text == "array") return Json::array();
    return Json("");
  }
  if (first.kind != XmlToken::Kind::start) return std::nullopt;
  if (first.text == "dict") {
    Json out = Json::object();
    while (true) {
      auto t = xml_token(c);
      if (!t) return std::nullopt;
      if (t->kind == XmlToken::Kind::end) return out;
      std::string key;
      if (t->kind == XmlToken::Kind::start && t->text == "key") {
        auto k = plist_text(c);
        if (!k) return std::nullopt;
        key = std::move(*k);
      } else if (!(t->kind == XmlToken::Kind::empty && t->text == "key")) {
        return std::nullopt;
      }
      auto v = xml_token(c);
      // A key followed by an end tag or bare text has no value, which makes the whole dictionary
      // malformed.
      if (!v || (v->kind != XmlToken::Kind::start && v->kind != XmlToken::Kind::empty)) return std::nullopt;
      auto value = plist_value(*v, c, depth + 1);
      if (!value) return std::nullopt;
      // A repeated key keeps its last value.
      out[key] = std::move(*value);
    }
  }
  if (first.text == "array") {
    Json out = Json::array();
    while (true) {
      auto t = xml_token(c);
      if (!t || t->kind == XmlToken::Kind::text) return std::nullopt;
      if (t->kind == XmlToken::Kind::end) return out;
      auto value = plist_value(*t, c, depth + 1);
      if (!value) return std::nullopt;
      out.push_back(std::move(*value));
    }
  }
  auto text = plist_text(c);
  if (!text) return std::nullopt;
  return plist_scalar(first.text, std::move(*text));
}

util::Result<AuPreset> parse_aupreset(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // A binary list counts as a valid preset with no name and no codes, not as an error.
  if (text.size() > 5 && text.substr(0, 6) == "bplist") return AuPreset{};
  if (!util::valid_utf8(text)) return util::fail("not a property list");
  XmlCursor c{text, 0};
  std::optional<XmlToken> first;
  // Skips ahead to the first opening tag other than the plist wrapper; that element is the root.
  while (auto t = xml_token(c)) {
    if (t->kind == XmlToken::Kind::start && t->text != "plist") {
      first = std::move(t);
      break;
    }
  }
  if (!first) return util::fail("not a property list");
  auto value = plist_value(*first, c);
  if (!value) return util::fail("not a property list");
  if (!value->is_object()) return util::fail("an AudioUnit preset is a dictionary");
  AuPreset out;
  if (const auto it = value->find("name"); it != value->end() && it->is_string())
    out.name = it->get<std::string>();
  std::array<std::string, 3> codes;
  const char* keys[] = {"type", "subtype", "manufacturer"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto it = value->find(keys[i]);
    // The codes are set together or not at all; without them the preset is still returned with its
    // name.
    if (it == value->end() || !it->is_number_integer()) return out;
    // Only the low 32 bits count, so a code written as a negative number gives the same four bytes
    // as its unsigned form.
    codes[i] = fourcc_text(static_cast<std::uint32_t>(it->get<std::int64_t>()));
  }
  out.codes = codes;
  return out;
}

}  // namespace presets::formats
