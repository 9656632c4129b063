/*
 * Reads an SFZ into a flat list of regions, each with its inherited opcodes already merged in.
 * parse() works in two passes: expand() joins the file and its includes into one text, with
 * comments removed and defines replaced, and Machine then reads that text line by line. Headers
 * switch the section that following opcodes go to, and a region is stored when the next header or
 * the end of the text closes it. note() and resolve_path() read single values: pitch names, and
 * paths whose letter case may differ from the disk.
 */
#include "engine/content/sfz/parser.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/dsp/sampled/text.h"
#include "engine/platform/regular_file.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::sampled::sfz {
using dsp::sampled::lossy_utf8;
using dsp::sampled::note_name;
using dsp::sampled::path_text;
using dsp::sampled::valid_utf8;

namespace fs = std::filesystem;

namespace {

bool is_ident(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// The separators that may end a value before the next opcode (vertical tab does not count).
bool is_value_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Bytes of the Unicode white-space character that starts at s[i]; 0 when there is none.
// Editors put no-break and ideographic spaces between opcodes too.
std::size_t white_at(std::string_view s, std::size_t i) {
  std::size_t pos = i;
  // next_code_point moves pos past the character, so the difference is its length in bytes.
  return util::is_white_space(util::next_code_point(s, pos)) ? pos - i : 0;
}

std::string_view trim(std::string_view s) { return util::unicode_trim(s); }

// Removes quotes from each end on its own, so an unpaired quote goes too.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

std::string strip_comments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t stop = close == std::string::npos ? text.size() : close;
      // Line breaks inside a block comment are kept, so opcodes before and after it stay on
      // separate lines. A comment left open runs to the end of the text.
      for (std::size_t j = i + 2; j < stop; ++j)
        if (text[j] == '\n') out += '\n';
      i = close == std::string::npos ? text.size() : close + 2;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      const std::size_t eol = text.find('\n', i);
      // Stops at the line break rather than after it, so the next line is not joined to this one.
      i = eol == std::string::npos ? text.size() : eol;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A decimal integer with at most one sign ("+-5" is no number).
std::optional<std::int32_t> parse_int(std::string_view s) {
  // from_chars takes a minus but no plus, so the plus is removed here.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty() || s.front() == '+') return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be a number in 32-bit range: "12" is accepted, "12.5" and "12a" are not.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The views point into text, which must outlive them. Windows line ends lose their \r, and a final
// line break yields one more, empty line: "a\n" gives "a" and "".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t eol = text.find('\n', start);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(start, eol - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (eol == text.size()) break;
    start = eol + 1;
  }
  return out;
}

// Holds the opcodes of the open global, master and group levels plus the region being read.
// Section::region is set only together with region, which is why opcode() may dereference it
// unchecked.
struct Machine {
  enum class Section { none, control, global, master, group, region, other };
  explicit Machine(Sfz& out) : sfz(out) {}
  Sfz& sfz;
  Section section = Section::none;
  Opcodes global, master, group;
  std::optional<Opcodes> region;
  std::string default_path;
  std::int32_t note_offset = 0, octave_offset = 0;

  // Does nothing when no region is open, so each header may call it. The levels are merged from
  // widest to narrowest and later ones overwrite: volume=-3 in global and volume=-6 in group give
  // the region -6, unless it sets its own.
  void close_region() {
    if (!region) return;
    Region r;
    r.opcodes = global;
    for (const auto& [k, v] : master) r.opcodes.insert_or_assign(k, v);
    for (const auto& [k, v] : group) r.opcodes.insert_or_assign(k, v);
    for (const auto& [k, v] : *region) r.opcodes.insert_or_assign(k, v);
    r.default_path = default_path;
    // Offsets read from the file may be anywhere in 32 bits; their sum is held to that range.
    const std::int64_t shift = std::int64_t(note_offset) + 12 * std::int64_t(octave_offset);
    r.note_offset = std::int32_t(std::clamp<std::int64_t>(shift, INT32_MIN, INT32_MAX));
    sfz.regions.push_back(std::move(r));
    region.reset();
  }

  void header(const std::string& name) {
    // Must come before the levels are cleared or the control values change, because the finished
    // region takes its inherited opcodes and default path from them now.
    close_region();
    if (name == "control") {
      section = Section::control;
    } else if (name == "global") {
      // A header also clears the narrower levels, so a new global or master does not inherit an
      // old group. A control header clears none of them.
      global.clear(), master.clear(), group.clear();
      section = Section::global;
    } else if (name == "master") {
      master.clear(), group.clear();
      section = Section::master;
    } else if (name == "group") {
      group.clear();
      section = Section::group;
    } else if (name == "region") {
      region = Opcodes{};
      section = Section::region;
    } else {
      // Unknown headers are counted for the report, and their opcodes are dropped instead of
      // leaking into the previous section.
      sfz.skipped_headers[name] += 1;
      section = Section::other;
    }
  }

