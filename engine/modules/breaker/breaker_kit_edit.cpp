#include "engine/modules/breaker/breaker_kit_edit.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/platform/regular_file.h"
#include "engine/platform/temp_file.h"
#include "engine/util/errno_text.h"
#include "engine/util/json_message.h"

namespace dsp::breaker::calibrate {

namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

namespace {

// Between JSON tokens only ASCII white space can stand in a file that parses.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

util::Result<std::string> read_text(const fs::path& file) { return platform::read_regular_file(file); }

// The JSON reader's message, "<message> at line <line> column <column>".
util::Result<Ordered> parse(const std::string& text) {
  try {
    return Ordered::parse(text);
  } catch (const Ordered::exception& e) {
    return util::fail(util::json_reader_message(e, text));
  }
}

// The indentation of the root object's first member: the spaces and tabs after the first "{"
// and the line breaks that follow it.
std::string indentation(const std::string& text, std::size_t brace) {
  std::size_t i = brace + 1;
  while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) ++i;
  const std::size_t from = i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(from, i - from);
}

// Follows JSON text character by character to tell string contents from structure.
struct Strings {
  bool in = false, escape = false;
  // False for a character inside a string (its closing quote included); an opening quote is
  // outside, and the caller marks the string begun.
  bool outside(char c) {
    if (!in) return true;
    if (escape)
      escape = false;
    else if (c == '\\')
      escape = true;
    else if (c == '"')
      in = false;
    return false;
  }
};

// Where the top-level member `quoted` ("\"key\"") of the root object starts: a double quote
// outside strings at depth 1 that begins the quoted key and is followed by a colon (so a
// string value that happens to spell the key is not taken for it).
std::optional<std::size_t> find_top_key(const std::string& text, const std::string& quoted) {
  int depth = 0;
  Strings strings;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!strings.outside(c)) continue;
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c != '"') continue;
    if (depth == 1 && text.compare(i, quoted.size(), quoted) == 0) {
      std::size_t j = i + quoted.size();
      while (j < text.size() && space(text[j])) ++j;
      if (j < text.size() && text[j] == ':') return i;
    }
    strings.in = true;
  }
  return std::nullopt;
}

// The first character of the value of the member whose key starts at `key`.
std::optional<std::size_t> value_start(const std::string& text, std::size_t key) {
  std::size_t colon = text.find(':', key);
  if (colon == std::string::npos) return std::nullopt;
  std::size_t i = colon + 1;
  while (i < text.size() && space(text[i])) ++i;
  return i;
}

// Where the value starting at `from` ends: before a "," or a closing bracket met at its own
// depth 0 outside strings (or the end of the text), less the white space before it.
std::size_t value_end(const std::string& text, std::size_t from) {
  int depth = 0;
  Strings strings;
  std::size_t i = from;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (!strings.outside(c)) continue;
    if (c == '"') {
      strings.in = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      break;
    }
  }
  while (i > from && space(text[i - 1])) --i;
  return i;
}

// The checked text goes into ".kit.json.tmp" beside the file (a leftover of a failed write is
// replaced), flushed, then renamed onto "kit.json" in one step. Errors are the system's words.
util::Status write_checked(const fs::path& dir, const std::string& text) {
  const fs::path temp = dir / ".kit.json.tmp";
  if (auto written = platform::write_temporary(temp, text); !written) return util::fail(written.error());
  if (::rename(temp.c_str(), (dir / "kit.json").c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return util::fail(util::errno_text(err));
  }
  return {};
}

}  // namespace

util::Status write_level_db(const fs::path& dir, double value) {
  auto text = read_text(dir / "kit.json");
  if (!text) return util::fail(text.error());
  auto root = parse(*text);
  if (!root) return util::fail(root.error());
  const double rounded = std::round(value * 10) / 10 + 0.0;  // + 0.0: never "-0.0"
  const std::string formatted = fmt::format("{:.1f}", rounded);
  std::string out;
  if (root->is_object() && root->contains("level_db")) {
    const auto key = find_top_key(*text, "\"level_db\"");
    if (!key) return util::fail("could not place level_db");
    const auto start = value_start(*text, *key);
    if (!start) return util::fail("bad kit.json");
    std::size_t end = *start;
    while (end < text->size() && std::strchr("0123456789+-.eE", (*text)[end]) != nullptr &&
           (*text)[end] != '\0')
      ++end;
    out = text->substr(0, *start) + formatted + text->substr(end);
  } else {
    const std::size_t brace = text->find('{');
    if (brace == std::string::npos) return util::fail("bad kit.json");
    out = text->substr(0, brace + 1) + "\n" + indentation(*text, brace) + "\"level_db\": " + formatted + "," +
          text->substr(brace + 1);
  }
  auto check = parse(out);
  if (!check) return util::fail("edit broke kit.json: " + check.error());
  const Ordered* level = check->is_object() && check->contains("level_db") ? &(*check)["level_db"] : nullptr;
  if (level == nullptr || !level->is_number() || std::fabs(level->get<double>() - rounded) > 0.051)
    return util::fail("level_db edit did not take");
  return write_checked(dir, out);
}

util::Status write_top_key(const fs::path& dir, const std::string& key, const Ordered& value) {
  auto text = read_text(dir / "kit.json");
  if (!text) return util::fail(text.error());
  auto root = parse(*text);
  if (!root) return util::fail(root.error());
  const std::size_t brace = text->find('{');
  if (brace == std::string::npos) return util::fail("bad kit.json");
  const std::string indent = indentation(*text, brace);
  std::string value_text;
  {
    const std::string pretty = value.dump(2);
    std::size_t line = 0;
    for (std::size_t at = 0; at <= pretty.size();) {
      const std::size_t nl = std::min(pretty.find('\n', at), pretty.size());
      if (line++ > 0) value_text += "\n" + indent;
      value_text += pretty.substr(at, nl - at);
      at = nl + 1;
    }
  }
  const std::string quoted = Ordered(key).dump();
  std::string out;
  if (root->is_object() && root->contains(key)) {
    const auto found = find_top_key(*text, quoted);
    if (!found) return util::fail("could not place the key");
    const auto start = value_start(*text, *found);
    if (!start) return util::fail("bad kit.json");
    out = text->substr(0, *start) + value_text + text->substr(value_end(*text, *start));
  } else {
    const std::size_t last = text->rfind('}');
    if (last == std::string::npos) return util::fail("bad kit.json");
    std::size_t before = last;
    while (before > 0 && space((*text)[before - 1])) --before;
    out = text->substr(0, before) + ",\n" + indent + quoted + ": " + value_text + "\n" + text->substr(last);
  }
  auto check = parse(out);
  if (!check) return util::fail("edit broke kit.json: " + check.error());
  if (!check->is_object() || !check->contains(key) || (*check)[key] != value)
    return util::fail(key + " edit did not take");
  return write_checked(dir, out);
}

}  // namespace dsp::breaker::calibrate
