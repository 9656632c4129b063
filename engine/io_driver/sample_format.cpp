/*
 * Looks up sample formats by short name and by size; both name lookups scan the same table, so a
 * name that one gives is understood by the other.
 */
#include "engine/io_driver/sample_format.h"

#include <array>
#include <utility>

namespace io_driver {
namespace {
constexpr std::array<std::pair<SampleFormat, std::string_view>, 10> k_names{{
    {SampleFormat::i8, "i8"},
    {SampleFormat::i16, "i16"},
    {SampleFormat::i32, "i32"},
    {SampleFormat::i64, "i64"},
    {SampleFormat::u8, "u8"},
    {SampleFormat::u16, "u16"},
    {SampleFormat::u32, "u32"},
    {SampleFormat::u64, "u64"},
    {SampleFormat::f32, "f32"},
    {SampleFormat::f64, "f64"},
}};
}  // namespace

std::string_view format_name(SampleFormat format) noexcept {
  for (const auto& [f, name] : k_names)
    if (f == format) return name;
  // Reached only by a value outside the table, since each enumerator has a row there.
  return "f32";
}

// The match is exact: "i16" is found, while "I16" or an empty text gives nullopt.
std::optional<SampleFormat> format_from_name(std::string_view name) noexcept {
  for (const auto& [f, n] : k_names)
    if (n == name) return f;
  return std::nullopt;
}

std::size_t format_bytes(SampleFormat format) noexcept {
  switch (format) {
    case SampleFormat::i8:
    case SampleFormat::u8:
      return 1;
    case SampleFormat::i16:
    case SampleFormat::u16:
      return 2;
    case SampleFormat::i32:
    case SampleFormat::u32:
    case SampleFormat::f32:
      return 4;
    case SampleFormat::i64:
    case SampleFormat::u64:
    case SampleFormat::f64:
      return 8;
  }
  // Only a value cast from outside the enumerators gets here; 4 agrees with the "f32" that
  // format_name gives it.
  return 4;
}

}  // namespace io_driver
