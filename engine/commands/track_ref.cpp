#include "engine/commands/track_ref.h"

#include <locale.h>

#include <clocale>
#include <cwctype>

#include "engine/model/project.h"
#include "engine/util/utf8.h"

namespace commands {

namespace {

// The C library's Unicode case tables; absent only on a system without a UTF-8 locale,
// where lower-casing falls back to ASCII.
locale_t utf8_locale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr))
      l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

// Decodes one UTF-8 sequence at `i`; nullopt (and one byte consumed) when malformed.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return std::nullopt;
  }
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b >> 6) != 2) {
      ++i;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i += len;
  return c;
}

bool ascii_equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

bool name_taken(const model::Project& project, std::string_view name) {
  for (const auto& t : project.tracks) {
    if (ascii_equal_ci(t.name, name)) return true;
  }
  return false;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t loc = utf8_locale();
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    std::optional<char32_t> c = next_utf8(text, i);
    if (!c) {
      out += text[at];
      continue;
    }
    if (*c == 0x130) {  // capital I with dot lower-cases to two code points
      out += 'i';
      util::append_utf8(out, 0x307);
      continue;
    }
    char32_t low = *c;
    if (low < 0x80) {
      if (low >= 'A' && low <= 'Z') low += 'a' - 'A';
    } else if (loc != static_cast<locale_t>(nullptr)) {
      low = static_cast<char32_t>(towlower_l(static_cast<wint_t>(*c), loc));
    }
    util::append_utf8(out, low);
  }
  return out;
}

util::Result<std::string> resolve_track(const model::Project& project, std::string_view reference) {
  for (const auto& t : project.tracks) {
    if (t.id == reference) return t.id;
  }
  const std::string want = unicode_lower(reference);
  const model::Track* found = nullptr;
  for (const auto& t : project.tracks) {
    if (unicode_lower(t.name) != want) continue;
    if (found != nullptr) {
      return util::fail("several tracks are named '" + std::string(reference) + "' — use the track id");
    }
    found = &t;
  }
  if (found != nullptr) return found->id;
  std::string list;
  for (const auto& t : project.tracks) {
    if (!list.empty()) list += ", ";
    list += t.name + " (" + t.id + ")";
  }
  return util::fail("no track '" + std::string(reference) + "'. Tracks: " + list);
}

std::string free_track_name(const model::Project& project, std::string_view wanted) {
  if (!name_taken(project, wanted)) return std::string(wanted);
  for (std::size_t n = 2;; ++n) {
    std::string name = std::string(wanted) + " " + std::to_string(n);
    if (!name_taken(project, name)) return name;
  }
}

std::string unique_track_name(const model::Project& project, std::string_view base) {
  for (std::size_t n = 1;; ++n) {
    std::string name = std::string(base) + " " + std::to_string(n);
    if (!name_taken(project, name)) return name;
  }
}

std::vector<std::string> audio_clip_ids(const std::vector<model::Clip>& clips) {
  std::vector<std::string> out;
  for (const auto& c : clips) {
    if (c.kind == model::ClipKind::audio) out.push_back(c.id);
  }
  return out;
}

}  // namespace commands
