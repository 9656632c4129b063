#pragma once
// The one nesting limit of JSON that comes from outside the program: control port requests,
// project files, plugin manifests and panels, presets and recipes, amp captures, downloaded
// catalogues and model replies. The JSON library reads any depth, but copying, printing or
// comparing a value recurses once per level, so a text nested some thousands of levels deep
// would run a thread out of stack long after it was read. Every reader of such text asks here
// first, before the library builds anything.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace util {

// Arrays and objects may nest this deep; the outermost one is level 1.
inline constexpr int k_json_max_depth = 127;

// "nested deeper than 127 levels", the words every reader refuses such a text with.
inline std::string json_depth_error() {
  return "nested deeper than " + std::to_string(k_json_max_depth) + " levels";
}

// The byte offset of the first "[" or "{" that opens a level beyond the limit, or npos when
// none does. Brackets inside strings do not count. One pass, nothing allocated. A text that is
// not JSON gets whatever answer its brackets give; its reader says what else is wrong with it.
inline std::size_t json_too_deep(std::string_view text, int limit = k_json_max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return i;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::string_view::npos;
}

// The text as JSON, or a discarded value when it is not JSON or nests too deep: the library's
// parse(text, nullptr, false) for readers that pass over what they cannot read.
template <class Json = nlohmann::json>
Json read_json(std::string_view text) {
  if (json_too_deep(text) != std::string_view::npos) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace util
