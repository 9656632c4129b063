#include "engine/engine/record_forms.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace dsp::salvage {

namespace {

using Ordered = nlohmann::ordered_json;

constexpr std::string_view k_own[] = {"record", "title", "record_key", "record_bpm", "from_beat"};

bool is_own(std::string_view key) {
  for (std::string_view own : k_own) {
    if (own == key) return true;
  }
  return false;
}

// Collects the top-level keys of an object in reading order, duplicates included (an
// ordinary parse keeps only one value per key).
class TopKeys : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> keys;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) keys.push_back(k);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
};

util::Status read_text(const Ordered& v, std::string_view key, std::string& out) {
  if (!v.is_string()) return util::fail("invalid type for `" + std::string(key) + "`, expected a string");
  out = v.get<std::string>();
  return {};
}

}  // namespace

std::string State::encode(const State& state) {
  Ordered out = Ordered::parse(chop::State::encode(state.chop));
  out["record"] = state.record;
  out["title"] = state.title;
  out["record_key"] = state.record_key;
  out["record_bpm"] = std::isfinite(state.record_bpm) ? Ordered(state.record_bpm) : Ordered(nullptr);
  out["from_beat"] = state.from_beat;
  return out.dump();
}

util::Result<State> State::parse(std::string_view text) {
  TopKeys sax;
  if (!nlohmann::json::sax_parse(text, &sax)) return util::fail("the Salvage state is not valid JSON");
  const Ordered object = Ordered::parse(text, nullptr, false);
  if (!object.is_object()) return util::fail("the Salvage state is not a JSON object");
  std::vector<std::string_view> seen;
  for (const std::string& key : sax.keys) {
    if (!is_own(key)) continue;
    for (std::string_view s : seen) {
      if (s == key) return util::fail("duplicate field `" + key + "`");
    }
    seen.push_back(key);
  }

  State state;
  Ordered rest = Ordered::object();
  for (const auto& [key, value] : object.items()) {
    util::Status read;
    if (key == "record") {
      read = read_text(value, key, state.record);
    } else if (key == "title") {
      read = read_text(value, key, state.title);
    } else if (key == "record_key") {
      read = read_text(value, key, state.record_key);
    } else if (key == "record_bpm") {
      if (value.is_null()) {
        state.record_bpm = std::numeric_limits<double>::quiet_NaN();
      } else if (value.is_number()) {
        state.record_bpm = value.get<double>();
      } else {
        read = util::fail("invalid type for `record_bpm`, expected a number");
      }
    } else if (key == "from_beat") {
      if (value.is_number_unsigned()) {
        state.from_beat = value.get<std::uint64_t>();
      } else {
        read = util::fail("invalid type for `from_beat`, expected a non-negative integer");
      }
    } else {
      rest[key] = value;
    }
    if (!read) return util::fail(read.error());
  }
  state.chop = chop::State::parse(rest.dump());
  return state;
}

}  // namespace dsp::salvage

namespace feedback {

std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) continue;
    // U+0080..U+009F are the two bytes C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace feedback
