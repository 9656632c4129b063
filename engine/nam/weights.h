#pragma once
// The build's readers of a capture's flat weight list and of its configuration. Build time
// only.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonecast::nam {

inline constexpr const char* k_fewer_weights =
    "the capture has fewer weights than its architecture needs (a damaged or unsupported file)";

// The weights front to back.
struct WeightStream {
  std::span<const float> weights;
  std::size_t pos = 0;

  std::size_t left() const noexcept { return weights.size() - pos; }
  // The last weight (the head's scale or bias), which must be the only one left. Else the
  // error text.
  std::optional<std::string> take_final(float& out);
};

// The next `n` weights into `out`; false when fewer are left.
bool take_vec(WeightStream& stream, std::size_t n, std::vector<float>& out);

// The next rows × columns weights, given row by row, into `out` column by column; false when
// fewer are left.
bool take_matrix(WeightStream& stream, std::size_t rows, std::size_t cols, std::vector<float>& out);

// A config integer: a JSON number that is a non-negative integer, else none.
std::optional<std::uint64_t> config_int(const nlohmann::json& config, const char* key);

// A config boolean: true only for the JSON value true.
bool config_bool(const nlohmann::json& config, const char* key);

std::string missing_key_message(const char* key);

inline constexpr const char* k_parametric =
    "this capture takes extra control inputs (a parametric model); Tonecast plays single-input captures";

}  // namespace tonecast::nam