  void opcode(const std::string& name, const std::string& value) {
    switch (section) {
      case Section::none:
      // Opcodes ahead of the first header count as global.
      case Section::global:
        global.insert_or_assign(name, value);
        break;
      case Section::master:
        master.insert_or_assign(name, value);
        break;
      case Section::group:
        group.insert_or_assign(name, value);
        break;
      case Section::region:
        region->insert_or_assign(name, value);
        break;
      case Section::control:
        sfz.control.insert_or_assign(name, value);
        if (name == "default_path") {
          default_path = value;
          for (char& c : default_path)
            if (c == '\\') c = '/';
        } else if (name == "note_offset") {
          // A value that is no integer resets the offset to 0 rather than keeping the previous
          // one.
          note_offset = parse_int(value).value_or(0);
        } else if (name == "octave_offset") {
          octave_offset = parse_int(value).value_or(0);
        }
        break;
      case Section::other:
        break;
    }
  }

  // Section and levels carry over between calls, but a value ends with its line at the latest.
  void line(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      if (const std::size_t w = white_at(s, i)) {
        i += w;
        continue;
      }
      if (s[i] == '<') {
        const std::size_t close = s.find('>', i + 1);
        const std::size_t stop = close == std::string_view::npos ? s.size() : close;
        // Without a closing bracket the rest of the line is taken as the header name.
        header(util::ascii_lower(trim(s.substr(i + 1, stop - i - 1))));
        i = close == std::string_view::npos ? s.size() : close + 1;
        continue;
      }
      std::size_t j = i;
      while (j < s.size() && is_ident(s[j])) ++j;
      if (j > i && j < s.size() && s[j] == '=') {
        std::string name = util::ascii_lower(s.substr(i, j - i));
        // Alternative spellings are folded into one name here, so that inheritance and later
        // lookups see a single key.
        if (name == "loopend")
          name = "loop_end";
        else if (name == "loopmode")
          name = "loop_mode";
        else if (name == "loopstart")
          name = "loop_start";
        else if (name == "polyphony_group")
          name = "group";
        const std::size_t start = j + 1;
        std::size_t k = start;
        std::size_t end = s.size();
        while (k < s.size()) {
          if (s[k] == '<') {
            end = k;
            break;
          }
          // A space ends the value only when a name and an equals sign follow. In "sample=Grand
          // Piano C4.wav key=60" the scan passes the spaces before Piano and C4.wav and stops
          // before key, so the file name stays whole.
          if (is_value_space(s[k])) {
            std::size_t run = k;
            while (run < s.size() && is_value_space(s[run])) ++run;
            std::size_t id = run;
            while (id < s.size() && is_ident(s[id])) ++id;
            if (id > run && id < s.size() && s[id] == '=') {
              end = k;
              break;
            }
            k = run;
            continue;
          }
          ++k;
        }
        opcode(name, std::string(trim(s.substr(start, end - start))));
        i = end;
        continue;
      }
      while (i < s.size() && white_at(s, i) == 0) ++i;
    }
  }
};

}  // namespace

// Replaces in a single pass; inserted values are not searched again. A $ that starts no known name
// is kept as it is.
std::string substitute(const std::string& line, const Defines& defines) {
  if (defines.empty() || line.find('$') == std::string::npos) return line;
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '$') {
      out += line[i++];
      continue;
    }
    std::size_t j = i + 1;
    while (j < line.size() && is_ident(line[j])) ++j;
    const std::string_view ident(line.data() + i + 1, j - i - 1);
    const std::pair<std::string, std::string>* best = nullptr;
    // The longest defined name that begins the identifier wins. With KEY as 60 and KEYS as 5,
    // "$KEYS" gives 5 and "$KEY1" gives 601.
    for (const auto& d : defines)
      if (ident.starts_with(d.first) && (best == nullptr || d.first.size() > best->first.size())) best = &d;
    if (best == nullptr) {
      out += '$';
      ++i;
    } else {
      out += best->second;
      i += 1 + best->first.size();
    }
  }
  return out;
}

