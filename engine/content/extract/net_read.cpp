// Reading the splitter model file: magic, JSON header, half-precision tensor data.
#include <Eigen/Core>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/content/extract/net.h"
#include "engine/util/json_depth.h"
#include "engine/util/json_message.h"

namespace content::extract::net {

namespace {

// The eight magic bytes are followed by a four-byte header length at offset 8, the JSON header
// from offset 12 and the tensor values straight after it.
constexpr std::string_view k_magic = "BKSPLIT1";

// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
// bits; the bytes 34 12 00 00 give 0x1234. The caller must make sure that at + 4 bytes exist.
uint64_t read_u32le(std::string_view b, std::size_t at) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= uint64_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// Negative, fractional and non-numeric members are dropped, not refused, so the result can be
// shorter than the array: [4, -1, 8] gives {4, 8}.
std::vector<uint64_t> unsigned_members(const nlohmann::json& arr) {
  std::vector<uint64_t> out;
  for (const auto& v : arr)
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0))
      out.push_back(v.get<uint64_t>());
  return out;
}

// A stride that is absent or not a non-negative integer counts as 1. A 0 passes through here and
// is raised to 1 when the network is walked.
uint64_t stride_member(const nlohmann::json& pair, std::size_t i) {
  if (!pair.is_array() || pair.size() <= i) return 1;
  const auto& v = pair[i];
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0)) return v.get<uint64_t>();
  return 1;
}

}  // namespace

util::Result<Net> Net::from_bytes(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 8) != k_magic) return util::fail("not a Breaker splitter model");
  const uint64_t h = read_u32le(bytes, 8);
  // h is below 2^32 and held in 64 bits, so 12 + h cannot wrap.
  if (bytes.size() < 12 + h) return util::fail("truncated model header");
  const std::string_view header = bytes.substr(12, h);
  if (util::json_too_deep(header) != std::string_view::npos)
    return util::fail("model header is " + util::json_depth_error());
  nlohmann::json head;
  try {
    head = nlohmann::json::parse(header);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number beyond a double
    return util::fail(util::json_reader_message(e, header));
  }
  if (!head.is_object() || !head.contains("tensors") || !head["tensors"].is_array())
    return util::fail("model header has no tensors");
  const std::string_view data = bytes.substr(12 + h);
  const uint64_t elements = data.size() / 2;
  Net net;
  for (const auto& entry : head["tensors"]) {
    std::string name;
    std::vector<uint64_t> shape;
    uint64_t offset = 0;
    if (entry.is_object()) {
      if (auto it = entry.find("name"); it != entry.end() && it->is_string()) name = it->get<std::string>();
      if (auto it = entry.find("shape"); it != entry.end() && it->is_array()) shape = unsigned_members(*it);
      if (auto it = entry.find("offset");
          it != entry.end() &&
          (it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)))
        offset = it->get<uint64_t>();
    }
    uint64_t n = 1;
    bool overflow = false;
    for (uint64_t d : shape) {
      // A wrapped product could look small enough to pass the range test, so the flag stays set
      // once raised. The d != 0 test guards the division.
      if (d != 0 && n > std::numeric_limits<uint64_t>::max() / d) overflow = true;
      n *= d;
    }
    n = std::max<uint64_t>(n, 1);
    // Offsets count values, not bytes. Testing the offset first keeps the subtraction from
    // wrapping: with 100 values, offset 90 and n 20, 20 > 10 is refused. This also bounds the
    // allocation below by the file's size.
    if (overflow || offset > elements || n > elements - offset) return util::fail("truncated model data");
    Tensor t;
    t.shape = std::move(shape);
    t.data.resize(n);
    const char* p = data.data() + 2 * offset;
    for (uint64_t i = 0; i < n; ++i) {
      uint16_t bits = 0;
      // The values start wherever the header ends, possibly at an odd address, hence the copy
      // instead of a cast pointer.
      std::memcpy(&bits, p + 2 * i, 2);  // little-endian hosts only, as every target is
      t.data[i] = Eigen::half_impl::half_to_float(Eigen::half_impl::raw_uint16_to_half(bits));
    }
    // When a name occurs twice, the later tensor replaces the earlier one.
    net.tensors.insert_or_assign(std::move(name), std::move(t));
  }
  const auto cfg = head.find("config");
  if (cfg == head.end() || !cfg->is_object() || !cfg->contains("ch") || !(*cfg)["ch"].is_array())
    return util::fail("model config has no channels");
  if (!cfg->contains("down") || !(*cfg)["down"].is_array()) return util::fail("model config has no strides");
  net.ch = unsigned_members((*cfg)["ch"]);
  for (const auto& pair : (*cfg)["down"])
    net.down.push_back({stride_member(pair, 0), stride_member(pair, 1)});
  if (auto it = cfg->find("mid_dil"); it != cfg->end() && it->is_array()) net.mid_dil = unsigned_members(*it);
  const auto is = [&](const char* key, uint64_t want) {
    auto it = cfg->find(key);
    return it != cfg->end() && (it->is_number_unsigned() || it->is_number_integer()) &&
           it->get<int64_t>() >= 0 && it->get<uint64_t>() == want;
  };
  if (!is("bins", k_rows) || !is("classes", k_classes) || net.ch.size() != net.down.size() + 1)
    return util::fail("model config does not match this build");
  if (!net.tensors.contains("inp.weight")) return util::fail("model is missing inp.weight");
  if (!net.tensors.contains("out.weight")) return util::fail("model is missing out.weight");
  // The dry walk needs the tensors, strides and dilations in place, so it comes last.
  if (auto fits = net.check(); !fits) return util::fail(fits.error());
  return net;
}

}  // namespace content::extract::net
