/*
 * Reads VST3 preset files and VST2 programs and banks from bytes in memory, and wraps a VST3 state
 * in the form JUCE uses. parse_vstpreset finds its blocks through a chunk list, while parse_fx
 * chooses by the type tag and uses parse_fx_program for single programs and for the members of a
 * bank. VST3 numbers are little-endian and VST2 numbers big-endian, hence the two sets of readers.
 * Offsets and sizes come from the file and are checked against its length before the bytes are
 * copied. juce_vst3_state builds on juce_base64 and does not depend on the parsers.
 */
#include "engine/presets/formats_vst.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "engine/util/unicode.h"

namespace presets::formats {
namespace {

// A tag that would run past the end simply does not match, so callers may pass a position taken
// straight from the file.
bool tag_at(std::span<const std::uint8_t> d, std::uint64_t pos, std::string_view tag) {
  if (pos > d.size() || d.size() - pos < tag.size()) return false;
  return std::memcmp(d.data() + pos, tag.data(), tag.size()) == 0;
}

// Neither this nor le_i32 checks bounds; the caller must have made sure that the bytes exist.
std::int64_t le_i64(std::span<const std::uint8_t> d, std::uint64_t pos) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | d[pos + static_cast<std::uint64_t>(i)];
  return static_cast<std::int64_t>(v);
}

std::int32_t le_i32(std::span<const std::uint8_t> d, std::uint64_t pos) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | d[pos + static_cast<std::uint64_t>(i)];
  return static_cast<std::int32_t>(v);
}

std::string text_of(std::span<const std::uint8_t> d) {
  return util::mended_utf8(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

void put_le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

util::Result<Vst3Preset> parse_vstpreset(std::span<const std::uint8_t> d) {
  // The fixed header takes 48 bytes: the class id at 8 to 39 and the offset of the chunk list at
  // 40 to 47.
  if (d.size() < 48 || !tag_at(d, 0, "VST3")) return util::fail("not a VST3 preset file");
  Vst3Preset out;
  out.class_id = text_of(d.subspan(8, 32));
  while (!out.class_id.empty() && out.class_id.back() == '\0') out.class_id.pop_back();
  const std::int64_t list = le_i64(d, 40);
  const auto size = static_cast<std::int64_t>(d.size());
  // The list cannot start inside the header, and its tag and count need 8 bytes. The signed
  // comparison also rejects negative offsets.
  if (list < 48 || list > size - 8 || !tag_at(d, static_cast<std::uint64_t>(list), "List"))
    return util::fail("VST3 preset file has no chunk list");
  const auto o = static_cast<std::uint64_t>(list);
  // A negative count becomes 0, and entries beyond the 64th are ignored.
  const std::int32_t count = std::clamp(le_i32(d, o + 4), 0, 64);
  std::optional<Bytes> comp;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint64_t at = o + 8 + 20 * static_cast<std::uint64_t>(i);
    // A list that is cut short ends the loop without an error; what was read so far stands if it
    // includes the component state.
    if (at + 20 > d.size()) break;
    const std::int64_t off = le_i64(d, at + 4);
    const std::int64_t len = le_i64(d, at + 12);
    // Comparing len with size - off avoids the sum off + len, which could overflow for large
    // values from the file.
    if (off < 0 || len < 0 || off > size || len > size - off)
      return util::fail("VST3 preset chunk points outside the file");
    const auto block = d.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
    if (tag_at(d, at, "Comp")) {
      comp = Bytes(block.begin(), block.end());
    } else if (tag_at(d, at, "Cont")) {
      out.controller = Bytes(block.begin(), block.end());
    } else if (tag_at(d, at, "Info")) {
      out.info = text_of(block);
    }
  }
  // The optional tells a missing component chunk, which is an error, from an empty one, which is
  // accepted.
  if (!comp) return util::fail("VST3 preset file has no component state");
  out.component = std::move(*comp);
  return out;
}

// Not standard base64: the byte count and a dot come first, bits are taken lowest first, "."
// stands for 0 and there is no padding. The single byte 0x01 gives the groups 1 and 0, so the
// result is "1.A.".
std::string juce_base64(std::span<const std::uint8_t> data) {
  static constexpr char k_alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
  std::string out = std::to_string(data.size()) + ".";
  const std::size_t bits = data.size() * 8;
  for (std::size_t i = 0; i * 6 < bits; ++i) {
    unsigned value = 0;
    for (unsigned j = 0; j < 6; ++j) {
      const std::size_t k = i * 6 + j;
      // Bits past the end of the data count as 0, which fills up the last group.
      if (k < bits && ((data[k / 8] >> (k % 8)) & 1U) != 0) value |= 1U << j;
    }
    out.push_back(k_alphabet[value]);
  }
  return out;
}

Bytes juce_vst3_state(std::span<const std::uint8_t> component,
                      std::optional<std::span<const std::uint8_t>> controller) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VST3PluginState><IComponent>";
  xml += juce_base64(component);
  xml += "</IComponent>";
  // A controller that is present but empty still writes its element, holding "0."; without a
  // controller the element is left out. The encoded text contains no characters that XML would
  // need escaped.
  if (controller) xml += "<IEditController>" + juce_base64(*controller) + "</IEditController>";
  xml += "</VST3PluginState>";
  Bytes out;
  // The 9 extra bytes are two 4-byte words in front and the zero at the end. The length word
  // counts the XML only, not that zero.
  out.reserve(xml.size() + 9);
  put_le32(out, 0x21324356U);
  put_le32(out, static_cast<std::uint32_t>(xml.size()));
  out.insert(out.end(), xml.begin(), xml.end());
  out.push_back(0);
  return out;
}

