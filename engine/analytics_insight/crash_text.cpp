/*
 * Turns raw crash facts into short bounded texts, mostly through `Out`, which cuts what does not
 * fit and keeps the caller's buffer zero-ended. The owned-string forms size a local buffer for the
 * longest result, run the `_into` core on it and copy the length it returns. `first_app_frame`
 * works differently: it allocates a line list and strings, so it has no place in a signal handler.
 * Stack capture depends on the range kept in `image()`: until `prepare_frames` has filled it,
 * `frames_into` writes nothing, while `capture_frames` fills it itself.
 */
#include "engine/analytics_insight/crash_text.h"

#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/util/ascii.h"

namespace analytics::insight {
namespace {

// A bounded text being written into a caller's buffer; always zero-ended.
struct Out {
  char* p;
  std::size_t cap;
  std::size_t n = 0;
  void put(char c) noexcept {
    // One byte is held back for the zero, so surplus characters are dropped silently; a `cap` of 0
    // writes nothing at all.
    if (n + 1 < cap) p[n++] = c;
    if (cap > 0) p[n] = '\0';
  }
  void put(std::string_view s) noexcept {
    for (char c : s) put(c);
  }
  void put_decimal(std::uint64_t v) noexcept {
    char digits[24];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (k > 0) put(digits[--k]);
  }
};

bool location_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_';
}

}  // namespace

std::size_t location_into(std::string_view file, std::uint32_t line, char* out, std::size_t cap) noexcept {
  // Positions are found in the text with backslashes read as slashes, without copying it.
  auto slash_at = [&](std::size_t i) { return file[i] == '/' || file[i] == '\\'; };
  std::size_t src = std::string_view::npos;
  for (std::size_t i = 0; i + 5 <= file.size(); ++i)
    if (slash_at(i) && file.compare(i + 1, 3, "src") == 0 && slash_at(i + 4)) src = i;
  std::size_t start = 0;
  if (src != std::string_view::npos) {
    for (std::size_t i = src; i-- > 0;)
      if (slash_at(i)) {
        start = i + 1;
        break;
      }
  } else {
    for (std::size_t i = file.size(); i-- > 0;)
      if (slash_at(i)) {
        start = i + 1;
        break;
      }
  }
  Out o{out, cap};
  if (cap > 0) out[0] = '\0';
  int kept = 0;
  // Only kept characters count towards the 120. With ":" and at most 10 digits the text needs 131
  // bytes plus the zero, which the 160 bytes in `make` hold.
  for (std::size_t i = start; i < file.size() && kept < 120; ++i) {
    const char c = file[i] == '\\' ? '/' : file[i];
    if (!location_char(c)) continue;
    o.put(c);
    ++kept;
  }
  o.put(':');
  o.put_decimal(line);
  return o.n;
}

CrashLocation CrashLocation::make(std::string_view file, std::uint32_t line) {
  std::array<char, 160> buf{};
  CrashLocation l;
  l.text_.assign(buf.data(), location_into(file, line, buf.data(), buf.size()));
  return l;
}

}  // namespace analytics::insight

namespace analytics::insight {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The top-level names of the program's own code as they appear in demangled symbols.
constexpr std::string_view k_own_prefixes[] = {"tembrix::",
                                               "tembrix_engine::",
                                               "tembrix_host::",
                                               "tembrix_plugins::",
                                               "tembrix_assistant::",
                                               "assistant::",
                                               "cloud::",
                                               "tembrix_capture::",
                                               "analytics::",
                                               "update::",
                                               "engine::",
                                               "app::",
                                               "dsp::",
                                               "library::"};

bool function_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '<' ||
         c == '>' || c == '_' || c == '{' || c == '}';
}

// Gives 0 for empty text, for a character that is not a digit and for a value over 32 bits. The
// check after each digit keeps the 64-bit sum from wrapping on long runs.
std::uint32_t line_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(v);
}

// One decoded character of UTF-8 text; a broken sequence reads as one byte.
struct Decoded {
  std::uint32_t cp;
  std::size_t len;
};

// `len` is at least 1 and never reaches past the end, so loops that step by it finish. The bytes
// e2 80 a6 give 0x2026 with length 3; without the last byte, the first gives 0xfffd with length 1.
Decoded decode(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
  };
  auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k]) & 0x3f);
  };
  if (b < 0x80) return {b, 1};
  if ((b & 0xe0) == 0xc0 && cont(1)) return {((b & 0x1fu) << 6) | at(1), 2};
  if ((b & 0xf0) == 0xe0 && cont(1) && cont(2)) return {((b & 0x0fu) << 12) | (at(1) << 6) | at(2), 3};
  if ((b & 0xf8) == 0xf0 && cont(1) && cont(2) && cont(3))
    return {((b & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3), 4};
  return {0xfffd, 1};
}

