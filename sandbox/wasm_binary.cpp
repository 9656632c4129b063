/*
 * Walks the section list of a WebAssembly binary, in read_shape to collect a Shape and in
 * cap_memory to rewrite the memory limits. Both skip the 8-byte header, then read an id and a
 * LEB128 size and jump ahead by that size, so other sections pass undecoded. A section that is
 * decoded gets its own Reader over just its bytes, which keeps a wrong count from running into the
 * next section. Read errors stick in `bad`, so callers may do several reads and test once
 * afterwards. export_signature needs only a finished Shape.
 */
#include "sandbox/wasm_binary.h"

#include <algorithm>
#include <string_view>

namespace sandbox {
namespace {

// A cursor over the bytes; every read checks the end and sets `bad` instead of reading past it.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  bool bad = false;

  bool at_end() const noexcept { return pos >= bytes.size(); }
  std::uint8_t byte() {
    if (pos >= bytes.size()) {
      bad = true;
      return 0;
    }
    return bytes[pos++];
  }
  // Unsigned LEB128: seven bits a byte, lowest first, the top bit set while more follow. 0x80 0x02
  // gives 0 + (2 << 7) = 256. A tenth byte that still asks for more sets `bad`.
  std::uint64_t leb() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = byte();
      if (bad) return 0;
      value |= std::uint64_t(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return value;
    }
    bad = true;
    return 0;
  }
  std::string name() {
    const std::uint64_t n = leb();
    // Compared with what is left rather than as pos + n, which could wrap for a huge n. The
    // subtraction cannot wrap, as pos stays at or below the size.
    if (bad || n > bytes.size() - pos) {
      bad = true;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes.data() + pos), n);
    pos += n;
    return s;
  }
  void skip_limits() {
    const std::uint8_t flags = byte();
    leb();
    // Bit 0 of the flags says that a maximum follows the initial size.
    if (flags & 1) leb();
  }
};

constexpr std::uint8_t k_section_type = 1, k_section_import = 2, k_section_function = 3, k_section_table = 4,
                       k_section_memory = 5, k_section_export = 7;

void read_types(Reader& r, Shape& shape) {
  const std::uint64_t n = r.leb();
  for (std::uint64_t i = 0; i < n && !r.bad; ++i) {
    // 0x60 is the format's mark for a function type.
    if (r.byte() != 0x60) {
      r.bad = true;
      return;
    }
    FuncType type;
    // A count larger than the section ends at the first read past the end. The zero pushed by that
    // read does no harm, since read_shape then drops the whole Shape.
    for (std::uint64_t k = r.leb(); k > 0 && !r.bad; --k) type.params.push_back(r.byte());
    for (std::uint64_t k = r.leb(); k > 0 && !r.bad; --k) type.results.push_back(r.byte());
    shape.types.push_back(std::move(type));
  }
}

void read_imports(Reader& r, Shape& shape) {
  const std::uint64_t n = r.leb();
  for (std::uint64_t i = 0; i < n && !r.bad; ++i) {
    std::string module = r.name();
    std::string field = r.name();
    if (!shape.first_import) shape.first_import = {module, field};
    switch (r.byte()) {
      case 0:
        // Imported functions take the lowest function indexes. The import section precedes the
        // function section in a valid module, so appending in file order keeps func_types indexed
        // as the exports expect.
        shape.func_types.push_back(static_cast<std::uint32_t>(r.leb()));
        break;
      case 1:
        // One byte of element type, then the limits.
        r.byte(), r.skip_limits(), ++shape.tables;
        break;
      case 2:
        // Passed over without touching memory_pages, which describes only a memory the module
        // defines itself.
        r.skip_limits();
        break;
      case 3:
        // A global's value type and its mutability.
        r.byte(), r.byte();
        break;
      case 4:
        r.byte(), r.leb();
        break;  // tag
      default:
        r.bad = true;
    }
  }
}

}  // namespace