util::Result<std::uint32_t> be_u32(std::span<const std::uint8_t> d, std::uint64_t pos) {
  if (pos > d.size() || d.size() - pos < 4) return util::fail("file is cut short");
  return static_cast<std::uint32_t>(d[pos]) << 24 | static_cast<std::uint32_t>(d[pos + 1]) << 16 |
         static_cast<std::uint32_t>(d[pos + 2]) << 8 | static_cast<std::uint32_t>(d[pos + 3]);
}

util::Result<FxRecord> parse_fx_program(std::span<const std::uint8_t> d, std::uint64_t p) {
  if (!tag_at(d, p, "CcnK")) return util::fail("not a VST2 preset (no CcnK header)");
  // From here p + 56 bytes are known to exist, so the be_u32 results below can be dereferenced
  // unchecked. tag_at has already shown that p lies within the data.
  if (d.size() - p < 56) return util::fail("file is cut short");
  FxRecord r;
  const std::uint32_t byte_size = *be_u32(d, p + 4);
  r.vst2_id = *be_u32(d, p + 16);
  const std::uint32_t params = *be_u32(d, p + 24);
  // The name field has 28 bytes and needs no terminator: the name ends at the first zero or fills
  // the field.
  const auto name_field = d.subspan(static_cast<std::size_t>(p + 28), 28);
  std::size_t name_len = 0;
  while (name_len < name_field.size() && name_field[name_len] != 0) ++name_len;
  r.program.name = std::string(util::unicode_trim(text_of(name_field.first(name_len))));
  if (tag_at(d, p + 8, "FPCh")) {
    auto s = be_u32(d, p + 56);
    if (!s) return util::fail(s.error());
    if (d.size() - (p + 60) < *s) return util::fail("chunk is cut short");
    r.program.chunk = true;
    const auto block = d.subspan(static_cast<std::size_t>(p + 60), *s);
    r.program.data.assign(block.begin(), block.end());
  } else if (tag_at(d, p + 8, "FxCk")) {
    const std::uint32_t n = std::min<std::uint32_t>(params, 65536);
    // Reserves no more than the remaining bytes could hold, so a large count in a short file does
    // not cause a large allocation before the reads fail.
    r.program.params.reserve(std::min<std::size_t>(n, (d.size() - p) / 4));
    for (std::uint32_t i = 0; i < n; ++i) {
      auto v = be_u32(d, p + 56 + 4ULL * i);
      if (!v) return util::fail(v.error());
      r.program.params.push_back(std::bit_cast<float>(*v));
    }
  } else {
    return util::fail("not a VST2 program");
  }
  // The stated size does not count the first 8 bytes: a program at 156 with size 100 is followed
  // by one at 264. The sum is 64-bit and not checked here; a position past the end fails at the
  // next program's tag.
  r.next = p + 8 + byte_size;
  return r;
}

util::Result<FxFile> parse_fx(std::span<const std::uint8_t> d) {
  // 28 bytes cover the fields at 16 and 24 that the bank branches read without a further check.
  if (d.size() < 28 || !tag_at(d, 0, "CcnK")) return util::fail("not a VST2 preset (no CcnK header)");
  FxFile out;
  if (tag_at(d, 8, "FxCk") || tag_at(d, 8, "FPCh")) {
    auto r = parse_fx_program(d, 0);
    if (!r) return util::fail(r.error());
    out.vst2_id = r->vst2_id;
    out.programs.push_back(std::move(r->program));
    return out;
  }
  if (tag_at(d, 8, "FxBk")) {
    out.bank = true;
    out.vst2_id = *be_u32(d, 16);
    // At most 4096 programs are read. One bad program fails the whole bank, while a count of 0
    // gives a bank with no programs.
    const std::uint32_t count = std::min<std::uint32_t>(*be_u32(d, 24), 4096);
    std::uint64_t pos = 156;
    for (std::uint32_t i = 0; i < count; ++i) {
      auto r = parse_fx_program(d, pos);
      if (!r) return util::fail(r.error());
      pos = r->next;
      out.programs.push_back(std::move(r->program));
    }
    return out;
  }
  if (tag_at(d, 8, "FBCh")) {
    out.bank = true;
    out.vst2_id = *be_u32(d, 16);
    auto s = be_u32(d, 156);
    if (!s) return util::fail(s.error());
    // be_u32 succeeded at 156, so at least 160 bytes exist and the subtraction cannot wrap.
    if (d.size() - 160 < *s) return util::fail("bank chunk is cut short");
    // The bank's state is one opaque block, so it is returned as a single program without a name.
    FxProgram chunk;
    chunk.chunk = true;
    const auto block = d.subspan(160, *s);
    chunk.data.assign(block.begin(), block.end());
    out.programs.push_back(std::move(chunk));
    return out;
  }
  return util::fail("unknown VST2 preset type");
}

}  // namespace presets::formats
