/*
 * Walks the chunks of a RIFF file and fills an NksPreset from its metadata, plugin ids and, on
 * request, plugin state. parse_nksf passes a metadata chunk through nks_payload to msgpack_value,
 * which decodes it to JSON, and nks_info or nks_ids then picks out the fields. The decoding
 * helpers share one position that moves forward past what was read, and msgpack_value recurses
 * through nks_array and nks_map. An empty optional means malformed data, while a JSON null is a
 * valid value that merely holds nothing usable.
 */
#include "engine/presets/formats_nks.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/presets/ids.h"
#include "engine/util/utf8.h"

namespace presets::formats {
namespace {

using Json = nlohmann::json;
using Span = std::span<const std::uint8_t>;

// Reads n bytes, at most 8, with the highest first: 0x01 0x2C gives 300. Testing pos against the
// size first keeps the unsigned subtraction from wrapping; the other readers here do the same.
bool take(Span d, std::size_t& pos, std::size_t n, std::uint64_t& v) {
  if (pos > d.size() || d.size() - pos < n) return false;
  v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | d[pos + i];
  pos += n;
  return true;
}

std::optional<Json> nks_text(Span d, std::size_t& pos, std::uint64_t n) {
  if (pos > d.size() || d.size() - pos < n) return std::nullopt;
  // Bytes that are not valid UTF-8 are mended here because nlohmann's dump(), which nks_map calls
  // on some keys, throws on them.
  std::string text = util::mended_utf8(std::string_view(reinterpret_cast<const char*>(d.data() + pos), n));
  pos += static_cast<std::size_t>(n);
  return Json(std::move(text));
}

// The count comes from the file, so nothing is reserved for it. An element takes at least one
// byte, so a count that is too large fails once the data runs out.
std::optional<Json> nks_array(Span d, std::size_t& pos, std::uint64_t n, int depth) {
  Json out = Json::array();
  for (std::uint64_t i = 0; i < n; ++i) {
    auto v = msgpack_value(d, pos, depth + 1);
    if (!v) return std::nullopt;
    out.push_back(std::move(*v));
  }
  return out;
}

std::optional<Json> nks_map(Span d, std::size_t& pos, std::uint64_t n, int depth) {
  Json out = Json::object();
  for (std::uint64_t i = 0; i < n; ++i) {
    auto k = msgpack_value(d, pos, depth + 1);
    if (!k) return std::nullopt;
    auto v = msgpack_value(d, pos, depth + 1);
    if (!v) return std::nullopt;
    // JSON keys must be strings, so any other key is stored as its JSON text: the integer 1
    // becomes "1". A repeated key keeps its last value.
    out[k->is_string() ? k->get<std::string>() : k->dump()] = std::move(*v);
  }
  return out;
}

// Extension values are stepped over and read as null, so the values behind them can still be
// decoded.
std::optional<Json> nks_skip(Span d, std::size_t& pos, std::uint64_t n) {
  if (pos > d.size() || d.size() - pos < n) return std::nullopt;
  pos += static_cast<std::size_t>(n);
  return Json();
}

// NaN and infinity become null, not a failure, so one odd number does not discard the map around
// it.
std::optional<Json> nks_float(double v) {
  if (!std::isfinite(v)) return Json();
  return Json(v);
}

// The low 32 bits of a non-negative integer value.
std::optional<std::uint32_t> nks_u32(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// A missing key, a value of another type and a map that is not an object all give the empty
// string.
std::string nks_str(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Replaces what an earlier chunk of this kind had set, even when m is null because the payload
// could not be decoded.
void nks_info(NksPreset& out, const Json& m) {
  out.name = nks_str(m, "name");
  out.author = nks_str(m, "author");
  out.vendor = nks_str(m, "vendor");
  out.device_type = nks_str(m, "deviceType");
  out.bank_chain.clear();
  out.tags.clear();
  if (!m.is_object()) return;
  if (const auto it = m.find("bankchain"); it != m.end() && it->is_array()) {
    for (const Json& e : *it) {
      if (e.is_string() && !e.get<std::string>().empty()) out.bank_chain.push_back(e.get<std::string>());
    }
  }
  std::vector<std::string> tags;
  for (const char* key : {"types", "modes", "characters"}) {
    const auto it = m.find(key);
    if (it == m.end() || !it->is_array()) continue;
    for (const Json& e : *it) {
      if (e.is_string()) {
        tags.push_back(e.get<std::string>());
      } else if (e.is_array()) {
        // Nested lists are flattened by one level: ["Bass", ["Synth", "Deep"]] adds three tags,
        // and anything nested deeper is ignored.
        for (const Json& inner : e) {
          if (inner.is_string()) tags.push_back(inner.get<std::string>());
        }
      }
    }
  }
  // Only neighbouring repeats are dropped, compared with the last tag kept: A, A, B, A becomes A,
  // B, A.
  for (std::string& t : tags) {
    if (t.empty() || (!out.tags.empty() && out.tags.back() == t)) continue;
    out.tags.push_back(std::move(t));
  }
}

void nks_ids(NksPreset& out, const Json& m) {
  out.vst2_id.reset();
  if (!m.is_object()) return;
  if (const auto it = m.find("VST.magic"); it != m.end()) out.vst2_id = nks_u32(*it);
  if (const auto it = m.find("VST3.uid"); it != m.end() && it->is_array() && it->size() == 4) {
    std::array<std::uint32_t, 4> words{};
    // A word that is not a non-negative integer counts as 0, but the array must have exactly four
    // entries to be used.
    for (std::size_t i = 0; i < 4; ++i) words[i] = nks_u32((*it)[i]).value_or(0);
    out.vst3_uid = words;
  }
  std::array<std::string, 3> codes;
  bool all = true;
  const char* keys[] = {"AU.type", "AU.subtype", "AU.manufacturer"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto it = m.find(keys[i]);
    const std::optional<std::uint32_t> v = it != m.end() ? nks_u32(*it) : std::nullopt;
    if (!v) {
      all = false;
      break;
    }
    codes[i] = fourcc_text(*v);
  }
  // The three codes are useful only together, so one that is missing or not a number leaves `au`
  // as it was.
  if (all) out.au = codes;
}

// Does no bounds check: the caller must know that four bytes follow pos.
std::uint32_t le32(Span d, std::size_t pos) {
  return static_cast<std::uint32_t>(d[pos]) | static_cast<std::uint32_t>(d[pos + 1]) << 8 |
         static_cast<std::uint32_t>(d[pos + 2]) << 16 | static_cast<std::uint32_t>(d[pos + 3]) << 24;
}

// The MessagePack value starts behind the chunk's first four bytes. A short or malformed chunk
// gives null, which nks_info and nks_ids treat as having no fields; bytes after the value are
// ignored.
Json nks_payload(Span chunk) {
  if (chunk.size() < 4) return Json();
  std::size_t pos = 4;
  auto v = msgpack_value(chunk, pos, 0);
  return v ? std::move(*v) : Json();
}

}  // namespace

std::optional<Json> msgpack_value(Span d, std::size_t& pos, int depth) {
  if (depth > 32 || pos >= d.size()) return std::nullopt;
  const std::uint8_t t = d[pos++];
  std::uint64_t n = 0;
  if (t <= 0x7f) return Json(static_cast<std::uint64_t>(t));
  // The byte is its own signed value: 0xff is -1 and 0xe0 is -32.
  if (t >= 0xe0) return Json(static_cast<std::int64_t>(static_cast<std::int8_t>(t)));
  // Small containers and texts keep their length in the low bits of the type byte: 0x82 is a map
  // of two pairs, 0xa5 a text of five bytes.
  if ((t & 0xf0) == 0x80) return nks_map(d, pos, t & 0x0f, depth);
  if ((t & 0xf0) == 0x90) return nks_array(d, pos, t & 0x0f, depth);
  if ((t & 0xe0) == 0xa0) return nks_text(d, pos, t & 0x1f);
  switch (t) {
    case 0xc0:
      return Json();
    case 0xc2:
      return Json(false);
    case 0xc3:
      return Json(true);
    case 0xc4:
    case 0xc5:
    case 0xc6: {
      // Neighbouring type bytes double the width of the length field: 0xc4, 0xc5 and 0xc6 have 1,
      // 2 and 4 bytes. The cases below use the same formula.
      if (!take(d, pos, std::size_t{1} << (t - 0xc4), n)) return std::nullopt;
      if (pos > d.size() || d.size() - pos < n) return std::nullopt;
      Json out = Json::array();
      for (std::uint64_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint64_t>(d[pos + i]));
      pos += static_cast<std::size_t>(n);
      return out;
    }
    case 0xc7:
    case 0xc8:
    case 0xc9: {
      if (!take(d, pos, std::size_t{1} << (t - 0xc7), n)) return std::nullopt;
      return nks_skip(d, pos, n + 1);  // the type byte, then the data
    }
    case 0xca:
      if (!take(d, pos, 4, n)) return std::nullopt;
      return nks_float(std::bit_cast<float>(static_cast<std::uint32_t>(n)));
    case 0xcb:
      if (!take(d, pos, 8, n)) return std::nullopt;
      return nks_float(std::bit_cast<double>(n));
    case 0xcc:
    case 0xcd:
    case 0xce:
    case 0xcf:
      if (!take(d, pos, std::size_t{1} << (t - 0xcc), n)) return std::nullopt;
      return Json(n);
    case 0xd0:
    case 0xd1:
    case 0xd2:
    case 0xd3: {
      const std::size_t size = std::size_t{1} << (t - 0xd0);
      if (!take(d, pos, size, n)) return std::nullopt;
      const unsigned shift = static_cast<unsigned>(64 - 8 * size);
      // Moves the sign bit to the top and shifts back to extend it: the single byte 0xFE is 254 in
      // n, and after 56 bits each way it is -2.
      const auto v = static_cast<std::int64_t>(n << shift) >> shift;
      // Non-negative numbers are stored as unsigned whichever encoding the file used, as in the
      // cases above.
      if (v >= 0) return Json(static_cast<std::uint64_t>(v));
      return Json(v);
    }
    case 0xd4:
    case 0xd5:
    case 0xd6:
    case 0xd7:
    case 0xd8:
      // One type byte, then 1, 2, 4, 8 or 16 bytes of data: 0xd6 skips 5 bytes.
      return nks_skip(d, pos, 1 + (std::size_t{1} << (t - 0xd4)));
    case 0xd9:
    case 0xda:
    case 0xdb:
      if (!take(d, pos, std::size_t{1} << (t - 0xd9), n)) return std::nullopt;
      return nks_text(d, pos, n);
    case 0xdc:
    case 0xdd:
      if (!take(d, pos, t == 0xdc ? 2 : 4, n)) return std::nullopt;
      return nks_array(d, pos, n, depth);
    case 0xde:
    case 0xdf:
      if (!take(d, pos, t == 0xde ? 2 : 4, n)) return std::nullopt;
      return nks_map(d, pos, n, depth);
    default:
      return std::nullopt;  // 0xc1, never used
  }
}

util::Result<NksPreset> parse_nksf(Span d, bool with_state) {
  // Compares four bytes without a bounds check, so the size test has to come first in each
  // condition that uses it.
  auto tag = [&](std::size_t pos, const char* t) { return std::memcmp(d.data() + pos, t, 4) == 0; };
  if (d.size() < 12 || !tag(0, "RIFF") || !tag(8, "NIKS")) return util::fail("not an NKS file");
  NksPreset out;
  bool ids_seen = false;
  std::size_t r = 12;
  // Runs while a whole 8-byte chunk header fits; fewer bytes left over at the end are ignored. The
  // size in the RIFF header is not consulted.
  while (d.size() >= 20 && r <= d.size() - 8) {
    const std::uint64_t s = le32(d, r + 4);
    if (r + 8 + s > d.size()) return util::fail("NKS chunk is cut short");
    const Span chunk = d.subspan(r + 8, static_cast<std::size_t>(s));
    if (tag(r, "NISI")) {
      nks_info(out, nks_payload(chunk));
    } else if (tag(r, "PLID")) {
      nks_ids(out, nks_payload(chunk));
      ids_seen = true;
    } else if (tag(r, "PCHK") && with_state) {
      // The state also starts behind four leading bytes, so a chunk of 4 bytes or fewer means an
      // empty state. With several such chunks the last one counts.
      if (s >= 5) {
        out.state.assign(chunk.begin() + 4, chunk.end());
      } else {
        out.state.clear();
      }
    }
    // RIFF pads chunks to an even length without counting the pad byte: a size of 5 moves on by 8
    // + 5 + 1 = 14.
    r += 8 + static_cast<std::size_t>(s) + static_cast<std::size_t>(s % 2);
  }
  // The chunk only has to be present; its ids may still be empty. A missing metadata chunk is no
  // error and leaves the name empty.
  if (!ids_seen) return util::fail("NKS file does not say which plugin it is for");
  return out;
}

}  // namespace presets::formats
