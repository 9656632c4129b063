/*
 * Hashes text into preset ids and reduces class ids, VST2 ids and plugin keys to 32-bit numbers or
 * code texts that can be compared. The matchers at the end parse the key of one installed plugin
 * after another and compare it with the ids from a preset file. A key of another format parses to
 * none, which equals no id, so mixed lists need no filtering first. A match points into the
 * caller's span and is valid only as long as its entries.
 */
#include "engine/presets/ids.h"

#include <charconv>
#include <chrono>

#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace presets {

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended, which would flip the upper bits
    // of the hash where char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string short_id(std::string_view a, std::string_view b) {
  std::string text;
  text.reserve(a.size() + b.size() + 1);
  text.append(a);
  // The separator keeps the border between the two texts in the hash: "ab" with "c" and "a" with
  // "bc" would otherwise give the same id.
  text.push_back('\x01');
  text.append(b);
  const std::uint64_t low = fnv1a64(text) & 0xFFFFFFFFFFFFULL;
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string out = "pp:";
  // Shifts 44, 40, ... 0 give exactly 12 digits, so leading zeros are kept.
  for (int shift = 44; shift >= 0; shift -= 4) out.push_back(k_hex[(low >> shift) & 0xF]);
  return out;
}

std::uint64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

}  // namespace presets

namespace presets::formats {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Base-31 folding with unsigned wrap-around; the words 0, 0, 1, 2 give 1 * 31 + 2 = 33.
std::uint32_t vst3_words_id(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4) {
  return ((w1 * 31U + w2) * 31U + w3) * 31U + w4;
}

std::optional<std::uint32_t> vst3_unique_id(std::string_view class_id) {
  const std::string_view t = util::unicode_trim(class_id);
  if (t.size() != 32) return std::nullopt;
  std::uint32_t w[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 32; ++i) {
    const int d = hex_digit(t[i]);
    if (d < 0) return std::nullopt;
    // Eight digits fill one word, the first digit ending up highest; digit 8 starts the second
    // word.
    w[i / 8] = (w[i / 8] << 4) | static_cast<std::uint32_t>(d);
  }
  return vst3_words_id(w[0], w[1], w[2], w[3]);
}

// Lays out 16 bytes as four words: three fixed bytes, the four id bytes, then nine name bytes with
// ASCII capitals lowered. A shorter name leaves zeros and a longer one is cut. For the id
// 0x41424344, w1 ends in 0x41 and w2 starts with 0x424344, followed by the first name byte.
std::uint32_t vst2_compat_unique_id(std::uint32_t vst2_id, std::string_view name) {
  std::uint32_t b[9] = {};
  for (std::size_t i = 0; i < 9 && i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    b[i] = c;
  }
  const std::uint32_t w1 = 0x56535400U | (vst2_id >> 24);
  const std::uint32_t w2 = (vst2_id << 8) | b[0];
  const std::uint32_t w3 = b[1] << 24 | b[2] << 16 | b[3] << 8 | b[4];
  const std::uint32_t w4 = b[5] << 24 | b[6] << 16 | b[7] << 8 | b[8];
  return vst3_words_id(w1, w2, w3, w4);
}

std::string fourcc_text(std::uint32_t code) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
    // Every byte yields one character, so the text is always four long: 0x41420044 gives "AB?D".
    out.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?');
  }
  return out;
}

}  // namespace presets::formats

namespace presets::sources {

std::optional<std::uint32_t> vst3_key_id(std::string_view uid) {
  const std::size_t bar = uid.find('|');
  if (bar == std::string_view::npos || uid.substr(0, bar) != "VST3") return std::nullopt;
  std::string_view field = uid.substr(bar + 1);
  // Without a second bar, find gives npos and the whole rest is the field.
  field = field.substr(0, field.find('|'));
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  // The whole field must be hex digits that fit 32 bits: "VST3|+1A|x" gives 26, while "1G" or nine
  // significant digits give none.
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::optional<AuCodes> au_key_codes(std::string_view uid) {
  if (uid.substr(0, 3) != "AU|") return std::nullopt;
  std::string_view rest = uid.substr(3);
  if (const std::size_t slash = rest.rfind('/'); slash != std::string_view::npos)
    rest = rest.substr(slash + 1);
  AuCodes codes;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t comma = rest.find(',');
    // Exactly two commas must be present: one is required after each of the first two codes and
    // none may follow the third.
    if (i < 2 && comma == std::string_view::npos) return std::nullopt;
    if (i == 2 && comma != std::string_view::npos) return std::nullopt;
    codes[i] = std::string(rest.substr(0, comma));
    if (comma != std::string_view::npos) rest = rest.substr(comma + 1);
  }
  return codes;
}

const PluginEntry* match_vst3(std::span<const PluginEntry> plugins, std::uint32_t unique_id) {
  for (const PluginEntry& p : plugins) {
    if (vst3_key_id(p.uid) == unique_id) return &p;
  }
  return nullptr;
}

const PluginEntry* match_au(std::span<const PluginEntry> plugins, const AuCodes& codes) {
  for (const PluginEntry& p : plugins) {
    if (au_key_codes(p.uid) == codes) return &p;
  }
  return nullptr;
}

// Falls back to `p` when no VST3 entry shares its name, ignoring ASCII case, so a non-null `p`
// never turns into null.
const PluginEntry* prefer_vst3(std::span<const PluginEntry> plugins, const PluginEntry* p) {
  if (p == nullptr || p->format == "VST3") return p;
  for (const PluginEntry& q : plugins) {
    if (q.format == "VST3" && util::ascii_equal_ci(q.name, p->name)) return &q;
  }
  return p;
}

// Tries all Audio Unit subtypes before any VST3 key, so a subtype match wins, though it is then
// exchanged for a VST3 build of the same name.
const PluginEntry* match_vst2(std::span<const PluginEntry> plugins, std::uint32_t vst2_id) {
  // Audio Unit builds of VST2 plugins carry the VST2 id as their subtype.
  const std::string code = formats::fourcc_text(vst2_id);
  for (const PluginEntry& p : plugins) {
    const auto codes = au_key_codes(p.uid);
    if (codes && (*codes)[1] == code) return prefer_vst3(plugins, &p);
  }
  for (const PluginEntry& p : plugins) {
    // The derived id depends on the name, so it is worked out anew for each entry.
    if (vst3_key_id(p.uid) == formats::vst2_compat_unique_id(vst2_id, p.name)) return &p;
  }
  return nullptr;
}

}  // namespace presets::sources