// Appends to out in reading order and calls itself for includes. The defines are shared by
// reference, so those made in an included file hold for the lines after the #include. A missing
// include only adds a warning, while an unreadable file or too deep nesting fails the whole parse;
// the depth limit also stops files that include each other.
util::Status expand(const fs::path& path, const fs::path& top, Defines& defines, std::string& out, int depth,
                    std::vector<std::string>& warnings) {
  if (depth > k_max_include_depth) return util::fail("#include nests too deep at " + path_text(path));
  const util::Result<std::string> read = platform::read_regular_file(path);
  if (!read) return util::fail("cannot read " + path_text(path) + ": " + read.error());
  std::string text = lossy_utf8(*read);
  while (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  const fs::path own = path.has_parent_path() ? path.parent_path() : top;
  text = strip_comments(text);
  for (std::string_view raw : lines_of(text)) {
    std::string_view line = raw;
    while (const std::size_t w = white_at(line, 0)) line.remove_prefix(w);
    if (line.starts_with("#define")) {
      std::string_view rest = trim(line.substr(7));
      std::size_t cut = 0;
      while (cut < rest.size() && white_at(rest, cut) == 0) ++cut;
      std::string_view name = rest.substr(0, cut);
      while (!name.empty() && name.front() == '$') name.remove_prefix(1);
      // The value is worked out before the old definition is erased, so a define may build on its
      // own earlier value. Later changes to the names it used do not reach it.
      const std::string value = substitute(std::string(trim(rest.substr(cut))), defines);
      // An empty name would be a prefix of any identifier and match every $ in substitute().
      if (name.empty()) continue;
      std::erase_if(defines, [&](const auto& d) { return d.first == name; });
      defines.emplace_back(std::string(name), value);
    } else if (line.starts_with("#include")) {
      const std::string rest = substitute(std::string(trim(line.substr(8))), defines);
      const std::string target(strip_quotes(trim(rest)));
      // Includes are looked for from the main file's folder first, then beside the including file.
      auto found = resolve_path(top, target);
      if (!found) found = resolve_path(own, target);
      if (!found) {
        warnings.push_back("#include \"" + target + "\" not found");
        continue;
      }
      if (auto st = expand(*found, top, defines, out, depth + 1, warnings); !st) return st;
    } else {
      out += substitute(std::string(raw), defines);
      out += '\n';
    }
  }
  return {};
}

util::Result<Sfz> parse(const fs::path& path) {
  Sfz sfz;
  sfz.dir = path.parent_path();
  Defines defines;
  std::string text;
  if (auto st = expand(path, sfz.dir, defines, text, 0, sfz.warnings); !st) return util::fail(st.error());
  Machine m(sfz);
  for (std::string_view line : lines_of(text)) m.line(line);
  // No header follows the last region, so it has to be closed here.
  m.close_region();
  return sfz;
}

// Accepts a plain number or a letter, an optional sharp or flat, and an octave, which is required.
// The result is limited only to 32 bits, so callers must check the key range themselves.
std::optional<std::int32_t> note(std::string_view text) {
  std::string_view s = trim(text);
  if (auto n = parse_int(s)) return n;
  if (s.empty()) return std::nullopt;
  // These are the keys of octave 0, with c4 as 60: c4 is 12 + 48, a4 is 21 + 48 = 69, and c-1 is
  // 0.
  static constexpr int k_values[] = {21, 23, 12, 14, 16, 17, 19};  // a..g
  const char letter = char(s.front() | 0x20);
  if (letter < 'a' || letter > 'g') return std::nullopt;
  std::int64_t value = k_values[letter - 'a'];
  s.remove_prefix(1);
  if (s.starts_with("#")) {
    value += 1, s.remove_prefix(1);
  } else if (s.starts_with("\xE2\x99\xAF")) {
    value += 1, s.remove_prefix(3);
  } else if (s.starts_with("b")) {
    value -= 1, s.remove_prefix(1);
  } else if (s.starts_with("\xE2\x99\xAD")) {
    value -= 1, s.remove_prefix(3);
  }
  const auto octave = parse_int(trim(s));
  if (!octave) return std::nullopt;
  const std::int64_t result = value + 12 * std::int64_t(*octave);
  if (result < INT32_MIN || result > INT32_MAX) return std::nullopt;
  return std::int32_t(result);
}

// Tries the path as written, then walks it part by part, ignoring ASCII letter case where a part
// does not exist exactly. "Samples\KICK.wav" thus finds samples/kick.wav on a case-sensitive disk.
// A leading slash starts at the root instead of folder.
std::optional<fs::path> resolve_path(const fs::path& folder, std::string_view text) {
  std::string p(strip_quotes(trim(text)));
  if (p.empty()) return std::nullopt;
  for (char& c : p)
    if (c == '\\') c = '/';
  const fs::path start = p.front() == '/' ? fs::path("/") : folder;
  std::error_code ec;
  const fs::path joined = start / (p.front() == '/' ? p.substr(1) : p);
  if (fs::exists(joined, ec)) return joined;
  fs::path cur = start;
  std::size_t at = 0;
  while (at <= p.size()) {
    std::size_t slash = p.find('/', at);
    if (slash == std::string::npos) slash = p.size();
    const std::string comp = p.substr(at, slash - at);
    at = slash + 1;
    if (comp.empty() || comp == ".") {
      if (slash == p.size()) break;
      continue;
    }
    if (comp == "..") {
      // An exact name is preferred at each step; the folder is listed only when there is none.
      cur = cur.parent_path();
    } else if (fs::exists(cur / comp, ec)) {
      cur /= comp;
    } else {
      std::optional<fs::path> match;
      fs::directory_iterator it(cur, ec);
      if (ec) return std::nullopt;
      for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The first entry that matches in directory order is taken when several differ only in
        // case.
        if (name.size() == comp.size() && util::ascii_equal_ci(name, comp)) {
          match = it->path();
          break;
        }
      }
      if (!match) return std::nullopt;
      cur = *match;
    }
    if (slash == p.size()) break;
  }
  if (!fs::exists(cur, ec)) return std::nullopt;
  return cur;
}

}  // namespace dsp::sampled::sfz