bool unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f ||
         cp == 0x3000;
}

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One word of pass 2, written to `o`.
void put_word(std::string_view w, Out& o) {
  const bool path = w.find('/') != std::string_view::npos || w.find('\\') != std::string_view::npos;
  if (path) {
    // Punctuation around the path is stripped so that its ending can be tested:
    // "(/w/src/mixer.cpp:42)" becomes "w/src/mixer.cpp:42". The last piece, "mixer.cpp:42", is put
    // with its line number, since only the part before ":" must end in ".cpp" or ".h".
    auto keep = [](char c) { return ascii_alnum(c) || c == '_' || c == '.'; };
    while (!w.empty() && !keep(w.front())) w.remove_prefix(1);
    while (!w.empty() && !keep(w.back())) w.remove_suffix(1);
    const std::size_t cut = w.find_last_of("/\\");
    const std::string_view piece = cut == std::string_view::npos ? w : w.substr(cut + 1);
    const std::string_view name = piece.substr(0, piece.find(':'));
    if (name.ends_with(".cpp") || name.ends_with(".h")) {
      o.put(piece);
    } else {
      o.put("<path>");
    }
    return;
  }
  if (w.find('@') != std::string_view::npos) {
    o.put("<redacted>");
    return;
  }
  o.put(w);
}

}  // namespace

std::string first_app_frame(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = util::trim_ascii(lines[i]);
    const std::size_t sep = line.find(": ");
    if (sep == std::string_view::npos) continue;
    if (!std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(sep),
                     [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::string_view symbol = util::trim_ascii(line.substr(sep + 2));
    // A symbol may end in "::h" and a hash: "engine::Mixer::run::h1f2e" is cut to
    // "engine::Mixer::run". With "engine::helper" the tail "elper" is not all hex digits, so the
    // name stays whole.
    if (const std::size_t h = symbol.rfind("::h"); h != std::string_view::npos) {
      const std::string_view tail = symbol.substr(h + 3);
      if (std::all_of(tail.begin(), tail.end(), is_hex)) symbol = symbol.substr(0, h);
    }
    while (!symbol.empty() && symbol.front() == '<') symbol.remove_prefix(1);
    // The prefix must stand at the very start, which is why leading "<" marks were removed first;
    // own names further inside a symbol do not count.
    const bool own = std::any_of(std::begin(k_own_prefixes), std::end(k_own_prefixes),
                                 [&](std::string_view p) { return symbol.starts_with(p); });
    if (!own) continue;
    std::string function;
    for (char c : symbol)
      if (function_char(c) && function.size() < 120) function += c;
    if (i + 1 < lines.size()) {
      const std::string_view next = util::trim_ascii(lines[i + 1]);
      if (next.size() >= 3 && next.starts_with("at ")) {
        // Cut from the right because the file itself may hold a colon: "C:/w/src/a.cpp:12:5" parts
        // into file "C:/w/src/a.cpp" and line "12", and the location becomes "w/src/a.cpp:12".
        std::string_view rest = next.substr(3);
        // From the right: column, line, file.
        const std::size_t c1 = rest.rfind(':');
        std::string_view file, line_text;
        if (c1 != std::string_view::npos) {
          const std::string_view left = rest.substr(0, c1);
          const std::size_t c2 = left.rfind(':');
          if (c2 != std::string_view::npos) {
            line_text = left.substr(c2 + 1);
            file = left.substr(0, c2);
          } else {
            line_text = left;
          }
        }
        return function + " @ " + CrashLocation::make(file, line_number(line_text)).text();
      }
    }
    return function;
  }
  return {};
}

std::size_t thread_word_into(std::optional<std::string_view> name, char* out, std::size_t cap) noexcept {
  Out o{out, cap};
  if (cap > 0) out[0] = '\0';
  if (name && *name == "main") {
    o.put("main");
    return o.n;
  }
  // The prefix alone is 8 characters long, and the limit of 40 lets the name fit the 48 bytes in
  // `thread_word`. A null name falls through to "other".
  if (name && name->size() >= 8 && name->size() <= 40 && name->starts_with("tembrix-") &&
      std::all_of(name->begin(), name->end(), [](char c) { return ascii_alnum(c) || c == '-'; })) {
    o.put(*name);
    return o.n;
  }
  o.put("other");
  return o.n;
}

std::string thread_word(std::optional<std::string_view> name) {
  std::array<char, 48> buf{};
  return std::string(buf.data(), thread_word_into(name, buf.data(), buf.size()));
}

std::size_t sanitize_into(std::string_view text, char* out, std::size_t cap) noexcept {
  text = text.substr(0, 4096);
  // Pass 1: quotations.
  char quoted[4096 + 16];
  Out q{quoted, sizeof quoted};
  quoted[0] = '\0';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A single quote right after a letter or digit is taken as an apostrophe, so "can't" does not
    // open a quotation.
    if (c == '\'' && q.n > 0 && ascii_alnum(quoted[q.n - 1])) {
      q.put(c);
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      // Quotations go first because they may hold spaces, on which pass 2 would split them. The
      // ellipsis put for the content is one non-ASCII character, which pass 3 turns into "?".
      // Without a closing mark all the rest of the text is dropped.
      const std::size_t close = text.find(c, i + 1);
      q.put('"');
      q.put("\xe2\x80\xa6");
      if (close == std::string_view::npos) break;
      q.put('"');
      i = close;
      continue;
    }
    q.put(c);
  }
  // Pass 2: words.
  char worded[4096 + 64];
  Out w{worded, sizeof worded};
  worded[0] = '\0';
  const std::string_view one(quoted, q.n);
  std::size_t start = std::string_view::npos;
  // One extra step past the end reads as a space, so the last word is flushed like the others.
  for (std::size_t i = 0; i <= one.size();) {
    const Decoded d = i < one.size() ? decode(one, i) : Decoded{0x20, 1};
    if (unicode_space(d.cp)) {
      if (start != std::string_view::npos) {
        if (w.n > 0) w.put(' ');
        put_word(one.substr(start, i - start), w);
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += d.len;
  }
  // Pass 3: characters.
  Out o{out, cap};
  if (cap > 0) out[0] = '\0';
  const std::string_view two(worded, w.n);
  int chars = 0;
  // Counts decoded characters, not bytes: a two-byte letter uses one of the 160 places and becomes
  // a single "?".
  for (std::size_t i = 0; i < two.size() && chars < 160; ++chars) {
    const Decoded d = decode(two, i);
    o.put(d.cp >= 0x20 && d.cp <= 0x7e ? static_cast<char>(d.cp) : '?');
    i += d.len;
  }
  return o.n;
}

std::string sanitize_message(std::string_view text) {
  std::array<char, k_message_cap> buf{};
  return std::string(buf.data(), sanitize_into(text, buf.data(), buf.size()));
}

namespace {

// The executable's address range, in atomics so that a handler can read it without a lock. `end`
// is 0 until a range has been found, and 0 turns capture off.
struct Image {
  std::atomic<std::uintptr_t> base{0};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
};

Image& image() {
  static Image i;
  return i;
}

int first_object(dl_phdr_info* info, std::size_t, void* data) {
  auto* range = static_cast<std::array<std::uintptr_t, 3>*>(data);
  std::uintptr_t lo = UINTPTR_MAX, hi = 0;
  // Spans all loadable segments, gaps included: with load address 0x5000, segments at 0x0 of size
  // 0x1000 and at 0x2000 of size 0x800 give 0x5000 to 0x7800.
  for (int k = 0; k < info->dlpi_phnum; ++k) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[k];
    if (ph.p_type != PT_LOAD) continue;
    lo = std::min<std::uintptr_t>(lo, info->dlpi_addr + ph.p_vaddr);
    hi = std::max<std::uintptr_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
  }
  *range = {info->dlpi_addr, lo, hi};
  return 1;  // the first object is the executable
}

}  // namespace

void prepare_frames() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::array<std::uintptr_t, 3> range{0, 0, 0};
    dl_iterate_phdr(&first_object, &range);
    image().base = range[0];
    image().begin = range[1];
    image().end = range[2];
    // The first walk loads the unwinder, which allocates; later walks do not.
    void* warm[4];
    backtrace(warm, 4);
  });
}

