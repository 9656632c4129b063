#pragma once
// The words of the JSON reader's refusal as this program gives them: the library's message
// without its exception tag and position preamble, then " at line <line> column <column>"
// when the reader knows where it stopped.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/util/text_place.h"

namespace util {

// `text` is what was read, for the line and column of a syntax error's byte. A number beyond
// a double, and any other refusal without a byte, gives the message alone.
inline std::string json_reader_message(const nlohmann::json::exception& e, std::string_view text) {
  const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&e);
  const std::size_t byte = syntax != nullptr ? syntax->byte : 0;
  std::string what = e.what();
  if (const auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
    what = what.substr(tag + 2);
  if (const auto colon = what.find(": "); what.rfind("parse error", 0) == 0 && colon != std::string::npos)
    what = what.substr(colon + 2);
  if (byte == 0) return what;
  // The reader's byte is one past the offending character: a refusal at a line's start is
  // named at its first column.
  const LineColumn p = line_column(text, byte);
  return what + " at line " + std::to_string(p.line) + " column " +
         std::to_string(std::max<std::size_t>(p.column, 1));
}

// The offset just past the closing quote of the key numbered `ordinal` (from 0, in text order)
// in the JSON `text`: a key is a string followed by a colon. The end when there are fewer. A
// duplicate key's place, which the reader's key events do not carry.
inline std::size_t json_key_end(std::string_view text, std::size_t ordinal) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '"') continue;
    for (++at; at < text.size() && text[at] != '"';) at += text[at] == '\\' ? 2 : 1;
    const std::size_t past = std::min(at + 1, text.size());
    std::size_t next = past;
    while (next < text.size() && std::string_view(" \t\n\r").find(text[next]) != std::string_view::npos)
      ++next;
    if (next < text.size() && text[next] == ':' && ordinal-- == 0) return past;
  }
  return text.size();
}

}  // namespace util
