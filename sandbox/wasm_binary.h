#pragma once
// What the sandbox needs to know of a WebAssembly binary before and beside the runtime: its
// imports, the signatures of its exports, its tables and its memory. Read from the binary
// format directly, so the checks name exports and types the way a plugin author wrote them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace sandbox {

// WebAssembly value types as they are encoded (0x7f i32, 0x7e i64, 0x7d f32, 0x7c f64, ...).
struct FuncType {
  std::vector<std::uint8_t> params;
  std::vector<std::uint8_t> results;
  bool operator==(const FuncType&) const = default;
};

inline constexpr std::uint8_t k_i32 = 0x7f;
inline constexpr std::uint8_t k_f32 = 0x7d;

// The export kinds of the binary format.
enum class ExternKind : std::uint8_t { func = 0, table = 1, memory = 2, global = 3 };

struct Export {
  std::string name;
  ExternKind kind = ExternKind::func;
  std::uint32_t index = 0;
};

struct Shape {
  std::optional<std::pair<std::string, std::string>> first_import;  // module and field name
  std::vector<FuncType> types;
  std::vector<std::uint32_t> func_types;  // type index of every function, imported ones first
  std::vector<Export> exports;
  std::uint32_t tables = 0;
  std::optional<std::uint64_t> memory_pages;  // initial size of the module's own memory
};

// Reads the sections the sandbox looks at; the others are skipped. Expects a module the
// runtime has already validated, but fails cleanly (with a reason) on any malformed input.
util::Result<Shape> read_shape(std::span<const std::uint8_t> bytes);

// The signature of the function export `name`, when the module exports a function by that name.
std::optional<FuncType> export_signature(const Shape& shape, std::string_view name);

// The same module with the maximum of its own memory lowered to `max_pages` (and set where the
// module gives none), so a memory.grow past it returns -1 to the module. An initial size above
// `max_pages` is left for the caller to refuse.
std::vector<std::uint8_t> cap_memory(std::span<const std::uint8_t> bytes, std::uint32_t max_pages);

}  // namespace sandbox
