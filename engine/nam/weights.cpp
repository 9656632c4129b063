/*
 * Reads a capture's flat weight list from front to back by moving one shared position, and looks
 * up typed values in its JSON configuration. Layers must be read in the order their weights were
 * stored, with take_final last, since it also checks that nothing is left over.
 */
#include "engine/nam/weights.h"

#include <nlohmann/json.hpp>

namespace tonecast::nam {

std::optional<std::string> WeightStream::take_final(float& out) {
  if (left() == 0) return std::string("the capture has fewer weights than its architecture needs");
  if (left() > 1)
    return std::string(
        "the capture has more weights than its architecture uses (a damaged or unsupported file)");
  out = weights[pos++];
  return std::nullopt;
}

bool take_vec(WeightStream& stream, std::size_t n, std::vector<float>& out) {
  if (n > stream.left()) return false;
  // The position moves only after a successful copy, so a refused read leaves the stream and `out`
  // as they were.
  out.assign(stream.weights.begin() + static_cast<std::ptrdiff_t>(stream.pos),
             stream.weights.begin() + static_cast<std::ptrdiff_t>(stream.pos + n));
  stream.pos += n;
  return true;
}

bool take_matrix(WeightStream& stream, std::size_t rows, std::size_t cols, std::vector<float>& out) {
  // Checked by division: sizes from a file may be large enough to overflow a product.
  if (rows != 0 && cols > stream.left() / rows) return false;
  out.assign(rows * cols, 0.0f);
  const float* w = stream.weights.data() + stream.pos;
  // The source runs along rows while `out` runs down columns: with 2 rows and 3 columns, 1 2 3 4 5
  // 6 becomes 1 4 2 5 3 6.
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) out[c * rows + r] = w[r * cols + c];
  stream.pos += rows * cols;
  return true;
}

std::optional<std::uint64_t> config_int(const nlohmann::json& config, const char* key) {
  if (!config.is_object()) return std::nullopt;
  const auto it = config.find(key);
  if (it == config.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

bool config_bool(const nlohmann::json& config, const char* key) {
  if (!config.is_object()) return false;
  const auto it = config.find(key);
  return it != config.end() && it->is_boolean() && it->get<bool>();
}

std::string missing_key_message(const char* key) {
  return std::string("this capture's layout is missing \"") + key + "\" (a newer or unknown NAM format)";
}

}  // namespace tonecast::nam
