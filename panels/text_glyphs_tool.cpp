// Build tool: the characters the program's own texts use, as glyph ranges for the font atlas.
// Usage: tembrix_text_glyphs <output.inc> <source folder>...
// Every .cpp and .h file under the folders is read; each character written as UTF-8 or as a
// \u or \U escape counts. The output is a list of range pairs (first, last) in code point
// order, Latin-1 first; it is rewritten only when it changes, so the atlas's source is not
// rebuilt for edits that bring no new character.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

void escapes(const std::string& s, std::set<std::uint32_t>& out) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    const char kind = s[i + 1];
    if (kind == '\\') {  // an escaped backslash starts no escape
      ++i;
      continue;
    }
    const std::size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    if (digits == 0 || i + 2 + digits > s.size()) continue;
    try {
      std::size_t used = 0;
      const unsigned long cp = std::stoul(s.substr(i + 2, digits), &used, 16);
      if (used == digits) out.insert(static_cast<std::uint32_t>(cp));
    } catch (const std::exception&) {
    }
  }
}

void utf8(const std::string& s, std::set<std::uint32_t>& out) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    if (n == 1 || i + n > s.size()) {
      ++i;
      continue;
    }
    std::uint32_t cp = b & (0x7f >> n);
    bool ok = true;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = ok && (c & 0xc0) == 0x80;
      cp = (cp << 6) | (c & 0x3f);
    }
    if (ok) out.insert(cp);
    i += ok ? n : 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tembrix_text_glyphs <output.inc> <source folder>...\n");
    return 2;
  }
  std::set<std::uint32_t> cps;
  for (int a = 2; a < argc; ++a)
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[a])) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      escapes(text, cps);
      utf8(text, cps);
    }
  // The atlas's glyphs are 16-bit here; higher planes (emoji) are not drawn by these faces.
  std::ostringstream o;
  o << "// Made by tembrix_text_glyphs from the program's sources; not edited by hand.\n";
  o << "0x0020, 0x00FF,\n";
  std::uint32_t lo = 0, hi = 0;
  bool open = false;
  for (const std::uint32_t cp : cps) {
    if (cp <= 0xff || cp > 0xffff || (cp >= 0xd800 && cp <= 0xdfff)) continue;
    if (open && cp == hi + 1) {
      hi = cp;
      continue;
    }
    if (open) o << "0x" << std::hex << lo << ", 0x" << hi << ",\n";
    lo = hi = cp;
    open = true;
  }
  if (open) o << "0x" << std::hex << lo << ", 0x" << hi << ",\n";
  const std::string made = o.str();
  std::ifstream old(argv[1], std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  if (before == made) return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << made;
  return out ? 0 : 1;
}