util::Result<Shape> read_shape(std::span<const std::uint8_t> bytes) {
  Reader r{bytes};
  if (bytes.size() < 8) return util::fail("too short for a module");
  r.pos = 8;  // magic and version
  Shape shape;
  while (!r.at_end() && !r.bad) {
    const std::uint8_t id = r.byte();
    const std::uint64_t size = r.leb();
    if (r.bad || size > bytes.size() - r.pos) return util::fail("section out of bounds");
    Reader s{bytes.subspan(r.pos, size)};
    r.pos += size;
    switch (id) {
      case k_section_type:
        read_types(s, shape);
        break;
      case k_section_import:
        read_imports(s, shape);
        break;
      case k_section_function:
        for (std::uint64_t k = s.leb(); k > 0 && !s.bad; --k)
          shape.func_types.push_back(static_cast<std::uint32_t>(s.leb()));
        break;
      case k_section_table:
        // Added to the imported tables already counted.
        shape.tables += static_cast<std::uint32_t>(s.leb());
        break;
      case k_section_memory:
        // Only the first memory is read: its flags byte is stepped over and the initial size kept.
        // With a count of zero memory_pages stays unset.
        if (s.leb() > 0) {
          s.byte();
          shape.memory_pages = s.leb();
        }
        break;
      case k_section_export:
        for (std::uint64_t k = s.leb(); k > 0 && !s.bad; --k) {
          Export e;
          e.name = s.name();
          e.kind = static_cast<ExternKind>(s.byte());
          e.index = static_cast<std::uint32_t>(s.leb());
          shape.exports.push_back(std::move(e));
        }
        break;
      default:
        break;
    }
    if (s.bad) return util::fail("malformed section " + std::to_string(id));
  }
  if (r.bad) return util::fail("malformed section header");
  return shape;
}

// Follows two indexes: the export names a function, func_types gives that function's type index,
// and `types` holds the signature. With one imported function, an export of index 1 is the
// module's first own function, so func_types[1] is used. Either index out of range gives nullopt,
// and an export of another kind with the same name is passed over.
std::optional<FuncType> export_signature(const Shape& shape, std::string_view name) {
  for (const Export& e : shape.exports) {
    if (e.name != name || e.kind != ExternKind::func) continue;
    if (e.index >= shape.func_types.size() || shape.func_types[e.index] >= shape.types.size())
      return std::nullopt;
    return shape.types[shape.func_types[e.index]];
  }
  return std::nullopt;
}

namespace {
// The reverse of Reader::leb in its shortest form: 300 becomes 0xAC 0x02. The test comes last so
// that zero still writes one byte.
void put_leb(std::vector<std::uint8_t>& out, std::uint64_t v) {
  do {
    std::uint8_t b = v & 0x7f;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
}
}  // namespace

// Rebuilds the module around its first memory section. Where there is none, or it cannot be read
// or changed, the caller gets an unchanged copy and no error, so a returned module is not proof
// that a cap was set.
std::vector<std::uint8_t> cap_memory(std::span<const std::uint8_t> bytes, std::uint32_t max_pages) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  if (bytes.size() < 8) return out;
  Reader r{bytes};
  r.pos = 8;
  while (!r.at_end() && !r.bad) {
    const std::size_t start = r.pos;
    const std::uint8_t id = r.byte();
    const std::uint64_t size = r.leb();
    if (r.bad || size > bytes.size() - r.pos) return out;
    const std::size_t body = r.pos;
    r.pos += size;
    if (id != k_section_memory) continue;
    Reader s{bytes.subspan(body, size)};
    const std::uint64_t count = s.leb();
    if (s.bad || count != 1) return out;
    const std::uint8_t flags = s.byte();
    const std::uint64_t initial = s.leb();
    // A missing maximum starts out as the cap itself. With a cap of 256, a declared maximum of 100
    // stays 100, and 1000 becomes 256.
    std::uint64_t maximum = (flags & 1) ? s.leb() : max_pages;
    if (s.bad || (flags & ~std::uint8_t{1}) != 0)
      return out;  // shared or 64-bit memories: left to the runtime
    maximum = std::min<std::uint64_t>(maximum, max_pages);
    if (initial > maximum) return out;
    std::vector<std::uint8_t> section;
    // One memory, then flags 1 because a maximum is now always written. An initial size of 2 with
    // a maximum of 256 gives 01 01 02 80 02.
    put_leb(section, 1);
    section.push_back(1);
    put_leb(section, initial);
    put_leb(section, maximum);
    // Whatever followed the limits in the old section is carried over.
    section.insert(section.end(), bytes.begin() + static_cast<std::ptrdiff_t>(body + s.pos),
                   bytes.begin() + static_cast<std::ptrdiff_t>(body + size));
    // The section size is encoded afresh, since the new limits can be longer than the old. `start`
    // lies before the old id byte and r.pos after the old body, so the rest of the module is
    // copied as it was.
    std::vector<std::uint8_t> rebuilt(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    rebuilt.push_back(k_section_memory);
    put_leb(rebuilt, section.size());
    rebuilt.insert(rebuilt.end(), section.begin(), section.end());
    rebuilt.insert(rebuilt.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.pos), bytes.end());
    return rebuilt;
  }
  return out;
}

}  // namespace sandbox