std::size_t frames_into(char* out, std::size_t cap) noexcept {
  Out o{out, cap};
  if (cap > 0) out[0] = '\0';
  const std::uintptr_t base = image().base, begin = image().begin, end = image().end;
  if (end == 0) return 0;
  void* addresses[64];
  // Walks deeper than the 16 entries kept, since addresses outside the executable are skipped and
  // do not count.
  const int n = backtrace(addresses, 64);
  int kept = 0;
  for (int i = 0; i < n && kept < 16; ++i) {
    const auto a = reinterpret_cast<std::uintptr_t>(addresses[i]);
    if (a < begin || a >= end) continue;
    if (kept++ > 0) o.put(' ');
    o.put("+0x");
    // The offset stays the same when the executable is loaded elsewhere, so records of different
    // runs can be compared: 0x5123 with load address 0x5000 gives "+0x123".
    std::uintptr_t off = a - base;
    char hex[2 * sizeof off];
    int k = 0;
    do {
      hex[k++] = "0123456789abcdef"[off & 15];
      off >>= 4;
    } while (off != 0);
    while (k > 0) o.put(hex[--k]);
  }
  return o.n;
}

std::string capture_frames() {
  prepare_frames();
  // The longest entry is a space, "+0x" and 16 digits, 20 bytes in all; the extra 1 is for the
  // zero.
  std::array<char, 16 * 20 + 1> buf{};
  return std::string(buf.data(), frames_into(buf.data(), buf.size()));
}

}  // namespace analytics::insight
