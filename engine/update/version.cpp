/*
 * Reads version text into numbers and decides whether one version ranks above another.
 * parse_version cuts the text down step by step and refuses the whole of it at the first part that
 * breaks the form. is_newer_version parses both sides and lets the first difference decide,
 * leaving pre-release identifiers to compare_identifiers. No state is kept between calls.
 */
#include "engine/update/version.h"

#include <cctype>
#include <charconv>

#include "engine/util/ascii.h"

namespace update {
namespace {

bool digits_only(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (!digits_only(s)) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// -1, 0 or 1 as a ranks below, with or above b.
int compare_identifiers(const std::string& a, const std::string& b) {
  const auto na = number(a), nb = number(b);
  if (na && nb) return *na < *nb ? -1 : *na > *nb ? 1 : 0;
  if (na) return -1;
  if (nb) return 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<UpdateVersion> parse_version(std::string_view t) {
  t = util::trim_ascii(t);
  while (t.starts_with('v')) t.remove_prefix(1);
  // Build metadata is cut before the search for "-", so the "-" in "1.2.3+a-b" does not start a
  // pre-release.
  t = t.substr(0, t.find('+'));
  const std::size_t dash = t.find('-');
  const std::string_view core = t.substr(0, dash);
  UpdateVersion v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.', at);
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    const std::string_view part =
        core.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    // Nine digits fit 64 bits, so number() below has a value to dereference.
    if (part.size() > 9 || !digits_only(part)) return std::nullopt;
    *parts[i] = *number(part);
    at = dot + 1;
  }
  if (dash != std::string_view::npos) {
    const std::string_view pre = t.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    std::size_t from = 0;
    for (;;) {
      const std::size_t dot = pre.find('.', from);
      const std::string_view id =
          pre.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
      if (id.empty()) return std::nullopt;
      // The cast matters: isalnum is undefined for a negative char.
      for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
      v.pre.emplace_back(id);
      if (dot == std::string_view::npos) break;
      from = dot + 1;
    }
  }
  return v;
}

bool is_newer_version(std::string_view a_text, std::string_view b_text) {
  const auto a = parse_version(a_text), b = parse_version(b_text);
  // Unreadable text on either side means not newer.
  if (!a || !b) return false;
  if (a->major != b->major) return a->major > b->major;
  if (a->minor != b->minor) return a->minor > b->minor;
  if (a->patch != b->patch) return a->patch > b->patch;
  if (a->pre.empty() != b->pre.empty()) return a->pre.empty();
  // With "beta.2" against "beta.10" the first identifiers tie, then 2 < 10 gives false. If all
  // shared ones tie, the longer list wins: "rc.1" ranks above "rc".
  for (std::size_t i = 0; i < a->pre.size() && i < b->pre.size(); ++i)
    if (const int c = compare_identifiers(a->pre[i], b->pre[i]); c != 0) return c > 0;
  return a->pre.size() > b->pre.size();
}

std::string_view program_version() { return TEMBRIX_APP_VERSION; }

}  // namespace update
