#pragma once
// Device sample formats by their short names, and the conversions between them and the
// engine's 32-bit float samples. No dither anywhere: the engine renders floats and the
// device gets the nearest value its format can hold, limited rather than wrapped.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace io_driver {

enum class SampleFormat { i8, i16, i32, i64, u8, u16, u32, u64, f32, f64 };

// "i16", "f32" and so on.
std::string_view format_name(SampleFormat format) noexcept;
std::optional<SampleFormat> format_from_name(std::string_view name) noexcept;
std::size_t format_bytes(SampleFormat format) noexcept;

// Float to device sample, truncating toward zero; a value that is not a number becomes 0.
inline std::int16_t to_i16(float x) noexcept {
  if (std::isnan(x)) return 0;
  const double v = std::trunc(double(x) * 32768.0);
  return std::int16_t(v >= 32767.0 ? 32767.0 : v <= -32768.0 ? -32768.0 : v);
}
inline std::uint16_t to_u16(float x) noexcept { return std::uint16_t(std::int32_t(to_i16(x)) + 32768); }
inline std::int32_t to_i32(float x) noexcept {
  if (std::isnan(x)) return 0;
  const double v = std::trunc(double(x) * 2147483648.0);
  return std::int32_t(v >= 2147483647.0 ? 2147483647.0 : v <= -2147483648.0 ? -2147483648.0 : v);
}
inline double to_f64(float x) noexcept { return double(x); }

// Device sample to float, without clipping.
inline float from_i16(std::int16_t x) noexcept { return float(x) / 32768.0f; }
inline float from_u16(std::uint16_t x) noexcept { return float(std::int32_t(x) - 32768) / 32768.0f; }
inline float from_i32(std::int32_t x) noexcept { return float(double(x) / 2147483648.0); }
inline float from_f64(double x) noexcept { return float(x); }

}  // namespace io_driver
